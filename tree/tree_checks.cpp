/*
 * Checks a tree before a run: how two paths nest, whether its names can be written, whether the
 * records of the run before are sound, and whether the output folders pass the platform's check.
 * The three larger checks print their reason on standard error and return false to refuse.
 * check_tree_names goes through the whole tree and reports each problem it meets, while
 * read_old_records and output_folders_safe stop at the first one.
 */
#include "tree_checks.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "messages.h"
#include "platform.h"
#include "printable_name.h"
#include "status_file.h"
#include "tree_messages.h"
#include "tree_names.h"
#include "tree_paths.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

bool same_component(const std::string& a, const std::string& b) {
  if (!platform::NAMES_IGNORE_CASE) return a == b;
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values, and char may be signed, hence the casts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Whole components are compared, so "/src/lib" is within "/src" but "/srcfoo" is not. The
// comparison is of the text alone: links and ".." are not resolved, so callers should pass paths
// already brought to one form.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last component of a trailing separator
    if (i == inner.end() || !same_component(i->string(), o->string())) return false;
  }
  return true;
}

bool check_tree_names(const ScannedTree& tree, const std::string& source_dir, const std::string& output_dir) {
  // Two verdicts are kept: `writable` refuses on every platform, `windows_ok` only where the
  // platform itself refuses such names.
  bool writable = true;
  std::vector<std::string> all;
  for (const std::string& name : {source_dir, output_dir}) {
    if (!ninja_can_write(name)) {
      tree_message(stderr, TreeMessage::NAME_NOT_WRITABLE, printable_name(name).c_str());
      writable = false;
    }
  }
  // Folders, files and special files share one list, because a folder and a file can clash by case
  // as well as two files can.
  for (const std::string& folder : tree.folders) all.push_back(folder);
  for (const ManifestEntry& file : tree.files) all.push_back(file.path);
  for (const std::string& special : tree.special) all.push_back(special);
  const char* how = platform::REFUSES_WINDOWS_NAMES ? "refused" : "warning";
  bool windows_ok = true;
  const TreePaths paths{source_dir, output_dir};
  for (const std::string& name : all) {
    if (!ninja_can_write(name)) {
      tree_message(stderr, TreeMessage::NAME_NOT_WRITABLE, printable_name(name).c_str());
      writable = false;
      // A name already refused is not also tested for reserved components, so it gets a single
      // message from this loop.
      continue;
    }
    if (has_reserved_component(name)) {
      tree_message(stderr, TreeMessage::RESERVED_NAME, how, printable_name(name).c_str());
      windows_ok = false;
    }
  }
  for (const ManifestEntry& file : tree.files) {
    // The log's path is the longest one written for a converted file.
    const std::string longest = file.kind == EntryKind::convert ? paths.log(file.path) : paths.output(file.path);
    if (longest.size() > WINDOWS_PATH_LIMIT) {
      tree_message(stderr, TreeMessage::PATH_TOO_LONG, how, static_cast<unsigned>(WINDOWS_PATH_LIMIT),
                   printable_name(longest).c_str());
      windows_ok = false;
    }
  }
  const std::vector<std::string> clashes = case_clashes(all);
  // `clashes` is read as pairs, two neighbouring entries naming the two paths that differ only in
  // case; hence the step of 2.
  for (std::size_t i = 0; i + 1 < clashes.size(); i += 2) {
    tree_message(stderr, TreeMessage::CASE_CLASH, how, printable_name(clashes[i]).c_str(),
                 printable_name(clashes[i + 1]).c_str());
    windows_ok = false;
  }
  return writable && (windows_ok || !platform::REFUSES_WINDOWS_NAMES);
}

bool read_old_records(const TreePaths& paths, Manifest& old) {
  std::string damaged;
  switch (read_manifest_file(paths.manifest(), old)) {
    case RecordRead::ok:
      for (const ManifestEntry& entry : old.entries) {
        FileStatus status;
        // Only a damaged status counts. A missing one passes, and links are skipped without
        // looking for a status.
        if (entry.kind != EntryKind::link && read_status_record(paths.status(entry.index), status) == RecordRead::damaged) {
          damaged = paths.status(entry.index);
          break;
        }
      }
      break;
    // No manifest means no run before, so whatever `old` held is dropped and the caller sees an
    // empty one.
    case RecordRead::missing: old = Manifest{}; break;
    case RecordRead::damaged: damaged = paths.manifest(); break;
  }
  if (damaged.empty()) return true;
  tree_message(stderr, TreeMessage::DAMAGED_RECORD, printable_name(damaged).c_str(),
               printable_name(paths.private_dir()).c_str());
  return false;
}

bool output_folders_safe(const TreePaths& paths) {
  // The nearest folder that exists of OUTDIR and those above it.
  const auto stands = [](const std::string& path) {
    platform::FileIdentity found;
    // A failed lookup counts as standing, so a folder that cannot be examined still goes to the
    // check instead of being passed over.
    return !platform::identity_at(path, found) || found.type != platform::FileType::missing;
  };
  fs::path output(paths.output_dir);
  while (!stands(output.string()) && output.has_relative_path()) output = output.parent_path();
  // With OUTDIR "/srv/new/out" and only "/srv" in existence, the climb ends at "/srv", and that is
  // the folder checked.
  std::vector<std::string> folders{output.string()};
  // Checked separately, as an accepted OUTDIR says nothing about the permissions of a folder
  // inside it.
  if (stands(paths.private_dir())) folders.push_back(paths.private_dir());
  for (const std::string& folder : folders) {
    const platform::FolderCheck check = platform::check_folder_safe(folder);
    if (!check.safe) {
      tree_message(stderr, TreeMessage::UNSAFE_FOLDER, printable_name(folder).c_str());
      report_folder_reason(check);
      return false;
    }
  }
  return true;
}
