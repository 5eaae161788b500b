#include "file_job.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "compile_job.h"
#include "content_hash.h"
#include "file_io.h"
#include "manifest.h"
#include "messages.h"
#include "portun_log.h"
#include "platform.h"
#include "printable_name.h"
#include "tree_messages.h"
#include "tree_paths.h"

namespace {

// Skips blank lines and drops the CR that a binary read leaves; gives an empty text when no line
// is left or the file does not open.
std::string first_line_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) return line;
  }
  return {};
}

// A file below a held folder: its folder (held) and last name.
struct Place {
  const platform::Folder& folder;
  const std::string& name;
  std::string path() const { return folder.path() + '/' + name; }
};

bool same_file(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.type == b.type && a.device == b.device && a.inode == b.inode;
}

// Step 1 of portun checks the file it opened against this, so that the
// pipeline converts the file the scan saw even when a link takes its name
// for a moment between the job's own looks.
constexpr const char* EXPECTED_INPUT_VARIABLE = "PORTUN_EXPECTED_INPUT";
// The first error line of a log whose step 1 found another file.
constexpr const char* INPUT_CHANGED_MESSAGE = "KVR5155E";

// The source the scan listed: a regular file reached without following a
// link, with the device and inode the scan saw. A job reads only this file;
// when it finds another one, before or after, what it wrote is not kept.
struct Source {
  const platform::Folder& root;
  std::string relative;
  std::string path;
  platform::FileIdentity seen;

  bool is(const platform::FileIdentity& found) const { return same_file(seen, found); }
  bool unchanged() const { return is(identity_below(root, relative)); }
};

enum class CopyResult { copied, changed, failed };

// Copies the source into place under a unique temporary name, with the
// source's bits less the umask, never set-user-ID or set-group-ID. What is
// copied is the file the handle reads, checked to be the scan's.
CopyResult copy_source(const Source& source, const Place& output) {
  platform::AtomicFile copy;
  CopyResult result = CopyResult::failed;
  act_below(source.root, source.relative, false, [&](const platform::Folder& parent, const std::string& name) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::open_file_in(parent, name), std::fclose);
    platform::FileIdentity opened;
    if (in && platform::identity_of(in.get(), opened) && !source.is(opened)) {
      result = CopyResult::changed;
      return false;
    }
    if (!in || !copy.begin(output.path(), platform::creation_mode(source.seen.mode))) return false;
    char buffer[1 << 16];
    for (;;) {
      const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
      if (got > 0 && std::fwrite(buffer, 1, got, copy.stream()) != got) return false;
      if (got < sizeof buffer) break;
    }
    if (std::ferror(in.get()) == 0) result = CopyResult::copied;
    return true;
  });
  if (result == CopyResult::copied && !source.unchanged()) return CopyResult::changed;
  if (result == CopyResult::copied && !copy.commit()) return CopyResult::failed;
  return result;
}

// The source as the edge found it: what the next run compares against.
void record_source(const Source& source, FileStatus& status) {
  act_below(source.root, source.relative, false, [&](const platform::Folder& parent, const std::string& name) {
    return platform::size_and_time_in(parent, name, status.source_size, status.source_time);
  });
  hash_below(source.root, source.relative, status.source_hash);
}

// An output that exists but is not what this program last wrote there is
// the user's: kept unless the run is forced.
bool output_is_users(const Place& output, const FileStatus* old, JobResult& why) {
  platform::FileIdentity found;
  if (!platform::identity_in(output.folder, output.name, found) || found.type == platform::FileType::missing)
    return false;
  std::uint64_t hash = 0;
  if (old == nullptr || !old->has_output_hash) {
    why = JobResult::kept_unowned;
    return true;
  }
  if (found.type != platform::FileType::regular || !hash_below(output.folder, output.name, hash) ||
      hash != old->output_hash) {
    why = JobResult::kept_edited;
    return true;
  }
  return false;
}

// A source that is not the file the scan saw, or that changed while it was
// read: nothing made from it is kept, not even its log.
void drop_output(const TreePaths& paths, const ManifestEntry& entry, const Place& output, FileStatus& status) {
  platform::remove_tree_in(output.folder, output.name);
  remove_record_file(paths.log(entry.path));
  status.result = JobResult::changed;
  status.step = "-";
  status.message.clear();
}

