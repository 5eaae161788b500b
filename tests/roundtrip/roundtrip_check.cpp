// Checking one converter run against its input.
#include "roundtrip_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "conditional_balance.h"
#include "portun_log.h"

namespace {

// Counts line ends, not lines: "a\nb" gives 1, so a last line without a newline adds nothing. Both
// the line numbers and the statistics below rest on this count.
std::int64_t count_newlines(std::string_view text) { return std::count(text.begin(), text.end(), '\n'); }

// Takes an end offset where substr takes a length. It needs begin <= end, or the unsigned
// difference wraps and the slice runs to the end of the text.
std::string_view slice(std::string_view text, std::size_t begin, std::size_t end) {
  return text.substr(begin, end - begin);
}

// Leaves message_id empty and blocks at 0; the two success paths fill those in afterwards.
CheckResult result(Verdict verdict, std::string problem) {
  CheckResult checked;
  checked.verdict = verdict;
  checked.problem = std::move(problem);
  return checked;
}

// The output line (1-based) on which each block starts.
std::vector<std::int64_t> block_start_lines(std::string_view output, const OutputLayout& layout) {
  std::vector<std::int64_t> lines;
  lines.reserve(layout.blocks.size());
  std::int64_t line = 1;
  std::size_t counted = 0;
  for (const ParsedBlock& block : layout.blocks) {
    line += count_newlines(slice(output, counted, block.begin));
    counted = block.begin;
    lines.push_back(line);
  }
  return lines;
}

// The layout already holds each block's own directives nesting inside it;
// then the output must balance whenever the input does.
std::string check_balance(std::string_view input, std::string_view output) {
  // An input that is itself unbalanced gives no standard to hold the output to, so the comparison
  // is skipped and counts as passed.
  if (!check_conditional_balance(input).empty()) return {};
  if (std::string p = check_conditional_balance(output); !p.empty()) return "output: " + p;
  return {};
}

// Every block names its conversions in the log, each at the block's first
// line; a stopped run may also have logged conversions of the statement
// it stopped in, at the line after the output.
std::string check_conversion_lines(const ConverterLog& log, std::string_view output, const OutputLayout& layout,
                                   const std::vector<std::int64_t>& starts, bool stopped) {
  const std::int64_t after_output = count_newlines(output) + 1;
  std::vector<bool> logged(starts.size(), false);
  std::size_t block = 0;
  std::int64_t previous = 0;
  for (const ConversionLine& conversion : log.conversions) {
    const std::string where = "log line for output line " + std::to_string(conversion.output_line);
    // Ascending order is what lets the block cursor below move forward without ever going back.
    // Equal lines pass, since one block may hold several conversions.
    if (conversion.output_line < previous) return where + " comes after one for a later line";
    previous = conversion.output_line;
    while (block < starts.size() && starts[block] < conversion.output_line) ++block;
    // The cursor now stands at the first block starting at or after the logged line, so anything
    // but equality means that no block starts there.
    if (block < starts.size() && starts[block] == conversion.output_line) {
      const ParsedBlock& parsed = layout.blocks[block];
      // An added header stands in the block's Win32 text, included.
      if (conversion.category == category_word(ConversionCategory::header_add)) {
        const std::string include = "#include <" + std::string(conversion.name) + ">\n";
        // The match takes in the angle brackets and the newline right after them, so a longer
        // header name that merely contains this one does not count.
        if (slice(output, parsed.win32_begin, parsed.win32_end).find(include) == std::string_view::npos)
          return where + " adds " + std::string(conversion.name) + ", which its Win32 text does not include";
      } else if (slice(output, parsed.unix_begin, parsed.unix_end).find(conversion.name) == std::string_view::npos) {
        return where + " names " + std::string(conversion.name) + ", which its statement lacks";
      }
      logged[block] = true;
    } else if (!(stopped && conversion.output_line == after_output)) {
      return where + " matches no block";
    }
  }
  // The loop above proves that log lines lead to blocks; this pass proves the reverse, that no
  // block went unlogged.
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (!logged[i]) return "block at output line " + std::to_string(starts[i]) + " has no log line";
  return {};
}

std::string check_statistics(const RunStatistics& logged, std::string_view input, std::string_view output,
                             const OutputLayout& layout) {
  RunStatistics expected;
  expected.input_lines = count_newlines(input);
  expected.output_lines = count_newlines(output);
  // A block counts in full, with its comment and directives. Without a comment, a one-line
  // statement and a one-line replacement make 5 lines: "#ifndef", statement, "#else", replacement,
  // "#endif".
  for (const ParsedBlock& block : layout.blocks)
    expected.converted_lines += count_newlines(slice(output, block.begin, block.end));
  // Multiplying before dividing keeps the precision: 7 converted lines of 30 give 700 / 30, so 23
  // in whole numbers. An empty output would divide by zero, hence the separate case.
  expected.percent = expected.output_lines == 0 ? 0 : expected.converted_lines * 100 / expected.output_lines;
  // Compares the printed forms, so the figures agree when they would read the same in the log.
  if (format_statistics(logged) == format_statistics(expected)) return {};
  return "statistics say\n" + format_statistics(logged) + "the output has\n" + format_statistics(expected);
}

// The line a source-error message names, or -1.
std::int64_t message_line(std::string_view message) {
  const std::size_t at = message.find(": line ");
  if (at == std::string_view::npos) return -1;
  std::int64_t line = 0;
  for (std::size_t i = at + 7; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
    line = line * 10 + (message[i] - '0');
  return line;
}

CheckResult check_complete(const ConversionRecord& record, const ConverterLog& log) {
  if (!record.standard_error.empty()) return result(Verdict::bad_end, "status 0 with standard error output");
  if (!log.messages.empty()) return result(Verdict::mismatch, "the log of a complete run holds a message");
  if (!log.has_statistics) return result(Verdict::mismatch, "the log does not end with the statistics");
  OutputLayout layout;
  // The later checks read the layout, which is filled only when the parse succeeds, so a failure
  // has to return here.
  if (std::string p = parse_output(record.input, record.output, record.syntax, Coverage::whole_input, layout);
      !p.empty())
    return result(Verdict::mismatch, p);
  const std::vector<std::int64_t> starts = block_start_lines(record.output, layout);
  std::string problem = check_balance(record.input, record.output);
  // Each check runs only while no problem has been found, so the first one is what gets reported.
  if (problem.empty()) problem = check_conversion_lines(log, record.output, layout, starts, false);
  if (problem.empty()) problem = check_statistics(log.statistics, record.input, record.output, layout);
  if (!problem.empty()) return result(Verdict::mismatch, problem);
  CheckResult checked = result(Verdict::complete, {});
  checked.blocks = layout.blocks.size();
  return checked;
}

CheckResult check_stopped(const ConversionRecord& record, const ConverterLog& log) {
  const std::string_view message = record.standard_error;
  if (log.has_statistics) return result(Verdict::mismatch, "a stopped run wrote statistics");
  if (!is_message_line(message, 'E'))
    return result(Verdict::bad_end, "status 1 without exactly one message on standard error");
  // The size test comes first because front() needs an element. The message must also be the log's
  // last text, so nothing may be logged after it.
  if (log.messages.size() != 1 || log.messages.front() != message || !record.log.ends_with(message))
    return result(Verdict::bad_end, "the log does not end with the one message of standard error");
  OutputLayout layout;
  if (std::string p = parse_output(record.input, record.output, record.syntax, Coverage::statement_prefix, layout);
      !p.empty())
    return result(Verdict::mismatch, p);
  // The failing statement's first line has been read, and counted when it
  // has a newline, so the message's line is at least the output's lines
  // plus that one.
  const std::int64_t line = message_line(message);
  const std::string_view rest = record.input.substr(layout.input_covered);
  const std::int64_t least = count_newlines(record.input.substr(0, layout.input_covered)) +
                             (rest.find('\n') != std::string_view::npos ? 1 : 0);
  // A message that names no line gives -1 and skips this range check.
  if (line >= 0 && (line < least || line > count_newlines(record.input)))
    return result(Verdict::mismatch, "the output does not end before the statement at the line the message names");
  const std::vector<std::int64_t> starts = block_start_lines(record.output, layout);
  // The output gives back just the covered statements, so its balance is judged against that part
  // of the input; a conditional still open at the stop makes the check pass.
  std::string problem = check_balance(record.input.substr(0, layout.input_covered), record.output);
  if (problem.empty()) problem = check_conversion_lines(log, record.output, layout, starts, true);
  if (!problem.empty()) return result(Verdict::mismatch, problem);
  CheckResult checked = result(Verdict::stopped, {});
  checked.message_id = std::string(message.substr(0, 8));
  checked.blocks = layout.blocks.size();
  return checked;
}

}  // namespace

CheckResult check_conversion(const ConversionRecord& record) {
  if (record.status != 0 && record.status != 1)
    return result(Verdict::bad_end, "exit status " + std::to_string(record.status));
  if (record.standard_output && !record.standard_output->empty())
    return result(Verdict::mismatch, "the run wrote to standard output");
  ConverterLog log;
  // An unreadable log counts as a mismatch after status 0, but as a bad end after status 1, where
  // the log is needed to confirm the message.
  if (std::string p = parse_converter_log(record.log, log); !p.empty())
    return result(record.status == 0 ? Verdict::mismatch : Verdict::bad_end, p);
  return record.status == 0 ? check_complete(record, log) : check_stopped(record, log);
}

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::complete: return "complete";
    case Verdict::stopped: return "stopped";
    case Verdict::bad_end: return "bad-end";
    case Verdict::mismatch: return "mismatch";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}
