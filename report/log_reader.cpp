// The log's parts in the order a run writes them: the driver's header, then
// for each step its start record, the step's own lines and its end record or
// two error records, and the end-time line.
#include "log_reader.h"

#include <cstdio>
#include <memory>

#include "converter_log.h"
#include "messages.h"
#include "pipeline_steps.h"

namespace report {

namespace {

// Driver records are short; longer lines are never matched against their
// formats, so that backtracking over a hostile line stays cheap.
constexpr std::size_t LONGEST_RECORD = 1024;

// The step scripts' note that a history comment heads the intermediate file.
// Steps 2 and 4 name the input with its own lines; in older logs they named
// the intermediate file and counted the comment's lines, step 1 never did.
constexpr const char* HISTORY_NOTE_ID = "KVR5108I";
constexpr const char* HISTORY_NOTE = "History comment of %d lines from %s put at the head of %s";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int64_t to_number(std::string_view digits) {
  std::int64_t value = 0;
  bool negative = false;
  for (char c : digits) {
    if (c == '-') negative = true;
    else if (is_digit(c) && value < INT64_MAX / 10 - 10) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool match_at(std::string_view line, std::size_t li, std::string_view format, std::size_t fi,
              std::vector<std::string_view>& fields) {
  while (fi < format.size()) {
    const char c = format[fi];
    if (c == '\n' && fi + 1 == format.size()) break;
    if (c != '%') {
      if (li >= line.size() || line[li] != c) return false;
      ++li;
      ++fi;
      continue;
    }
    ++fi;
    while (fi < format.size() && (is_digit(format[fi]) || std::string_view("hljzt").find(format[fi]) != std::string_view::npos)) ++fi;
    if (fi >= format.size()) return false;
    // PRId64 and its kind end in d or i.
    const char conversion_letter = format[fi] == 'i' ? 'd' : format[fi];
    const char conversion = conversion_letter;
    ++fi;
    if (conversion == '%') {
      if (li >= line.size() || line[li] != '%') return false;
      ++li;
    } else if (conversion == 'd') {
      while (li < line.size() && line[li] == ' ') ++li;
      const std::size_t start = li;
      if (li < line.size() && line[li] == '-') ++li;
      const std::size_t digits = li;
      while (li < line.size() && is_digit(line[li])) ++li;
      if (li == digits) return false;
      fields.push_back(line.substr(start, li - start));
    } else if (conversion == 's') {
      // The shortest text after which the rest matches: titles hold
      // parentheses, so a greedy match would run past the step's name.
      for (std::size_t end = li; end <= line.size(); ++end) {
        fields.push_back(line.substr(li, end - li));
        if (match_at(line, end, format, fi, fields)) return true;
        fields.pop_back();
      }
      return false;
    } else {
      return false;
    }
  }
  return li == line.size();
}

bool match_message(std::string_view line, MessageId id, std::vector<std::string_view>& fields) {
  fields.clear();
  return line.size() <= LONGEST_RECORD && match_format(line, message_format(id), fields);
}

// "KVRnnnnX(tag) ", X being I or E.
bool has_message_head(std::string_view line) {
  if (line.size() < 15 || !line.starts_with("KVR") || (line[7] != 'I' && line[7] != 'E')) return false;
  for (std::size_t i = 3; i < 7; ++i)
    if (!is_digit(line[i])) return false;
  return line[8] == '(' && line[13] == ')' && line[14] == ' ';
}

std::string_view after_label(std::string_view line, std::string_view label) {
  return line.starts_with(label) ? line.substr(label.size()) : std::string_view{};
}

std::string trim_category(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word.empty() ? std::string(NO_CATEGORY) : std::string(word);
}

struct Reader {
  FileReport& report;
  const std::string& text;  // CR LF folded
  int current_step = 0;
  std::string step_error;  // the first error line of the current step
  bool ended = false;
  std::vector<std::string_view> fields;

  void header_line(std::string_view line) {
    std::string_view value;
    if (!(value = after_label(line, "Define Value : ")).empty()) report.define_name = value;
    else if (!(value = after_label(line, "Input File   : ")).empty()) report.input_path = value;
    else if (!(value = after_label(line, "Output File  : ")).empty()) report.output_path = value;
  }

  void place_finding(Finding& finding) {
    const int step = finding.step;
    const bool output_step = step == 5 || step == 6;
    const bool counted_with_history = (step == 2 || step == 4) && finding.file != report.input_path;
    if (output_step || (step != 1 && !counted_with_history && finding.file == report.output_path)) {
      finding.side = Side::output;
      finding.side_line = finding.line;
    } else if (counted_with_history && finding.line <= report.history_lines) {
      // A line of the history comment: the converter copies it, so the
      // output holds it at the same line.
      finding.side = Side::output;
      finding.side_line = finding.line;
    } else {
      finding.side = Side::input;
      finding.side_line = counted_with_history ? finding.line - report.history_lines : finding.line;
    }
  }

  // Where the digits of ": line N: " at `at` end, or npos when none stand there.
  static std::size_t line_number_end(std::string_view rest, std::size_t at) {
    std::size_t digit = at + 7;
    while (digit < rest.size() && is_digit(rest[digit])) ++digit;
    return digit > at + 7 && rest.substr(digit).starts_with(": ") ? digit : std::string_view::npos;
  }

  // "file: line N: text" after the message head, the file as the step named it.
  bool split_finding(std::string_view rest, Finding& finding) {
    const std::string* expected = nullptr;
    if (current_step == 1) expected = &report.input_path;
    if (current_step == 5 || current_step == 6) expected = &report.output_path;
    std::size_t at = std::string_view::npos;
    if (expected != nullptr && !expected->empty() && rest.starts_with(*expected) &&
        rest.substr(expected->size()).starts_with(": line ") &&
        line_number_end(rest, expected->size()) != std::string_view::npos)
      at = expected->size();
    for (std::size_t from = 0; at == std::string_view::npos;) {
      const std::size_t found = rest.find(": line ", from);
      if (found == std::string_view::npos) return false;
      if (line_number_end(rest, found) != std::string_view::npos) at = found;
      from = found + 1;
    }
    const std::size_t digits_end = line_number_end(rest, at);
    finding.file = rest.substr(0, at);
    finding.line = to_number(rest.substr(at + 7, digits_end - at - 7));
    finding.text = rest.substr(digits_end + 2);
    return true;
  }

  void step_message(std::string_view line) {
    const std::string_view id = line.substr(0, 8);
    const std::string_view rest = line.substr(15);
    Finding finding;
    finding.id = id;
    finding.step = current_step;
    if (split_finding(rest, finding)) {
      place_finding(finding);
      report.findings.push_back(std::move(finding));
      return;
    }
    if (id == HISTORY_NOTE_ID && match_format(rest, HISTORY_NOTE, fields) && !fields.empty())
      report.history_lines = to_number(fields[0]);
    report.notes.push_back({std::string(id), current_step, std::string(rest)});
  }

  // One whole line, its newline taken off; `at` is where it starts in `text`.
  // Returns how many further lines it used.
  int body_line(std::string_view line, std::size_t at) {
    ConversionLine conversion;
    if (line.starts_with("line ") && parse_conversion_line(std::string_view(text).substr(at, line.size() + 1), conversion)) {
      report.conversions.push_back({conversion.output_line, trim_category(conversion.category), std::string(conversion.name)});
      return 0;
    }
    RunStatistics statistics;
    if (line.starts_with("Input File : ") && parse_statistics(text, at, statistics)) {
      report.has_statistics = true;
      report.input_lines = statistics.input_lines;
      report.output_lines = statistics.output_lines;
      report.converted_lines = statistics.converted_lines;
      return 2;
    }
    if (line.starts_with("End Time     : ")) {
      ended = true;
      return 0;
    }
    if (!has_message_head(line)) return 0;
    if (match_message(line, MessageId::KVR2001I, fields)) {
      current_step = pipeline_step_number(fields[1]);
      report.last_step = current_step;
      step_error.clear();
    } else if (match_message(line, MessageId::KVR2002I, fields)) {
      current_step = 0;
    } else if (match_message(line, MessageId::KVR2052E, fields)) {
      report.status = RunStatus::failed;
      report.failed_step = pipeline_step_number(fields[1]);
      report.failed_code = to_number(fields[2]);
      report.failure_message = step_error.empty() ? std::string(line) : step_error;
    } else if (match_message(line, MessageId::KVR2053E, fields)) {
    } else if (match_message(line, MessageId::KVR4001I, fields)) {
      report.user_tables = true;
    } else if (line[7] == 'E') {
      if (step_error.empty()) step_error = line;
    } else if (line.starts_with("KVR5")) {
      step_message(line);
    }
    return 0;
  }
};

std::string fold_crlf(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) folded.push_back(text[i]);
  return folded;
}

}  // namespace

bool match_format(std::string_view line, std::string_view format, std::vector<std::string_view>& fields) {
  fields.clear();
  return match_at(line, 0, format, 0, fields);
}

FileReport parse_log(std::string_view raw, const std::string& log_path) {
  FileReport report;
  report.log_path = log_path;
  const std::string text = fold_crlf(raw);
  Reader reader{report, text, 0, {}, false, {}};
  std::size_t at = 0;
  bool in_header = text.starts_with("PORTUN Version ");
  report.has_header = in_header;
  bool header_ended = !in_header;
  int skip = 0;
  while (at < text.size()) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string::npos) break;  // a line cut short is never read as a record
    const std::string_view line = std::string_view(text).substr(at, newline - at);
    if (skip > 0) {
      --skip;
    } else if (in_header) {
      if (line.empty()) {
        in_header = false;
        header_ended = true;
      } else {
        reader.header_line(line);
      }
    } else {
      skip = reader.body_line(line, at);
    }
    at = newline + 1;
  }
  const bool whole = at == text.size();
  if (report.status == RunStatus::failed) return report;
  if (!report.has_header) {
    // A converter run's lines alone: complete with its statistics.
    if (!reader.step_error.empty()) {
      report.status = RunStatus::failed;
      report.failure_message = reader.step_error;
    } else {
      report.status = report.has_statistics && whole ? RunStatus::complete : RunStatus::cut_short;
    }
    return report;
  }
  report.status = header_ended && reader.ended && whole ? RunStatus::complete : RunStatus::cut_short;
  return report;
}

FileReport read_log(const std::string& log_path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(log_path.c_str(), "rb"), std::fclose);
  if (!file) {
    FileReport report;
    report.log_path = log_path;
    report.status = RunStatus::unreadable;
    report.failure_message = "cannot open the log";
    return report;
  }
  std::string text;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  if (std::ferror(file.get())) {
    FileReport report;
    report.log_path = log_path;
    report.status = RunStatus::unreadable;
    report.failure_message = "cannot read the log";
    return report;
  }
  return parse_log(text, log_path);
}

}  // namespace report
