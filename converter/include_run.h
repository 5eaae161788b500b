// Include lines one after another, converted ahead by a judge: the output
// they make and their log lines but for the line numbers, which only the
// scan knows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "block_text.h"
#include "include_line_bytes.h"

struct ConversionRule;

// Lines [start, end) of the input, each an include line alone, and what
// they convert to: output [output_at, output_end) and log lines
// [first_log, logs_end) of the IncludeRuns that holds it.
struct IncludeRun {
  std::size_t start;  // input positions
  std::size_t end;
  std::size_t lines;
  std::size_t output_at;
  std::size_t output_end;
  std::size_t first_log;
  std::size_t logs_end;
  std::int32_t output_lines;     // lines of the output...
  std::int32_t converted_lines;  // ...and of those, lines in blocks
};

// Where a line of a run stands in it: what the run's lines before it made.
// The scan may take a run from any of its lines on.
struct RunPoint {
  std::size_t lines;
  std::size_t output_at;
  std::size_t first_log;
  std::int32_t output_lines;
  std::int32_t converted_lines;
};

// A log line of a run: its tail, and the lines of the run's output before
// its block.
struct RunLog {
  std::size_t tail_at;  // in IncludeRuns::log_text()
  std::size_t tail_size;
  std::int32_t output_line;
};

class IncludeRuns {
 public:
  static constexpr std::int32_t NO_RUN = -1;

  // Forgets every run; blocks from now on open with `opening`.
  void clear(const BlockOpening& opening);

  // Adds the include line [line, found.newline] of `text` (at input
  // position origin + line), whose name bears `rule` (null for none), to
  // the run the line before ended, or to a new one. Returns the index of
  // its run and sets `point`, or returns NO_RUN when it was left out: a
  // rule of no include kind, or more output than a judge keeps.
  std::int32_t add(const char* text, std::size_t line, const IncludeLine& found, const ConversionRule* rule,
                   std::size_t origin, RunPoint& point);

  const IncludeRun& run(std::int32_t index) const { return runs_[static_cast<std::size_t>(index)]; }
  const char* output() const { return output_.bytes(); }
  const RunLog* logs() const { return logs_.data(); }
  const char* log_text() const { return log_text_.bytes(); }

 private:
  // Bytes that grow without being zeroed first, as a vector's would be.
  class Bytes {
   public:
    const char* bytes() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // Room for `most` more bytes, to be taken with used().
    char* room(std::size_t most);
    void used(std::size_t size) { size_ += size; }
    void clear() { size_ = 0; }

   private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  std::vector<IncludeRun> runs_;
  std::vector<RunLog> logs_;
  Bytes output_;
  Bytes log_text_;
  bool open_ = false;  // the last run may take the next line
  BlockOpening opening_{};
};

// A run as the scan takes it, from the line it asked about on.
struct JudgedRun {
  const IncludeRun* run;  // null: none
  const IncludeRuns* runs;
  const RunPoint* point;
  std::size_t end;  // the run's end in the scan's buffer
};

// What the judges tell of the line at a statement's start at `at`: an
// include directive alone there, its name's delimiters and newline; when it
// was judged ahead (`rule_known`), the rule its name bears (or null) and the
// run of include lines converted ahead that holds it (none when `run.run`
// is null). `line.newline` is 0 when no such line is known: none ends at 0.
struct IncludeVerdict {
  std::size_t at;
  IncludeLine line;
  bool rule_known;
  const ConversionRule* rule;
  JudgedRun run;
};