int run_pipeline_job(const TreePaths& paths, const Manifest& header, const ManifestEntry& entry, const Source& source,
                     const Place& output, FileStatus& status) {
  const std::string log = paths.log(entry.path);
  const std::string capture = paths.capture(entry.index);
  platform::Folder private_root;
  const std::string in_private = log.substr(paths.private_dir().size() + 1);
  if (!platform::open_folder(paths.private_dir(), private_root) ||
      !make_folders_below(private_root, in_private.substr(0, in_private.rfind('/')), 0755)) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(log).c_str());
    return 1;
  }
  // portun is given the user's names, so that its log and findings name them.
  std::vector<std::string> args{"portun"};
  // The run made the file's own names when its rules want them; a file
  // left from a run with other rules is read and ignored by portun.
  const std::string own_names = paths.own_names(entry.index);
  if (platform::is_regular_file(own_names.c_str())) args.insert(args.end(), {"--own-names", own_names});
  args.insert(args.end(), header.portun_args.begin(), header.portun_args.end());
  args.insert(args.end(), {source.path, output.path(), log});
  platform::set_environment(EXPECTED_INPUT_VARIABLE,
                            std::to_string(source.seen.device) + ':' + std::to_string(source.seen.inode));
  status.status = platform::run_program(platform::companion_program("portun"), args, capture.c_str());
  if (platform::termination_requested() != 0) return 1;  // stopped: its mark says so next time
  std::string failed_step;
  std::string first_error;
  const bool read_log = status.status != 0 && read_log_failure(log, failed_step, first_error);
  if (!source.unchanged() || first_error.starts_with(INPUT_CHANGED_MESSAGE)) {
    drop_output(paths, entry, output, status);
  } else if (status.status == 0) {
    status.result = JobResult::converted;
    platform::set_mode_in(output.folder, output.name, platform::creation_mode(source.seen.mode));
  } else {
    status.result = JobResult::failed;
    status.step = read_log ? failed_step : "-";
    status.message = read_log && !first_error.empty() ? first_error : first_line_of(capture);
    // The tree stays complete: the source stands in for its failed output.
    switch (copy_source(source, output)) {
      case CopyResult::copied: break;
      case CopyResult::changed: drop_output(paths, entry, output, status); break;
      case CopyResult::failed:
        tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(output.path()).c_str());
        return 1;
    }
  }
  // The Win32 side of what now stands in OUTDIR: the output, or the source
  // copied in its place.
  if (status.result == JobResult::converted || status.result == JobResult::failed)
    run_compile_check(paths, entry, status);
  remove_record_file(capture);
  return 0;
}

// The job for one output, with its folder held.
int run_job_at(const TreePaths& paths, const Manifest& header, const ManifestEntry& entry, const Place& output,
               const platform::Folder& source_root, FileStatus& status) {
  const std::string status_path = paths.status(entry.index);
  FileStatus old;
  const bool has_old = read_status_file(status_path, old);
  JobResult kept = JobResult::kept_edited;
  std::string unused;
  // A job of this file that never finished may have written its output.
  const bool unfinished = read_record_file(paths.job_mark(entry.index), unused) != RecordRead::missing;
  if (!header.force && !unfinished && output_is_users(output, has_old ? &old : nullptr, kept)) {
    // Nothing is written but the status, which keeps the old record, so the
    // output stays recognised as changed until the user decides.
    status = has_old ? old : FileStatus{};
    status.result = kept;
    status.status = 0;
    status.step = "-";
    status.message.clear();
    return 0;
  }
  if (!write_record_file(paths.job_mark(entry.index), "")) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(paths.job_mark(entry.index)).c_str());
    return 1;
  }
  platform::FileIdentity found;
  // A link or folder of the user's there is replaced only when forced.
  if (platform::identity_in(output.folder, output.name, found) && found.type != platform::FileType::missing &&
      found.type != platform::FileType::regular)
    platform::remove_tree_in(output.folder, output.name);
  const std::string relative = entry.kind == EntryKind::link_copy ? entry.extra : entry.path;
  const platform::FileIdentity now = identity_below(source_root, relative);
  platform::FileIdentity seen{entry.device, entry.inode, platform::FileType::regular, now.mode};
  const Source source{source_root, relative, paths.source(relative), seen};
  if (!source.is(now)) {
    drop_output(paths, entry, output, status);
    return 0;
  }
  record_source(source, status);
  if (entry.kind == EntryKind::convert) {
    if (run_pipeline_job(paths, header, entry, source, output, status) != 0) return 1;
  } else {
    switch (copy_source(source, output)) {
      case CopyResult::copied: status.result = JobResult::copied; break;
      case CopyResult::changed: drop_output(paths, entry, output, status); break;
      case CopyResult::failed:
        tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(output.path()).c_str());
        return 1;
    }
  }
  // None when the output was dropped: the next run then makes it anew.
  status.has_output_hash = hash_below(output.folder, output.name, status.output_hash);
  return 0;
}

}  // namespace

bool read_log_failure(const std::string& log, std::string& step, std::string& first_error) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return false;
  StepTracker steps;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    steps.line(line);
  }
  step = steps.failed() ? steps.failed_program() : "-";
  first_error = steps.failed() ? steps.first_error() : steps.step_error();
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
  platform::Folder source_root;
  platform::Folder output_root;
  if (!platform::open_folder(header.source_dir, source_root)) {
    tree_message(stderr, TreeMessage::CANNOT_READ, printable_name(header.source_dir).c_str());
    return 1;
  }
  FileStatus status;
  int result = 1;
  // The output's folders are walked from OUTDIR one name at a time: where a
  // link stands on the way, nothing is written through it.
  if (!platform::open_folder(header.output_dir, output_root) ||
      !act_below(output_root, entry.path, true, [&](const platform::Folder& folder, const std::string& name) {
        result = run_job_at(paths, header, entry, Place{folder, name}, source_root, status);
        return true;
      })) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(paths.output(entry.path)).c_str());
    return 1;
  }
  if (result != 0) return result;
  if (!write_status_file(status_path, status)) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, printable_name(status_path).c_str());
    return 1;
  }
  remove_record_file(paths.job_mark(index));
  return 0;
}
