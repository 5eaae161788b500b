#include "tree_links.h"

#include <filesystem>

#include "file_io.h"
#include "platform.h"

namespace fs = std::filesystem;

bool is_own_link(const platform::Folder& root, const std::string& relative, const std::string& target) {
  std::string found;
  return act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    platform::FileIdentity identity;
    return platform::identity_in(parent, name, identity) && identity.type == platform::FileType::link &&
           platform::read_link_in(parent, name, found) && fs::path(found) == fs::path(target);
  });
}

namespace {

// Turns the entry into a copy of its target, when that is a regular file
// inside SRCDIR named by a relative link and reached without following
// another: the file its job then copies, and no other.
bool become_copy(const TreePaths& paths, ManifestEntry& entry) {
  const fs::path target = (fs::path(entry.path).parent_path() / fs::path(entry.extra)).lexically_normal();
  if (fs::path(entry.extra).is_absolute() || target.empty() || *target.begin() == "..") return false;
  platform::Folder source_root;
  if (!platform::open_folder(paths.source_dir, source_root)) return false;
  const platform::FileIdentity found = identity_below(source_root, target.generic_string());
  if (found.type != platform::FileType::regular) return false;
  entry.kind = EntryKind::link_copy;
  entry.extra = target.generic_string();
  entry.device = found.device;
  entry.inode = found.inode;
  return true;
}

// Whether a link to a folder is wanted (Windows makes the two kinds
// differently): what the link in SRCDIR leads to, as the system resolves it.
bool leads_to_folder(const TreePaths& paths, const std::string& relative) {
  return platform::path_kind(paths.source(relative).c_str()) == platform::PathKind::directory;
}

}  // namespace

LinkOutcome place_link(const TreePaths& paths, ManifestEntry& entry, const ManifestEntry* old, bool force,
                       LinkMaker make) {
  // A copy made in place of this link before stays a copy: its edge guards
  // it against being overwritten like any other output.
  if (old != nullptr && old->kind == EntryKind::link_copy && become_copy(paths, entry)) return LinkOutcome::copied;
  platform::Folder root;
  if (!platform::open_folder(paths.output_dir, root)) return LinkOutcome::not_made;
  if (is_own_link(root, entry.path, entry.extra)) return LinkOutcome::made;
  if (identity_below(root, entry.path).type != platform::FileType::missing) {
    const bool ours = old != nullptr && old->kind == EntryKind::link && is_own_link(root, entry.path, old->extra);
    if (!ours && !force) return LinkOutcome::kept;
    if (!remove_below(root, entry.path)) return LinkOutcome::not_made;
  }
  const bool to_directory = leads_to_folder(paths, entry.path);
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
