// Reads one PORTUN log, as the driver, the converter and the step scripts
// write it. Never fails: a log cut short or of another shape gives what
// could be read and a status that says so.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "portun_log.h"
#include "report_model.h"

namespace report {

// Where the reader hands each entry as it meets it, in log order.
class LogEntries {
 public:
  virtual ~LogEntries() = default;
  virtual void conversion(const Conversion& conversion) = 0;
  virtual void finding(const Finding& finding) = 0;
  virtual void note(const StepNote& note) = 0;
};

// Keeps every entry in a FileReport: for a log small enough to hold whole.
struct EntriesInReport : LogEntries {
  FileReport& report;
  explicit EntriesInReport(FileReport& out) : report(out) {}
  void conversion(const Conversion& conversion) override { report.conversions.push_back(conversion); }
  void finding(const Finding& finding) override { report.findings.push_back(finding); }
  void note(const StepNote& note) override { report.notes.push_back(note); }
};

// Takes a log in pieces of any size, so that a log never has to be whole in
// memory: only its current line (and the two after a line that may begin the
// converter's statistics) is held. Lines may end with LF or CR LF.
class LogReader {
 public:
  LogReader(const std::string& log_path, LogEntries& entries);
  void feed(std::string_view bytes);
  // After the last piece: what the log says of its run.
  FileSummary finish();

 private:
  void line(std::string_view text);
  void body_line(std::string_view text);
  void plain_body_line(std::string_view text);
  void flush_window();
  void header_line(std::string_view text);
  void step_message(std::string_view text);
  void place_finding(Finding& finding) const;

  FileSummary summary_;
  LogEntries& entries_;
  std::string partial_;        // a line not yet ended
  bool first_line_ = true;
  bool in_header_ = false;
  bool header_ended_ = false;
  StepTracker steps_;
  bool ended_ = false;
  std::vector<std::string> window_;  // lines that may be the statistics
  std::vector<std::string_view> fields_;
  std::string scratch_;
};

// The whole log at once; entries are collected.
FileReport parse_log(std::string_view text, const std::string& log_path);

// Reads `stream` to its end into `reader`; false when reading failed.
bool read_stream(std::FILE* stream, LogReader& reader);

// The log at `log_path` (or standard input for "-"), read into `entries`. A
// log that is not a regular file is never opened for reading, so a FIFO
// cannot hold the run; it and a log that cannot be read give status
// unreadable and the reason in `failure_message`.
FileSummary read_log(const std::string& log_path, LogEntries& entries);

// The name that stands for standard input.
inline constexpr std::string_view STANDARD_INPUT_NAME = "-";

}  // namespace report
