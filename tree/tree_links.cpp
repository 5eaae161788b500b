#include "tree_links.h"

#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "platform.h"

namespace fs = std::filesystem;

bool is_own_link(const std::string& path, const std::string& target) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
  const fs::path found = fs::read_symlink(path, error);
  return !error && found == fs::path(target);
}

namespace {

// Turns the entry into a copy of its target, when that is a regular file
// inside SRCDIR named by a relative link.
bool become_copy(const TreePaths& paths, ManifestEntry& entry) {
  const fs::path target = (fs::path(entry.path).parent_path() / fs::path(entry.extra)).lexically_normal();
  std::error_code error;
  if (fs::path(entry.extra).is_absolute() || target.empty() || *target.begin() == ".." ||
      !fs::is_regular_file(paths.source(target.generic_string()), error))
    return false;
  entry.kind = EntryKind::link_copy;
  entry.extra = target.generic_string();
  return true;
}

}  // namespace

LinkOutcome place_link(const TreePaths& paths, ManifestEntry& entry, const ManifestEntry* old, bool force,
                       LinkMaker make) {
  const std::string output = paths.output(entry.path);
  // A copy made in place of this link before stays a copy: its edge guards
  // it against being overwritten like any other output.
  if (old != nullptr && old->kind == EntryKind::link_copy && become_copy(paths, entry)) return LinkOutcome::copied;
  if (is_own_link(output, entry.extra)) return LinkOutcome::made;
  std::error_code error;
  platform::Folder root;
  if (!platform::open_folder(paths.output_dir, root)) return LinkOutcome::not_made;
  if (fs::exists(fs::symlink_status(output, error))) {
    const bool ours = old != nullptr && old->kind == EntryKind::link && is_own_link(output, old->extra);
    if (!ours && !force) return LinkOutcome::kept;
    if (!remove_below(root, entry.path)) return LinkOutcome::not_made;
  }
  const bool to_directory = fs::is_directory(paths.source(entry.path), error);
  // Made only where the folders on the way are folders, not links: the
  // link must land in OUTDIR, not in whatever a link there names.
  platform::LinkResult made = platform::LinkResult::failed;
  act_below(root, entry.path, false, [&](const platform::Folder& parent, const std::string& name) {
    made = make(entry.extra, parent.path() + '/' + name, to_directory);
    return true;
  });
  switch (made) {
    case platform::LinkResult::made:
      return LinkOutcome::made;
    case platform::LinkResult::not_permitted:
      return become_copy(paths, entry) ? LinkOutcome::copied : LinkOutcome::not_made;
    case platform::LinkResult::failed:
      break;
  }
  return LinkOutcome::not_made;
}
