// The input read ahead of the scan, and its lines judged, on threads of
// their own.
//
// Reading a block costs the system a copy of it, and most lines of real C
// are each a whole plain statement that the chunk loop of fast_simple_lines
// passes alone. Whether it does depends only on the line's bytes and on
// those after it that are read already, not on the scan before: the loop
// starts every statement afresh. So one thread reads the blocks ahead,
// others judge their lines as soon as they are read, and the scan, still on
// earlier lines, takes each block with one copy and passes each run of
// judged lines at once, where it would have taken them one by one. A line
// not judged (not yet, or not passed alone) is the scan's as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "block_reader.h"
#include "include_line_bytes.h"
#include "include_run.h"
#include "platform.h"
#include "statements_ahead.h"

struct ConversionRule;
struct RuleRegistry;

// Statements [start, end) passed alone. A statement over several lines
// (a block comment, a splice) is one only from its first line on: a run
// opens with at most one such, which ends at `entries_from`, and the line
// starts before that, but for `start`, are no statement starts.
struct PassedLines {
  std::size_t start;
  std::size_t end;
  std::size_t lines;  // newlines in [start, end)
  std::size_t entries_from;
};

// An include line found in judging, at input position `at`: what
// include_line_follows would find there, and the rule for its name.
struct JudgedInclude {
  std::size_t at;
  IncludeLine line;
  const ConversionRule* rule;
  std::int32_t run;  // the run of include lines converted ahead that holds it, or IncludeRuns::NO_RUN
  RunPoint point;    // where it stands in it
};

// What judges a slot's lines (judge_lines, a layer above): the runs of
// lines passed alone, the include lines and the statements converted ahead
// of `text` starting in [from, to).
using LinesJudge = void (*)(const char* text, std::size_t from, std::size_t to, std::size_t read_end,
                            const RuleRegistry& registry, std::vector<PassedLines>& runs,
                            std::vector<JudgedInclude>& includes, std::size_t origin, IncludeRuns* include_runs,
                            StatementsAhead* statements);

// A statement converted ahead as the scan takes it: its end and the end of
// the lines it handed out as positions of the scan's buffer.
struct TakenStatement {
  const AheadStatement* statement;
  const StatementsAhead* ahead;
  std::size_t end;
  std::size_t input_end;
};

class ReadAheadJudges {
 public:
  static constexpr std::size_t BLOCK_SIZE = BlockReader::BLOCK_SIZE;

  enum class Mode {
    off,       // read when the scan takes a block; nothing is judged
    at_once,   // read and judged on the scan's thread when it takes a block: the tests' way
    threads,   // read and judged on threads of their own
    threads_always,  // the same from the first block, whatever the input's size: the tests' way
  };

  ReadAheadJudges() = default;
  ReadAheadJudges(const ReadAheadJudges&) = delete;
  ReadAheadJudges& operator=(const ReadAheadJudges&) = delete;
  ~ReadAheadJudges();

  // A fresh state for `run`, which reads its input from its start. The
  // threads start once the first block of a file over 1 MiB is read, or the
  // first MiB of an input of unknown size, unless the input ended there;
  // without threads to be had, blocks are read when the scan takes them.
  // Lines are judged with its rules by `judge`, statements converted ahead
  // by `convert` (none: never) in runs like it.
  void start(Mode mode, const ConverterRun& run, LinesJudge judge, StatementConverter convert);

  // Ends the threads; blocks are read when the scan takes them from here on.
  void finish();

  // The next block, copied to `into`, which has room for BLOCK_SIZE bytes.
  InputBlock take_block(char* into);

  // Whether `line`, a line start in the scan's buffer, was judged to be an
  // include line: sets `found` (buffer positions) and `rule` as
  // include_line_follows and convert_include would.
  // `run` tells the run of include lines converted ahead that holds it.
  bool judged_include(std::size_t line, IncludeLine& found, const ConversionRule*& rule, JudgedRun& run);

  // Whether the statement at `line`, a line start in the scan's buffer, was
  // converted ahead: sets `taken`.
  bool judged_statement(std::size_t line, TakenStatement& taken);
  // Whether judged_statement would find one there.
  bool converted_ahead(std::size_t line) {
    TakenStatement taken;
    return held_ != 0 && judged_statement(line, taken);
  }

  // The scan took the run judged_include told last: its lines are passed.
  void passed_include_run(const JudgedRun& run) { include_ += run.run->lines - run.point->lines; }

