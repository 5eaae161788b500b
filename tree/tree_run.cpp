#include "tree_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "content_hash.h"
#include "file_io.h"
#include "manifest.h"
#include "ninja_file.h"
#include "platform.h"
#include "status_file.h"
#include "tree_checks.h"
#include "tree_links.h"
#include "tree_messages.h"
#include "tree_paths.h"
#include "tree_scan.h"

namespace fs = std::filesystem;

namespace {

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_UNUSABLE = 2;
constexpr int STATUS_REFUSED = 3;

bool has_separator(const std::string& name) {
  return name.find('/') != std::string::npos || name.find(platform::DIRECTORY_SEPARATOR) != std::string::npos;
}

std::string absolute(const std::string& name) {
  std::error_code error;
  const fs::path path = fs::absolute(name, error);
  return error ? name : path.lexically_normal().string();
}

// Comment and history files must be regular files: their contents go into
// the stamp, and a pipe read once per file would give each a different text.
bool make_names_absolute(TreeOptions& o) {
  for (auto [option, name] : {std::pair{"-c", &o.commentfile}, std::pair{"-h", &o.histfile}}) {
    if (name->empty()) continue;
    *name = absolute(*name);
    std::error_code error;
    if (!fs::is_regular_file(*name, error)) {
      tree_message(stderr, TreeMessage::NOT_REGULAR_FILE, option, name->c_str());
      return false;
    }
  }
  // A bare command name is looked for along PATH by step 1; a name with a
  // folder is a file, taken from the current directory.
  if (!o.nkfabspath.empty() && has_separator(o.nkfabspath)) o.nkfabspath = absolute(o.nkfabspath);
  return true;
}

// The two folders, real and absolute, or a status for the refusal.
int check_folders(const TreeOptions& o, std::string& source, std::string& output) {
  std::error_code error;
  const fs::file_status source_status = fs::status(o.source_dir, error);
  if (!fs::exists(source_status)) {
    tree_message(stderr, TreeMessage::SOURCE_MISSING, o.source_dir.c_str());
    return STATUS_UNUSABLE;
  }
  if (!fs::is_directory(source_status)) {
    tree_message(stderr, TreeMessage::SOURCE_NOT_FOLDER, o.source_dir.c_str());
    return STATUS_UNUSABLE;
  }
  const fs::file_status output_status = fs::status(o.output_dir, error);
  if (fs::exists(output_status) && !fs::is_directory(output_status)) {
    tree_message(stderr, TreeMessage::OUTPUT_IS_FILE, o.output_dir.c_str());
    return STATUS_UNUSABLE;
  }
  const fs::path real_source = fs::canonical(o.source_dir, error);
  const fs::path real_output = fs::weakly_canonical(fs::absolute(o.output_dir, error), error);
  if (error) {
    tree_message(stderr, TreeMessage::CANNOT_READ, o.output_dir.c_str());
    return STATUS_UNUSABLE;
  }
  source = real_source.string();
  output = real_output.string();
  if (is_within(real_source, real_output) && is_within(real_output, real_source)) {
    tree_message(stderr, TreeMessage::SAME_FOLDER, source.c_str());
    return STATUS_UNUSABLE;
  }
  if (is_within(real_output, real_source)) {
    tree_message(stderr, TreeMessage::OUTPUT_IN_SOURCE, output.c_str(), source.c_str());
    return STATUS_UNUSABLE;
  }
  if (is_within(real_source, real_output)) {
    tree_message(stderr, TreeMessage::SOURCE_IN_OUTPUT, source.c_str(), output.c_str());
    return STATUS_UNUSABLE;
  }
  return 0;
}

std::string hash_line(const char* key, const std::string& file) {
  std::uint64_t hash = 0;
  std::string line = key;
  line += ' ';
  line += hash_file(file, hash) ? hash_text(hash) : std::string("-");
  line += '\n';
  return line;
}

// What every converted file depends on beyond its source: the options, the
// contents of the files they name, and every program and library installed
// beside this one (portun, the converter, the tables, the scripts).
std::string stamp_text(const TreeOptions& o, const std::vector<std::string>& portun_args) {
  std::string text = "portun-tree stamp 1\n";
  for (const std::string& arg : portun_args) text += "option " + std::to_string(arg.size()) + ':' + arg + '\n';
  if (!o.commentfile.empty()) text += hash_line("comment", o.commentfile);
  if (!o.histfile.empty()) text += hash_line("history", o.histfile);
  if (!o.nkfabspath.empty()) {
    const std::string command =
        has_separator(o.nkfabspath) ? o.nkfabspath : platform::find_program_on_path(o.nkfabspath.c_str());
    if (!command.empty()) text += hash_line("code-command", command);
  }
  std::error_code error;
  std::vector<fs::path> installed;
  const fs::path own_dir = fs::path(platform::own_program_path()).parent_path();
  for (fs::directory_iterator it(own_dir, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) installed.push_back(it->path());
  std::sort(installed.begin(), installed.end());
  for (const fs::path& file : installed)
    text += hash_line(("installed " + file.filename().string()).c_str(), file.string());
  return text;
}

struct Listing {
  std::vector<std::pair<TreeMessage, std::string>> kept;
  unsigned links = 0;
};

// An output of a removed source goes with its log and status, unless it was
// changed since it was written. Returns true when it was removed.
bool remove_outputs(const TreePaths& paths, const platform::Folder& out, const ManifestEntry& old, bool force,
                    Listing& listing) {
  std::error_code error;
  const std::string output = paths.output(old.path);
  if (old.kind == EntryKind::link) {
    if (is_own_link(output, old.extra)) remove_below(out, old.path);
    return true;
  }
  FileStatus status;
  const bool recorded = read_status_file(paths.status(old.index), status) && status.has_output_hash;
  const fs::file_status found = fs::symlink_status(output, error);
  if (fs::exists(found)) {
    std::uint64_t hash = 0;
    const bool unchanged = recorded && fs::is_regular_file(found) && hash_file(output, hash) && hash == status.output_hash;
    if (!unchanged && !force) {
      listing.kept.emplace_back(TreeMessage::KEPT_REMOVED, old.path);
      remove_record_file(paths.log(old.path));
      return false;
    }
    remove_below(out, old.path);
  }
  remove_record_file(paths.log(old.path));
  remove_record_file(paths.status(old.index));
  remove_record_file(paths.capture(old.index));
  return true;
}

// A source whose bytes changed while its time did not move forward would be
// passed over by Ninja: its status file is made older than it instead.
void mark_changed_sources(const TreePaths& paths, const Manifest& manifest) {
  for (const ManifestEntry& entry : manifest.entries) {
    if (entry.kind != EntryKind::convert && entry.kind != EntryKind::copy && entry.kind != EntryKind::link_copy)
      continue;
    FileStatus status;
    const std::string status_path = paths.status(entry.index);
    if (!read_status_file(status_path, status) || status.result == JobResult::kept_edited ||
        status.result == JobResult::kept_unowned)
      continue;
    const std::string source = paths.source_of(entry);
    std::error_code error;
    const auto size = fs::file_size(source, error);
    if (error) continue;
    const auto time = fs::last_write_time(source, error);
    if (error || (size == status.source_size && time_number(time) == status.source_time)) continue;
    std::uint64_t hash = 0;
    if (size == status.source_size && hash_file(source, hash) && hash == status.source_hash) continue;
    fs::last_write_time(status_path, time - std::chrono::seconds(1), error);
  }
}

// Indices stay with their files from run to run, so that an edge's command
// changes only when its file's does; new files take the lowest free ones.
void assign_indices(std::vector<ManifestEntry>& entries, const std::map<std::string, const ManifestEntry*>& old,
                    std::set<unsigned long>& used) {
  for (ManifestEntry& entry : entries) {
    const auto it = old.find(entry.path);
    if (it != old.end()) {
      entry.index = it->second->index;
      used.insert(entry.index);
    }
  }
  unsigned long next = 0;
  for (ManifestEntry& entry : entries) {
    if (old.count(entry.path) != 0) continue;
    while (used.count(next) != 0) ++next;
    entry.index = next;
    used.insert(next);
  }
}

int summarise(const TreePaths& paths, const Manifest& manifest, Listing& listing, int ninja_status) {
  unsigned converted = 0;
  unsigned failed = 0;
  unsigned copied = 0;
  std::vector<std::pair<std::string, FileStatus>> failures;
  for (const ManifestEntry& entry : manifest.entries) {
    if (entry.kind == EntryKind::link || entry.kind == EntryKind::gone) continue;
    FileStatus status;
    if (!read_status_file(paths.status(entry.index), status)) {
      status.result = JobResult::failed;
      status.status = -1;
      status.message = "no status: its edge did not finish";
    }
    switch (status.result) {
      case JobResult::converted: ++converted; break;
      case JobResult::copied: ++copied; break;
      case JobResult::failed:
        ++failed;
        failures.emplace_back(entry.path, status);
        break;
      case JobResult::kept_edited: listing.kept.emplace_back(TreeMessage::KEPT_EDITED, entry.path); break;
      case JobResult::kept_unowned: listing.kept.emplace_back(TreeMessage::KEPT_UNOWNED, entry.path); break;
    }
  }
  std::fflush(stderr);
  if (!failures.empty()) {
    tree_message(stdout, TreeMessage::FAILED_HEADING);
    for (const auto& [path, s] : failures)
      tree_message(stdout, TreeMessage::FAILED_FILE, path.c_str(), s.step.c_str(), s.status, s.message.c_str());
  }
  if (!listing.kept.empty()) {
    std::sort(listing.kept.begin(), listing.kept.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    tree_message(stdout, TreeMessage::KEPT_HEADING);
    for (const auto& [message, path] : listing.kept) tree_message(stdout, message, path.c_str());
  }
  tree_message(stdout, TreeMessage::SUMMARY, converted, failed, copied, listing.links);
  if (ninja_status != 0) tree_message(stderr, TreeMessage::NINJA_FAILED, ninja_status);
  return failures.empty() && listing.kept.empty() && ninja_status == 0 ? 0 : STATUS_FAILED;
}

}  // namespace

int run_tree(TreeOptions o) {
  if (!make_names_absolute(o)) return STATUS_REFUSED;
  std::string source_dir;
  std::string output_dir;
  if (const int status = check_folders(o, source_dir, output_dir); status != 0) return status;
  const TreePaths paths{source_dir, output_dir};

  ScannedTree tree;
  std::string unreadable;
  if (!scan_tree(source_dir, o.includes, o.excludes, tree, unreadable)) {
    tree_message(stderr, TreeMessage::CANNOT_READ, unreadable.c_str());
    return STATUS_UNUSABLE;
  }
  if (std::binary_search(tree.folders.begin(), tree.folders.end(), std::string(PRIVATE_FOLDER)) ||
      std::any_of(tree.files.begin(), tree.files.end(), [](const ManifestEntry& e) { return e.path == PRIVATE_FOLDER; })) {
    tree_message(stderr, TreeMessage::PRIVATE_IN_SOURCE, PRIVATE_FOLDER);
    return STATUS_UNUSABLE;
  }
  if (!check_tree_names(tree, source_dir, output_dir)) return STATUS_UNUSABLE;
  for (const std::string& special : tree.special) tree_message(stderr, TreeMessage::SPECIAL_FILE, special.c_str());
  const std::string ninja = platform::find_program_on_path((std::string("ninja") + platform::PROGRAM_SUFFIX).c_str());
  if (ninja.empty()) {
    tree_message(stderr, TreeMessage::NO_NINJA, platform::NINJA_MISSING_HINT);
    return STATUS_UNUSABLE;
  }

  Manifest old;
  if (!output_folders_safe(paths) || !read_old_records(paths, old)) return STATUS_UNUSABLE;

  // Everything is checked: from here on the run writes, below OUTDIR held
  // open and never through a link.
  std::error_code error;
  platform::Folder out;
  if (!make_output_root(output_dir, out) || !make_folders_below(out, std::string(PRIVATE_FOLDER) + "/status", 0755)) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, output_dir.c_str());
    return STATUS_UNUSABLE;
  }
  if (!output_folders_safe(paths)) return STATUS_UNUSABLE;
  std::map<std::string, const ManifestEntry*> old_by_path;
  for (const ManifestEntry& entry : old.entries) old_by_path[entry.path] = &entry;

