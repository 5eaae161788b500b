// The log's parts in the order a run writes them: the driver's header, then
// for each step its start record, the step's own lines and its end record or
// two error records, and the end-time line.
#include "log_reader.h"

#include <cstdio>
#include <memory>

#include "converter_log.h"
#include "messages.h"
#include "pipeline_steps.h"
#include "platform.h"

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

// Where the digits of ": line N: " at `at` end, or npos when none stand there.
std::size_t line_number_end(std::string_view rest, std::size_t at) {
  std::size_t digit = at + 7;
  while (digit < rest.size() && is_digit(rest[digit])) ++digit;
  return digit > at + 7 && rest.substr(digit).starts_with(": ") ? digit : std::string_view::npos;
}

std::string trim_category(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word.empty() ? std::string(NO_CATEGORY) : std::string(word);
}

}  // namespace

LogReader::LogReader(const std::string& log_path, LogEntries& entries) : entries_(entries) {
  summary_.log_path = log_path;
}

void LogReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      partial_.append(bytes);
      return;
    }
    if (partial_.empty()) {
      line(bytes.substr(0, newline));
    } else {
      partial_.append(bytes.substr(0, newline));
      line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(newline + 1);
  }
}

void LogReader::line(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (first_line_) {
    first_line_ = false;
    in_header_ = summary_.has_header = text.starts_with("PORTUN Version ");
    header_ended_ = !in_header_;
  }
  if (!in_header_) {
    body_line(text);
  } else if (text.empty()) {
    in_header_ = false;
    header_ended_ = true;
  } else {
    header_line(text);
  }
}

void LogReader::header_line(std::string_view text) {
  std::string_view value;
  if (!(value = after_label(text, "Define Value : ")).empty()) summary_.define_name = value;
  else if (!(value = after_label(text, "Input File   : ")).empty()) summary_.input_path = value;
  else if (!(value = after_label(text, "Output File  : ")).empty()) summary_.output_path = value;
}

// The converter's statistics are three lines; the first is held back with
// the two after it until they show whether the three are the statistics.
void LogReader::body_line(std::string_view text) {
  if (window_.empty()) {
    if (text.starts_with("Input File : ") && text.size() <= LONGEST_RECORD) window_.emplace_back(text);
    else plain_body_line(text);
    return;
  }
  if (text.size() > LONGEST_RECORD) {
    flush_window();
    body_line(text);
    return;
  }
  window_.emplace_back(text);
  if (window_.size() < 3) return;
  scratch_.clear();
  for (const std::string& held : window_) scratch_.append(held).push_back('\n');
  RunStatistics statistics;
  if (parse_statistics(scratch_, 0, statistics)) {
    summary_.has_statistics = true;
    summary_.input_lines = statistics.input_lines;
    summary_.output_lines = statistics.output_lines;
    summary_.converted_lines = statistics.converted_lines;
    window_.clear();
    return;
  }
  flush_window();
}

// The first held line is no record of any other kind; the others are read
// afresh, and one of them may begin the statistics.
void LogReader::flush_window() {
  std::vector<std::string> held = std::move(window_);
  window_.clear();
  for (std::size_t i = 1; i < held.size(); ++i) body_line(held[i]);
}

void LogReader::plain_body_line(std::string_view text) {
  ConversionLine conversion;
  if (text.starts_with("line ")) {
    scratch_.assign(text).push_back('\n');
    if (parse_conversion_line(scratch_, conversion)) {
      Conversion entry{conversion.output_line, trim_category(conversion.category), std::string(conversion.name)};
      entries_.conversion(entry);
      return;
    }
  }
  if (text.starts_with("End Time     : ")) {
    ended_ = true;
    return;
  }
  if (!has_message_head(text)) return;
  if (match_message(text, MessageId::KVR2001I, fields_)) {
    current_step_ = pipeline_step_number(fields_[1]);
    summary_.last_step = current_step_;
    step_error_.clear();
  } else if (match_message(text, MessageId::KVR2002I, fields_)) {
    current_step_ = 0;
  } else if (match_message(text, MessageId::KVR2052E, fields_)) {
    summary_.status = RunStatus::failed;
    summary_.failed_step = pipeline_step_number(fields_[1]);
    summary_.failed_code = to_number(fields_[2]);
    summary_.failure_message = step_error_.empty() ? std::string(text) : step_error_;
  } else if (match_message(text, MessageId::KVR2053E, fields_)) {
  } else if (match_message(text, MessageId::KVR4001I, fields_)) {
    summary_.user_tables = true;
  } else if (text[7] == 'E') {
    if (step_error_.empty()) step_error_ = text;
  } else if (text.starts_with("KVR5")) {
    step_message(text);
  }
}

