#include "file_job.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "content_hash.h"
#include "file_io.h"
#include "manifest.h"
#include "messages.h"
#include "platform.h"
#include "printable_name.h"
#include "tree_messages.h"
#include "tree_paths.h"

namespace fs = std::filesystem;

namespace {

bool is_error_line(const std::string& line) {
  return line.size() >= 8 && line.compare(0, 3, "KVR") == 0 && line[7] == 'E' &&
         std::isdigit(static_cast<unsigned char>(line[3])) && std::isdigit(static_cast<unsigned char>(line[6]));
}

// The two fixed parts of the driver's step error record around the program
// name, taken from the message catalogue.
void step_error_parts(std::string& before, std::string& after) {
  const std::string format = message_format(MessageId::KVR2052E);
  const std::size_t tag = format.find("%s");
  const std::size_t name = format.find("%s", tag + 2);
  const std::size_t code = format.find("%d", name + 2);
  before = format.substr(0, tag) + tag::fu2n + format.substr(tag + 2, name - tag - 2);
  after = format.substr(name + 2, code - name - 2);
}

bool copy_with_mode(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) return false;
  fs::permissions(to, fs::status(from).permissions(), error);
  return !error;
}

std::string first_line_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) return line;
  }
  return {};
}

// The source as the edge found it: what the next run compares against.
void record_source(const std::string& source, FileStatus& status) {
  std::error_code error;
  status.source_size = fs::file_size(source, error);
  status.source_time = time_number(fs::last_write_time(source, error));
  hash_file(source, status.source_hash);
}

// An output that exists but is not what this program last wrote there is
// the user's: kept unless the run is forced.
bool output_is_users(const std::string& output, const FileStatus* old, JobResult& why) {
  std::error_code error;
  const fs::file_status found = fs::symlink_status(output, error);
  if (error || found.type() == fs::file_type::not_found) return false;
  std::uint64_t hash = 0;
  if (old == nullptr || !old->has_output_hash) {
    why = JobResult::kept_unowned;
    return true;
  }
  if (found.type() != fs::file_type::regular || !hash_file(output, hash) || hash != old->output_hash) {
    why = JobResult::kept_edited;
    return true;
  }
  return false;
}

int run_pipeline_job(const TreePaths& paths, const Manifest& header, const ManifestEntry& entry, FileStatus& status) {
  const std::string source = paths.source_of(entry);
  const std::string output = paths.output(entry.path);
  const std::string log = paths.log(entry.path);
  const std::string capture = paths.capture(entry.index);
  std::error_code error;
  fs::create_directories(fs::path(log).parent_path(), error);
  const std::string portun = (fs::path(platform::own_program_path()).parent_path() /
                              (std::string("portun") + platform::PROGRAM_SUFFIX)).string();
  std::vector<std::string> args{"portun"};
  args.insert(args.end(), header.portun_args.begin(), header.portun_args.end());
  args.insert(args.end(), {source, output, log});
  status.status = platform::run_program(portun, args, capture.c_str());
  if (status.status == 0) {
    status.result = JobResult::converted;
  } else {
    status.result = JobResult::failed;
    if (!read_log_failure(log, status.step, status.message) || status.message.empty())
      status.message = first_line_of(capture);
    // The tree stays complete: the source stands in for its failed output.
    if (!copy_with_mode(source, output)) {
      tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(output).c_str());
      return 1;
    }
  }
  fs::remove(capture, error);
  return 0;
}

}  // namespace

bool read_log_failure(const std::string& log, std::string& step, std::string& first_error) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return false;
  std::string before;
  std::string after;
  step_error_parts(before, after);
  step = "-";
  first_error.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first_error.empty() && is_error_line(line)) first_error = line;
    if (line.starts_with(before)) {
      const std::size_t end = line.find(after, before.size());
      if (end != std::string::npos) step = line.substr(before.size(), end - before.size());
    }
  }
  return true;
}

int run_file_job(unsigned long index) {
  Manifest header;
  ManifestEntry entry;
  if (!read_manifest_entry("manifest", index, header, entry) ||
      (entry.kind != EntryKind::convert && entry.kind != EntryKind::copy && entry.kind != EntryKind::link_copy)) {
    tree_message(stderr, TreeMessage::BAD_JOB, ("no file of index " + std::to_string(index)).c_str());
    return 2;
  }
  const TreePaths paths{header.source_dir, header.output_dir};
  const std::string status_path = paths.status(index);
  const std::string output = paths.output(entry.path);
  FileStatus old;
  const bool has_old = read_status_file(status_path, old);
  FileStatus status;
  JobResult kept = JobResult::kept_edited;
  if (!header.force && output_is_users(output, has_old ? &old : nullptr, kept)) {
    // Nothing is written but the status, which keeps the old record, so the
    // output stays recognised as changed until the user decides.
    status = has_old ? old : FileStatus{};
    status.result = kept;
    status.status = 0;
    status.step = "-";
    status.message.clear();
  } else {
    std::error_code error;
    // A link or folder of the user's there is replaced only when forced.
    if (fs::symlink_status(output, error).type() != fs::file_type::regular) fs::remove_all(output, error);
    fs::create_directories(fs::path(output).parent_path(), error);
    const std::string source = paths.source_of(entry);
    record_source(source, status);
    if (entry.kind == EntryKind::convert) {
      if (run_pipeline_job(paths, header, entry, status) != 0) return 1;
    } else if (!copy_with_mode(source, output)) {
      tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(output).c_str());
      return 1;
    } else {
      status.result = JobResult::copied;
    }
    status.has_output_hash = hash_file(output, status.output_hash);
  }
  if (!write_status_file(status_path, status)) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(status_path).c_str());
    return 1;
  }
  return 0;
}
