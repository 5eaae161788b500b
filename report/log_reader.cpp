// The log's parts in the order a run writes them: the driver's header, then
// for each step its start record, the step's own lines and its end record or
// two error records, and the end-time line.
#include "log_reader.h"

#include <cstdio>
#include <memory>

#include "portun_log.h"
#include "messages.h"
#include "pipeline_steps.h"
#include "platform.h"

namespace report {

namespace {

// Longer lines are never held as the possible start of the statistics.
constexpr std::size_t LONGEST_RECORD = 1024;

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
    in_header_ = summary_.has_header = text.starts_with(LOG_FIRST_LINE_HEAD);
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
  if (read_labelled_line(text, log_label::DEFINE_VALUE, value)) summary_.define_name = value;
  else if (read_labelled_line(text, log_label::INPUT_FILE, value)) summary_.input_path = value;
  else if (read_labelled_line(text, log_label::OUTPUT_FILE, value)) summary_.output_path = value;
}

// The converter's statistics are three lines; the first is held back with
// the two after it until they show whether the three are the statistics.
void LogReader::body_line(std::string_view text) {
  if (window_.empty()) {
    if (text.starts_with(STATISTICS_HEAD) && text.size() <= LONGEST_RECORD) window_.emplace_back(text);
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
  if (text.starts_with(log_label::END_TIME)) {
    ended_ = true;
    return;
  }
  switch (steps_.line(text)) {
    case StepRecordKind::start:
      summary_.last_step = steps_.last_started_step();
      return;
    case StepRecordKind::error:
      summary_.status = RunStatus::failed;
      summary_.failed_step = steps_.failed_step();
      summary_.failed_code = steps_.failed_code();
      summary_.failure_message = steps_.first_error();
      return;
    case StepRecordKind::end:
    case StepRecordKind::terminated:
      return;
    case StepRecordKind::none:
      break;
  }
  std::vector<std::string_view> fields;
  if (!has_message_head(text)) return;
  if (text.size() <= LONGEST_RECORD && match_format(text, message_format(MessageId::KVR4001I), fields))
    summary_.user_tables = true;
  else if (text.size() <= LONGEST_RECORD && match_format(text, message_format(MessageId::KVR4003I), fields) &&
           fields.size() == 2)
    summary_.rules = std::string(fields[1]);
  else if (text.starts_with("KVR5") && text[7] == 'I') step_message(text);
  else if (text.starts_with(OWN_NAME_NOTE_ID))
    entries_.note({std::string(OWN_NAME_NOTE_ID), steps_.current_step(), std::string(text.substr(MESSAGE_HEAD_LENGTH))});
}

namespace {

// What the step that wrote a finding read; findings outside a step are
// taken as the input's.
StepFile file_read_by(int step) {
  const PipelineStepName* name = pipeline_step(step);
  return name != nullptr ? name->reads : StepFile::input;
}

}  // namespace

void LogReader::place_finding(Finding& finding) const {
  const StepFile reads = file_read_by(finding.step);
  const bool reads_input = pipeline_step(finding.step) != nullptr && reads == StepFile::input;
  // Steps reading the copy named it in older logs and counted the history
  // comment's lines; they name the input with its own lines now.
  const bool counted_with_history = reads == StepFile::temporary_copy && finding.file != summary_.input_path;
  if (reads == StepFile::output ||
      (!reads_input && !counted_with_history && finding.file == summary_.output_path)) {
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

void LogReader::step_message(std::string_view text) {
  const std::string_view id = text.substr(0, 8);
  const std::string_view rest = text.substr(MESSAGE_HEAD_LENGTH);
  Finding finding;
  finding.id = id;
  finding.step = steps_.current_step();
  // The file as the step named it: the one it reads, when that is the
  // input or the output.
  const PipelineStepName* step = pipeline_step(finding.step);
  std::string_view expected;
  if (step != nullptr && step->reads == StepFile::input) expected = summary_.input_path;
  if (step != nullptr && step->reads == StepFile::output) expected = summary_.output_path;
  FindingText shape;
  if (split_finding(rest, expected, shape)) {
    finding.file = shape.file;
    finding.line = shape.line;
    finding.text = shape.text;
    place_finding(finding);
    entries_.finding(finding);
    return;
  }
  if (id == HISTORY_NOTE_ID) read_history_note(rest, summary_.history_lines);
  entries_.note({std::string(id), finding.step, std::string(rest)});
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
    if (!steps_.step_error().empty()) {
      summary_.status = RunStatus::failed;
      summary_.failure_message = steps_.step_error();
    } else {
      summary_.status = summary_.has_statistics && whole ? RunStatus::complete : RunStatus::cut_short;
    }
    return std::move(summary_);
  }
  summary_.status = header_ended_ && ended_ && whole ? RunStatus::complete : RunStatus::cut_short;
  return std::move(summary_);
}

namespace {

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
  EntriesInReport collected(report);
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
