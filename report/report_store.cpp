// The spill holds records one after the other, each a kind byte and its
// fields: numbers as 8 bytes in this machine's order, texts as their length
// and bytes. It is written and read back by the same process.
#include "report_store.h"

#include <algorithm>

#include "log_reader.h"
#include "platform.h"

namespace report {

// Spills a log's entries as the reader meets them and counts them apart,
// for a log that cannot be read to its end counts nothing.
class ReportStore::Spiller : public LogEntries {
 public:
  explicit Spiller(ReportStore& store) : store_(store) {}
  // Each conversion is spilled and counted, but only hand work is a place; a finding always is
  // one.
  void conversion(const Conversion& conversion) override {
    store_.write_record(conversion);
    totals_.count(conversion);
    if (is_hand_work(conversion)) ++places_;
  }
  void finding(const Finding& finding) override {
    store_.write_record(finding);
    totals_.count(finding);
    // emplace() keeps the step first seen for an id; merge() in add_log() does the same across
    // logs.
    finding_steps_.emplace(finding.id, finding.step);
    ++places_;
  }
  void note(const StepNote& note) override { store_.write_record(note); }

  std::int64_t places_ = 0;
  Totals totals_;
  std::map<std::string, int> finding_steps_;

 private:
  ReportStore& store_;
};

// Spills one log and notes where its records lie. If 100 bytes were written before and the log
// adds 60, its range is 100 to 160 and a failure message starts at 160, outside the range, so
// each_record() does not meet it. For an unreadable log the range is 100 to 100. Returns the
// reason only for an unreadable log; a log that was read may hold a failure message too, which is
// spilled without being returned.
std::string ReportStore::add_log(const std::string& log_path) {
  Range range;
  range.begin = written_;
  Spiller spiller(*this);
  FileSummary summary = read_log(log_path, spiller);
  std::string reason;
  if (summary.status == RunStatus::unreadable) {
    range.end = range.begin;  // what was spilled of it is never read back
    reason = summary.failure_message;
  } else {
    range.end = written_;
    summary.hand_work_places = spiller.places_;
    // Only now do the log's own counts join the totals; for an unreadable log they are dropped
    // with the spiller.
    totals_.add(spiller.totals_);
    finding_steps_.merge(spiller.finding_steps_);
  }
  if (!summary.failure_message.empty()) {
    range.message = written_;
    write_message(summary.failure_message);
    // From here on the message lies in the spill only, and failure_message() reads it back.
    // Assigning a new string lets go of the memory.
    summary.failure_message = std::string();
  }
  // Must come before the summary is moved away. Unreadable logs are counted here as well.
  totals_.count(summary);
  // `files_` and `ranges_` run in parallel: one index stands for the same log in both.
  files_.push_back(std::move(summary));
  ranges_.push_back(range);
  return reason;
}

ReportStore::~ReportStore() {
  if (spill_ != nullptr) std::fclose(spill_);
}

// fclose() writes out what is still buffered, so its result counts as much as that of the writes.
// The null pointer keeps the destructor from closing the stream again.
bool ReportStore::end_writing() {
  const bool closed = std::fclose(spill_) == 0;
  spill_ = nullptr;
  return write_ok_ && closed;
}

// The first failure is remembered and later writes are skipped, so callers need no checks of their
// own; end_writing() reports it. `written_` goes on counting, but after a failure the spill is not
// read.
void ReportStore::write(const void* bytes, std::size_t size) {
  if (write_ok_ && std::fwrite(bytes, 1, size, spill_) != size) write_ok_ = false;
  written_ += size;
}

void ReportStore::write_number(std::int64_t value) { write(&value, sizeof value); }

void ReportStore::write_text(std::string_view text) {
  write_number(static_cast<std::int64_t>(text.size()));
  write(text.data(), text.size());
}

// read_record() must read the fields in this same order. A conversion with a category of 4 bytes
// and a name of 4 takes 1 + 8 + (8 + 4) + (8 + 4) = 33 bytes.
void ReportStore::write_record(const Conversion& conversion) {
  const Kind kind = Kind::conversion;
  write(&kind, 1);
  write_number(conversion.output_line);
  write_text(conversion.category);
  write_text(conversion.name);
}

void ReportStore::write_record(const Finding& finding) {
  const Kind kind = Kind::finding;
  write(&kind, 1);
  write_text(finding.id);
  write_number(finding.step);
  write_text(finding.file);
  write_number(finding.line);
  write_text(finding.text);
  write_number(finding.side == Side::output ? 1 : 0);
  write_number(finding.side_line);
}

void ReportStore::write_record(const StepNote& note) {
  const Kind kind = Kind::note;
  write(&kind, 1);
  write_text(note.id);
  write_number(note.step);
  write_text(note.text);
}

void ReportStore::write_message(std::string_view message) {
  const Kind kind = Kind::message;
  write(&kind, 1);
  write_text(message);
}

// Moves the file only when it is not already at `offset`, so reading on from one record to the
// next costs no seek. Once a read or seek failed, everything after it fails too.
bool ReportStore::seek(std::uint64_t offset) {
  if (!read_ok_) return false;
  if (offset != read_at_ && !platform::seek_file(spill_, offset)) read_ok_ = false;
  read_at_ = offset;
  return read_ok_;
}

bool ReportStore::read(void* bytes, std::size_t size) {
  if (read_ok_ && std::fread(bytes, 1, size, spill_) != size) read_ok_ = false;
  read_at_ += size;
  return read_ok_;
}

// 0 may be a stored value or a failure; `read_ok_` tells which.
std::int64_t ReportStore::read_number() {
  std::int64_t value = 0;
  if (!read(&value, sizeof value)) return 0;
  return value;
}

void ReportStore::read_text(std::string& text) {
  const std::int64_t size = read_number();
  // Never more than was written: a damaged spill must not ask for memory.
  if (!read_ok_ || size < 0 || static_cast<std::uint64_t>(size) > written_) {
    read_ok_ = false;
    text.clear();
    return;
  }
  text.resize(static_cast<std::size_t>(size));
  read(text.data(), text.size());
}

// Fields are read without a check each, since a failure sticks and the last line reports it. The
// record is reused by its callers: only the part named by `kind` is filled, the others keep what
// an earlier record left there.
bool ReportStore::read_record(Record& record) {
  unsigned char kind = 0;
  if (!read(&kind, 1)) return false;
  record.kind = static_cast<Kind>(kind);
  switch (record.kind) {
    case Kind::conversion:
      record.conversion.output_line = read_number();
      read_text(record.conversion.category);
      read_text(record.conversion.name);
      break;
    case Kind::finding:
      read_text(record.finding.id);
      record.finding.step = static_cast<int>(read_number());
      read_text(record.finding.file);
      record.finding.line = read_number();
      read_text(record.finding.text);
      record.finding.side = read_number() == 1 ? Side::output : Side::input;
      record.finding.side_line = read_number();
      break;
    case Kind::note:
      read_text(record.note.id);
      record.note.step = static_cast<int>(read_number());
      read_text(record.note.text);
      break;
    case Kind::message:
      read_text(record.message);
      break;
    default:
      // A byte that is no known kind means the position or the data is wrong, and nothing after it
      // can be made sense of.
      read_ok_ = false;
  }
  return read_ok_;
}

// Reads the log's records in the order they were spilled. `each` must not read from the store
// itself, as that would move the shared position, and must copy what it wants to keep, since the
// next record overwrites this one.
void ReportStore::each_record(std::size_t file, const std::function<void(const Record&)>& each) {
  const Range& range = ranges_[file];
  if (!seek(range.begin)) return;
  Record record;
  while (read_at_ < range.end && read_record(record)) each(record);
}

void ReportStore::conversions(std::size_t file, const std::function<void(const Conversion&)>& each) {
  each_record(file, [&](const Record& record) {
    if (record.kind == Kind::conversion) each(record.conversion);
  });
}

void ReportStore::findings(std::size_t file, const std::function<void(const Finding&)>& each) {
  each_record(file, [&](const Record& record) {
    if (record.kind == Kind::finding) each(record.finding);
  });
}

void ReportStore::notes(std::size_t file, const std::function<void(const StepNote&)>& each) {
  each_record(file, [&](const Record& record) {
    if (record.kind == Kind::note) each(record.note);
  });
}

// Reads the range twice, so that the hand-work conversions come before the findings although the
// two may be mixed in the spill.
void ReportStore::places(std::size_t file, const std::function<void(const Place&)>& each) {
  conversions(file, [&](const Conversion& conversion) {
    if (is_hand_work(conversion)) each({Side::output, conversion.output_line, &conversion, nullptr});
  });
  findings(file, [&](const Finding& finding) { each({finding.side, finding.side_line, nullptr, &finding}); });
}

void ReportStore::places_listed(std::size_t file, const std::function<void(const Place&)>& each) {
  // Where each place's record lies, so that only one record at a time is
  // read back; hand-work conversions first, as places() gives them.
  struct Indexed {
    Side side;
    std::int64_t line;
    std::uint64_t offset;
  };
  std::vector<Indexed> index, found;
  // Conversions and findings together make up this count, so adding the findings below needs no
  // second allocation.
  index.reserve(static_cast<std::size_t>(files_[file].hand_work_places));
  const Range& range = ranges_[file];
  if (!seek(range.begin)) return;
  Record record;
  while (read_at_ < range.end) {
    // Taken before the read, so it points to the record's kind byte, where a later seek has to
    // land.
    const std::uint64_t offset = read_at_;
    if (!read_record(record)) return;
    if (record.kind == Kind::conversion && is_hand_work(record.conversion))
      index.push_back({Side::output, record.conversion.output_line, offset});
    else if (record.kind == Kind::finding)
      found.push_back({record.finding.side, record.finding.side_line, offset});
  }
  index.insert(index.end(), found.begin(), found.end());
  found = std::vector<Indexed>();
  // The sort must be stable: of a conversion and a finding on the same side and line, the
  // conversion stays first, and equal findings keep their order in the log.
  std::stable_sort(index.begin(), index.end(), [](const Indexed& a, const Indexed& b) {
    return listed_before(a.side, a.line, b.side, b.line);
  });
  for (const Indexed& place : index) {
    if (!seek(place.offset) || !read_record(record)) return;
    // Only conversions and findings were indexed, so whatever is no conversion is a finding.
    if (record.kind == Kind::conversion) each({place.side, place.line, &record.conversion, nullptr});
    else each({place.side, place.line, nullptr, &record.finding});
  }
}

// Empty when the log has no message and also when reading fails; the latter leaves `read_ok_`
// false.
std::string ReportStore::failure_message(std::size_t file) {
  const Range& range = ranges_[file];
  Record record;
  if (range.message == NO_MESSAGE || !seek(range.message) || !read_record(record)) return {};
  return std::move(record.message);
}

}  // namespace report
