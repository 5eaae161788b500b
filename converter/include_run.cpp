#include "include_run.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "block_text.h"
#include "conversion_rule.h"
#include "kvrpmrpl.h"
#include "run_record.h"

namespace {

// What a judge keeps of one block's runs: an include line converts to
// about three times its length. Beyond, and with a long comment file in
// every block, the scan converts the lines itself.
constexpr std::size_t MOST_OUTPUT = 1024 * 1024;
constexpr std::size_t MOST_COMMENT = 4 * 1024;

}  // namespace

char* IncludeRuns::Bytes::room(std::size_t most) {
  if (capacity_ - size_ < most) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + most);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

void IncludeRuns::clear(const BlockOpening& opening) {
  runs_.clear();
  logs_.clear();
  output_.clear();
  log_text_.clear();
  open_ = false;
  opening_ = opening;
}

std::int32_t IncludeRuns::add(const char* text, std::size_t line, const IncludeLine& found,
                              const ConversionRule* rule, std::size_t origin, RunPoint& point) {
  const std::size_t at = origin + line;
  const bool joins = open_ && runs_.back().end == at;
  const IncludeChange change = rule == nullptr ? IncludeChange::none : include_change(*rule);
  open_ = output_.size() < MOST_OUTPUT && opening_.comment_length <= MOST_COMMENT &&
          (rule == nullptr || change != IncludeChange::none);
  if (!open_) return NO_RUN;
  if (!joins) runs_.push_back(IncludeRun{at, at, 0, output_.size(), output_.size(), logs_.size(), logs_.size(), 0, 0});
  IncludeRun& run = runs_.back();
  point = RunPoint{run.lines, output_.size(), logs_.size(), run.output_lines, run.converted_lines};
  const std::size_t end = found.newline + 1;
  const char* replacement = rule == nullptr ? "" : include_replacement(*rule);
  // Room for what the line makes, measured by the same layout that puts it.
  std::size_t size = end - line;
  if (rule != nullptr) {
    size = 0;
    auto measure = [&size](const char*, std::size_t part) { size += part; };
    put_include_block(measure, opening_, text, line, found, change, replacement);
  }
  char* const start = output_.room(size);
  char* out = start;
  auto put = [&out](const char* bytes, std::size_t part) {
    std::memcpy(out, bytes, part);
    out += part;
  };
  if (rule == nullptr) {
    // A plain statement: the scan holds it back and counts it later, as
    // its line in the output.
    put(text + line, end - line);
    ++run.output_lines;
  } else {
    const std::size_t name = found.open + 1;
    const std::size_t tail_size = conversion_log_tail_size(found.close - name);
    logs_.push_back(RunLog{log_text_.size(), tail_size, run.output_lines});
    put_conversion_log_tail(log_text_.room(tail_size), text + name, found.close - name, rule->kind);
    log_text_.used(tail_size);
    const auto lines =
        static_cast<std::int32_t>(put_include_block(put, opening_, text, line, found, change, replacement));
    run.output_lines += lines;
    run.converted_lines += lines;
  }
  output_.used(static_cast<std::size_t>(out - start));
  run.end = origin + end;
  ++run.lines;
  run.output_end = output_.size();
  run.logs_end = logs_.size();
  return static_cast<std::int32_t>(runs_.size() - 1);
}