  Manifest manifest{source_dir, output_dir, o.force, portun_arguments(o), std::move(tree.files)};
  Listing listing;
  std::set<unsigned long> used;
  {
    std::set<std::string> present;
    for (const ManifestEntry& entry : manifest.entries) present.insert(entry.path);
    for (const ManifestEntry& entry : old.entries) {
      if (present.count(entry.path) != 0 || remove_outputs(paths, out, entry, o.force, listing)) continue;
      ManifestEntry kept = entry;
      kept.kind = EntryKind::gone;
      manifest.entries.push_back(kept);
      used.insert(kept.index);
    }
  }
  {
    std::vector<ManifestEntry> gone;
    std::vector<ManifestEntry> live;
    for (ManifestEntry& entry : manifest.entries) (entry.kind == EntryKind::gone ? gone : live).push_back(entry);
    assign_indices(live, old_by_path, used);
    for (const ManifestEntry& entry : live)
      if (old_by_path.count(entry.path) == 0) fs::remove(paths.status(entry.index), error);
    manifest.entries = std::move(live);
    manifest.entries.insert(manifest.entries.end(), gone.begin(), gone.end());
  }
  for (const std::string& folder : tree.folders) {
    if (!make_folders_below(out, folder)) {
      tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.output(folder).c_str());
      return STATUS_UNUSABLE;
    }
  }
  for (ManifestEntry& entry : manifest.entries) {
    if (entry.kind != EntryKind::link) continue;
    const auto it = old_by_path.find(entry.path);
    const std::string target = entry.extra;
    switch (place_link(paths, entry, it == old_by_path.end() ? nullptr : it->second, o.force)) {
      case LinkOutcome::made: ++listing.links; break;
      case LinkOutcome::kept: listing.kept.emplace_back(TreeMessage::KEPT_UNOWNED, entry.path); break;
      case LinkOutcome::copied: tree_message(stderr, TreeMessage::LINK_COPIED, entry.path.c_str()); break;
      case LinkOutcome::not_made:
        tree_message(stderr, TreeMessage::LINK_NOT_MADE, entry.path.c_str(), target.c_str());
        break;
    }
  }
  std::sort(manifest.entries.begin(), manifest.entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  mark_changed_sources(paths, manifest);

  const std::string program = platform::own_program_path();
  if (!write_file_if_changed(paths.stamp(), stamp_text(o, manifest.portun_args)) ||
      !write_file_if_changed(paths.manifest(), format_manifest(manifest)) ||
      !write_file_if_changed(paths.ninja_file(), format_ninja_file(manifest, paths, program))) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.private_dir().c_str());
    return STATUS_UNUSABLE;
  }
  const unsigned jobs = o.jobs != 0 ? o.jobs : platform::processor_count();
  const int ninja_status =
      platform::run_program(ninja, {"ninja", "-C", paths.private_dir(), "-j", std::to_string(jobs), "-k", "0"});
  return summarise(paths, manifest, listing, ninja_status);
}
