// The report's data between reading the logs and writing the three files:
// a small summary of each file in memory, and each file's conversions,
// findings and notes spilled to a file of the store's own as the logs are
// read. Every log is read once (standard input can be read no other way),
// and no more than one log's entries are ever in memory; the totals and
// whatever else counts over the whole tree are counted on the way in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "report_model.h"

namespace report {

class ReportStore {
 public:
  // `spill` is a new file, opened for writing, that the store alone uses;
  // the store closes it.
  explicit ReportStore(std::FILE* spill) : spill_(spill) {}
  ReportStore(const ReportStore&) = delete;
  ReportStore& operator=(const ReportStore&) = delete;
  ~ReportStore();

  // Reads the log at `log_path` ("-": standard input) into the store.
  // Returns why it could not be read; empty when it could.
  std::string add_log(const std::string& log_path);

  // Ends the writing; false when the spill could not be written.
  bool end_writing();
  // The spill reopened for reading, after end_writing; the store closes it.
  void begin_reading(std::FILE* spill) { spill_ = spill; }
  // False when the spill could not be read back whole.
  bool read_back_ok() const { return read_ok_; }

  const std::vector<FileSummary>& files() const { return files_; }
  const Totals& totals() const { return totals_; }
  // The message ids of the step findings present, each with the step of
  // its first finding, in id order.
  const std::map<std::string, int>& finding_steps() const { return finding_steps_; }

  // The file's entries in log order, read back from the spill.
  void conversions(std::size_t file, const std::function<void(const Conversion&)>& each);
  void findings(std::size_t file, const std::function<void(const Finding&)>& each);
  void notes(std::size_t file, const std::function<void(const StepNote&)>& each);
  // Its hand-work conversions, then its findings (a Place's pointers hold
  // for the call only).
  void places(std::size_t file, const std::function<void(const Place&)>& each);
  // Its places in the page's order (listed_before).
  void places_listed(std::size_t file, const std::function<void(const Place&)>& each);
  // Its failure message (FileSummary's is left empty: one error line may be
  // as long as its log).
  std::string failure_message(std::size_t file);

 private:
  static constexpr std::uint64_t NO_MESSAGE = UINT64_MAX;
  struct Range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t message = NO_MESSAGE;
  };
  enum class Kind : unsigned char { conversion = 'c', finding = 'f', note = 'n', message = 'm' };
  struct Record {
    Kind kind = Kind::note;
    Conversion conversion;
    Finding finding;
    StepNote note;
    std::string message;
  };
  class Spiller;

  void write(const void* bytes, std::size_t size);
  void write_number(std::int64_t value);
  void write_text(std::string_view text);
  void write_record(const Conversion& conversion);
  void write_record(const Finding& finding);
  void write_record(const StepNote& note);
  void write_message(std::string_view message);

  bool seek(std::uint64_t offset);
  bool read(void* bytes, std::size_t size);
  std::int64_t read_number();
  void read_text(std::string& text);
  bool read_record(Record& record);
  // Reads the file's records, handing each to `each`.
  void each_record(std::size_t file, const std::function<void(const Record&)>& each);

  std::FILE* spill_;
  std::uint64_t written_ = 0;
  bool write_ok_ = true;
  std::uint64_t read_at_ = 0;
  bool read_ok_ = true;
  std::vector<FileSummary> files_;
  std::vector<Range> ranges_;
  Totals totals_;
  std::map<std::string, int> finding_steps_;
};

}  // namespace report