void LogReader::place_finding(Finding& finding) const {
  const int step = finding.step;
  const bool output_step = step == 5 || step == 6;
  const bool counted_with_history = (step == 2 || step == 4) && finding.file != summary_.input_path;
  if (output_step || (step != 1 && !counted_with_history && finding.file == summary_.output_path)) {
    finding.side = Side::output;
    finding.side_line = finding.line;
  } else if (counted_with_history && finding.line <= summary_.history_lines) {
    // A line of the history comment: the converter copies it, so the
    // output holds it at the same line.
    finding.side = Side::output;
    finding.side_line = finding.line;
  } else {
    finding.side = Side::input;
    finding.side_line = counted_with_history ? finding.line - summary_.history_lines : finding.line;
  }
}

// "file: line N: text" after the message head, the file as the step named it.
bool LogReader::split_finding(std::string_view rest, Finding& finding) const {
  const std::string* expected = nullptr;
  if (current_step_ == 1) expected = &summary_.input_path;
  if (current_step_ == 5 || current_step_ == 6) expected = &summary_.output_path;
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

void LogReader::step_message(std::string_view text) {
  const std::string_view id = text.substr(0, 8);
  const std::string_view rest = text.substr(15);
  Finding finding;
  finding.id = id;
  finding.step = current_step_;
  if (split_finding(rest, finding)) {
    place_finding(finding);
    entries_.finding(finding);
    return;
  }
  if (id == HISTORY_NOTE_ID && match_format(rest, HISTORY_NOTE, fields_) && !fields_.empty())
    summary_.history_lines = to_number(fields_[0]);
  entries_.note({std::string(id), current_step_, std::string(rest)});
}

FileSummary LogReader::finish() {
  // A line cut short is never read as a record.
  const bool whole = partial_.empty();
  if (first_line_ && !partial_.empty()) summary_.has_header = partial_.starts_with("PORTUN Version ");
  if (!window_.empty()) flush_window();
  partial_.clear();
  if (summary_.status == RunStatus::failed) return std::move(summary_);
  if (!summary_.has_header) {
    // A converter run's lines alone: complete with its statistics.
    if (!step_error_.empty()) {
      summary_.status = RunStatus::failed;
      summary_.failure_message = step_error_;
    } else {
      summary_.status = summary_.has_statistics && whole ? RunStatus::complete : RunStatus::cut_short;
    }
    return std::move(summary_);
  }
  summary_.status = header_ended_ && ended_ && whole ? RunStatus::complete : RunStatus::cut_short;
  return std::move(summary_);
}

bool match_format(std::string_view line, std::string_view format, std::vector<std::string_view>& fields) {
  fields.clear();
  return match_at(line, 0, format, 0, fields);
}

namespace {

struct Collected : LogEntries {
  FileReport& report;
  explicit Collected(FileReport& out) : report(out) {}
  void conversion(const Conversion& conversion) override { report.conversions.push_back(conversion); }
  void finding(const Finding& finding) override { report.findings.push_back(finding); }
  void note(const StepNote& note) override { report.notes.push_back(note); }
};

FileSummary unreadable(const std::string& log_path, const char* reason) {
  FileSummary summary;
  summary.log_path = log_path;
  summary.status = RunStatus::unreadable;
  summary.failure_message = reason;
  return summary;
}

}  // namespace

FileReport parse_log(std::string_view text, const std::string& log_path) {
  FileReport report;
  Collected collected(report);
  LogReader reader(log_path, collected);
  reader.feed(text);
  static_cast<FileSummary&>(report) = reader.finish();
  return report;
}

bool read_stream(std::FILE* stream, LogReader& reader) {
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) reader.feed(std::string_view(buffer, got));
  return !std::ferror(stream);
}

FileSummary read_log(const std::string& log_path, LogEntries& entries) {
  LogReader reader(log_path, entries);
  if (log_path == STANDARD_INPUT_NAME) {
    if (!read_stream(platform::binary_standard_input(), reader)) return unreadable(log_path, "cannot read the log");
    return reader.finish();
  }
  platform::ReadStatus status;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_regular_file(log_path, status), std::fclose);
  if (status == platform::ReadStatus::not_regular) return unreadable(log_path, "not a regular file");
  if (!file) return unreadable(log_path, "cannot open the log");
  if (!read_stream(file.get(), reader)) return unreadable(log_path, "cannot read the log");
  return reader.finish();
}

}  // namespace report