  // The scan's buffer moved its bytes `keep` towards its front.
  void moved(std::size_t keep) { moved_ += keep; }

  // From `line`, a line start in the scan's buffer: the end of the run of
  // statements judged to pass alone that holds it, or `line` when none is
  // known. `lines` tells the newlines in between when the run starts at
  // `line`, and is UNCOUNTED otherwise; `statement_end` the end of the
  // statement over several lines that starts there, or `line`.
  static constexpr std::size_t UNCOUNTED = SIZE_MAX;
  std::size_t passed_end(std::size_t line, std::size_t& lines, std::size_t& statement_end) {
    lines = UNCOUNTED;
    statement_end = line;
    return held_ == 0 ? line : passed_end_held(line, lines, statement_end);
  }

 private:
  // Small blocks, many of them: a judge is slower than the scan that takes
  // its verdicts, and the sooner it finishes a block the less the scan
  // waits for it.
  static constexpr std::size_t SLOTS = 12;
  // A line starting further back than this before its block is not judged:
  // what is copied with a block stays small beside it.
  static constexpr std::size_t MAX_LINE_BACK = 64 * 1024;

  // FILLING: the reader's; READ: waits for a judge; then JUDGING and DONE.
  enum State : int { FREE, FILLING, READ, JUDGING, DONE };

  struct Slot {
    std::atomic<int> state{FREE};
    std::unique_ptr<char[]> bytes;  // the start of a line read before, the block, marks
    std::size_t origin = 0;        // input position of bytes[0]
    std::size_t block_at = 0;      // the block: bytes [block_at, block_end)
    std::size_t block_end = 0;
    std::size_t first_line = 0;    // lines starting in [first_line, lines_end) are judged
    std::size_t lines_end = 0;
    bool last = false;
    bool failed = false;
    platform::SystemError error{};
    std::vector<PassedLines> runs;         // input positions
    std::vector<JudgedInclude> includes;  // input positions
    IncludeRuns include_runs;
    StatementsAhead statements;
  };

  void start_threads();
  std::size_t passed_end_held(std::size_t line, std::size_t& lines, std::size_t& statement_end);
  Slot* judged_slot(std::size_t at);
  // The held slot `slot`, which the scan reached before it was judged, once judged.
  [[gnu::noinline]] Slot* judged_now(Slot& slot);
  // Kept out of judged_slot, which runs at every statement start.
  [[gnu::noinline]] void release_passed();
  // Keeps the start of the last line of `block` for the next slot; returns
  // its last newline and sets `first_newline`, both null when it has none.
  const char* follow_lines(const char* block, std::size_t size, const char*& first_newline);
  void fill(Slot& slot);
  void judge(Slot& slot);
  void read_blocks();
  void judge_blocks();
  Slot* next_to_judge();
  // True when the caller is to tell the reader through freed_, once it let
  // go of the lock.
  bool release_oldest(std::unique_lock<std::mutex>& lock);
  void stop_threads();

  Mode mode_ = Mode::off;
  BlockReader reader_;
  const RuleRegistry* registry_ = nullptr;
  BlockOpening opening_{};
  LinesJudge judge_ = nullptr;
  std::size_t moved_ = 0;  // input position of the scan's buffer's front

  // The reader's: the slot it fills next, where the input stands, and the
  // bytes after the last newline read, which start the next slot.
  std::size_t fill_ = 0;
  std::vector<char> tail_;
  bool tail_starts_line_ = true;

  // The scan's: the slot it takes next, the oldest it holds, how many it
  // holds, and the run of the oldest that it reads...
  std::size_t take_ = 0;
  std::size_t oldest_ = 0;
  std::size_t held_ = 0;
  std::size_t run_ = 0;
  std::size_t include_ = 0;  // ...and its include line
  std::size_t statement_ = 0;  // ...and its statement converted ahead

  Slot slots_[SLOTS];
  std::mutex mutex_;
  // Each kind of thread waits on one of its own: the reader for a free
  // slot, the judges for a slot read, the scan for a slot read or judged.
  std::condition_variable freed_;
  std::condition_variable read_;
  std::condition_variable ready_;
  std::vector<std::thread> threads_;
  std::size_t free_ = SLOTS;  // slots FREE
  bool scan_waits_ = false;   // for the slot the reader fills next
  bool stopping_ = false;
  bool threads_tried_ = false;
  std::size_t threads_after_ = 0;  // bytes read on the scan's thread before the threads start
};

