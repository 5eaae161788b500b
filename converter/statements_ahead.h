// Statements with a conversion, converted ahead by a judge with the token
// loop itself, into a run of the judge's own: the output and the log lines
// they make, for the scan to take whole when it reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "memory.h"
#include "run_record.h"

// The statement [start, end()) of the input (positions), as its scan from a
// line start with nothing handed out left it: the lines it handed out (up
// to input_end()), its output [output_at, output_end) and its log lines
// [log_at, log_end) in the StatementsAhead that holds it, numbered as if
// its block opened the output. A judge keeps hundreds of them for each
// block: what lies within a block and its buffers is held in 32 bits.
struct AheadStatement {
  std::size_t start;
  std::uint32_t length;
  std::uint32_t input_length;
  std::uint32_t output_at;
  std::uint32_t output_end;
  std::uint32_t log_at;
  std::uint32_t log_end;
  std::int32_t lines;
  std::int32_t output_lines;     // lines of the output...
  std::int32_t converted_lines;  // ...and of those, lines in blocks
  bool member_next;              // the name lead it leaves: a member name next,
  bool declarator_next;          // or a declaration's later declarator

  std::size_t end() const { return start + length; }
  std::size_t input_end() const { return start + input_length; }
};

class StatementsAhead;

// Converts the statement of `text` that starts at the line start `start`,
// the bytes read ending at `read_end` (newlines after them), and adds it at
// input position origin + start; returns its end, or 0 when it gave up.
using StatementConverter = std::size_t (*)(StatementsAhead& ahead, const char* text, std::size_t start,
                                           std::size_t read_end, std::size_t origin);

class StatementsAhead {
 public:
  StatementsAhead() = default;
  ~StatementsAhead() { finish(); }
  StatementsAhead(const StatementsAhead&) = delete;
  StatementsAhead& operator=(const StatementsAhead&) = delete;

  // Converts with `convert` (none: never) in a run with the options, rules
  // and comment of `pattern`, which must outlive the conversions.
  void start(const ConverterRun& pattern, StatementConverter convert);

  // Forgets every statement; converting may go on.
  void clear();

  // At the end of a run: frees what it kept for the next statement (a run
  // that ends in a fatal error may take every block with it).
  void finish();

  // Whether convert() may try the statement at `start`: not after a give-up
  // at a limit (until clear()), nor in the lines a statement not converted
  // got to.
  bool may_convert(std::size_t start) const { return convert_ != nullptr && !given_up_ && start >= not_before_; }

  // As StatementConverter, when it may.
  std::size_t convert(const char* text, std::size_t start, std::size_t read_end, std::size_t origin) {
    return may_convert(start) ? convert_(*this, text, start, read_end, origin) : 0;
  }

  // For the converter: the run ahead, its buffers ready; its conversion
  // buffer, kept from statement to statement (allocated and freed for each,
  // it cost a judge more than some statements' whole scan); the record of
  // the blocks a statement takes; the statement converted.
  ConverterRun& run();
  char*& conversion() { return conversion_; }
  std::size_t& conversion_limit() { return conversion_limit_; }
  BlockRecord& blocks() { return blocks_; }
  void add(const AheadStatement& statement) { statements_.push_back(statement); }
  // What the statement left behind is dropped, and nothing more is
  // converted until clear(): a read past the bytes or a full buffer would
  // stop the next statement too.
  void give_up(std::size_t output_at, std::size_t log_at);
  // What a statement that failed left behind is dropped, and no statement
  // is started before `read_to`, where its scan got to: a judge tries every
  // line after such a statement, and those inside it would read the same
  // lines again, each of them.
  void leave(std::size_t output_at, std::size_t log_at, std::size_t read_to);

  const std::vector<AheadStatement>& statements() const { return statements_; }
  const char* output() const { return run_.output_stage; }
  const char* log() const { return run_.log_stage; }

 private:
  ConverterRun run_{};
  std::unique_ptr<char[]> output_;
  std::unique_ptr<char[]> log_;
  char* conversion_ = nullptr;
  std::size_t conversion_limit_ = 0;
  std::vector<AheadStatement> statements_;
  StatementConverter convert_ = nullptr;
  bool given_up_ = false;
  std::size_t not_before_ = 0;
  BlockRecord blocks_;
};
