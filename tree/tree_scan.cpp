/*
 * Walks a folder tree from its root and sorts what it finds into the lists of a ScannedTree:
 * folders, files to convert or copy, links, special files and entries that could not be handled.
 * scan_tree opens the root and hands it to walk, which calls itself for each subfolder and appends
 * to the one shared tree. is_selected decides between converting and copying, and
 * recreated_link_target works out the text a link gets. Most trouble is recorded in not_done and
 * the scan goes on; an unusable root or an unreadable link ends it, with the path in `failed`.
 */
#include "tree_scan.h"

#include <algorithm>
#include <cstdio>

#include "glob.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

std::string file_name_of(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Expects a normalised path, where any ".." that climbs out stands first. An empty path counts as
// escaping because lexically_relative returns one when it can form no relative path.
bool escapes(const fs::path& path) { return path.empty() || *path.begin() == ".."; }

// A file that cannot be read is found here, so that its job is not run to
// fail at copying it; the reason is the system's.
bool readable(const platform::Folder& folder, const std::string& name, std::string& why) {
  std::FILE* stream = platform::open_file_in(folder, name);
  if (stream == nullptr) {
    why = platform::error_text(platform::last_error());
    return false;
  }
  std::fclose(stream);
  return true;
}

// Call this straight after the failing call, since a later system call may replace the last error.
std::string system_reason() { return platform::error_text(platform::last_error()); }

// Walks the held folder at `prefix` (empty: the root) one name at a time:
// a folder is entered through its parent, so no link is ever followed.
bool walk(const platform::Folder& here, const fs::path& root, const std::string& prefix,
          const std::vector<std::string>& includes, const std::vector<std::string>& excludes, ScannedTree& tree,
          std::string& failed) {
  std::vector<std::string> names;
  if (!platform::list_folder_in(here, names)) {
    // Only the root's failure is fatal; a subfolder that cannot be listed is noted, with a
    // trailing slash to mark it as a folder, and its siblings are still walked.
    if (prefix.empty()) {
      failed = root.string();
      return false;
    }
    tree.not_done.push_back({prefix + '/', NotDoneReason::unreadable, system_reason()});
    return true;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string relative = prefix.empty() ? name : prefix + '/' + name;
    const fs::path full = root / fs::path(relative);
    // Beyond the system's length no call on its path name reaches it, and
    // portun takes path names.
    if (full.native().size() > platform::LONGEST_PATH) {
      tree.not_done.push_back({relative, NotDoneReason::too_long, {}});
      continue;
    }
    platform::FileIdentity found;
    if (!platform::identity_in(here, name, found)) {
      tree.not_done.push_back({relative, NotDoneReason::unreadable, system_reason()});
      continue;
    }
    std::string why;
    switch (found.type) {
      case platform::FileType::folder: {
        // Recorded before it is opened, so a folder that cannot be entered is in both folders and
        // not_done, and a parent always precedes its subfolders.
        tree.folders.push_back(relative);
        platform::Folder inner;
        if (!platform::open_subfolder(here, name, inner)) {
          tree.not_done.push_back({relative + '/', NotDoneReason::unreadable, system_reason()});
          break;
        }
        if (!walk(inner, root, relative, includes, excludes, tree, failed)) return false;
        break;
      }
      case platform::FileType::regular:
        if (!readable(here, name, why)) {
          tree.not_done.push_back({relative, NotDoneReason::unreadable, why});
          break;
        }
        tree.files.push_back({0, is_selected(relative, includes, excludes) ? EntryKind::convert : EntryKind::copy,
                              relative, {}, found.device, found.inode});
        break;
      case platform::FileType::link: {
        std::string target;
        if (!platform::read_link_in(here, name, target)) {
          // Unlike an unreadable file, this stops the whole scan, and the false passes up through
          // every level of walk.
          failed = full.string();
          return false;
        }
        tree.files.push_back({0, EntryKind::link, relative, recreated_link_target(root, relative, fs::path(target))});
        break;
      }
      case platform::FileType::missing:  // gone since it was listed
        break;
      case platform::FileType::other:
        tree.special.push_back(relative);
    }
  }
  return true;
}

}  // namespace

// An include glob without a slash is tried on the file name alone, so for "src/a.c" it sees "a.c";
// exclude globs always get the whole relative path. With no includes nothing is selected, and
// regular files are copied.
bool is_selected(const std::string& relative, const std::vector<std::string>& includes,
                 const std::vector<std::string>& excludes) {
  const std::string name = file_name_of(relative);
  const bool included = std::any_of(includes.begin(), includes.end(), [&](const std::string& glob) {
    return glob_match(glob, glob.find('/') == std::string::npos ? name : relative);
  });
  return included && std::none_of(excludes.begin(), excludes.end(),
                                  [&](const std::string& glob) { return glob_match(glob, relative); });
}

std::string recreated_link_target(const fs::path& root, const std::string& relative, const fs::path& target) {
  const fs::path parent = fs::path(relative).parent_path();
  if (target.is_absolute()) {
    const fs::path normal = target.lexically_normal();
    // An absolute target outside the root is kept as it is.
    if (escapes(normal.lexically_relative(root))) return target.string();
    // With root "/r", link "a/l" and target "/r/b/c", this gives "../b/c", so the link stays
    // inside a recreated tree.
    return normal.lexically_relative(root / parent).string();
  }
  // A relative target that leaves the root is made to start from it: under "/r", link "a/l" to
  // "../../x" becomes "/x".
  if (escapes((parent / target).lexically_normal())) return (root / parent / target).lexically_normal().string();
  return target.string();
}

bool scan_tree(const fs::path& root, const std::vector<std::string>& includes, const std::vector<std::string>& excludes,
               ScannedTree& tree, std::string& failed) {
  platform::Folder top;
  if (!platform::open_folder(root.string(), top)) {
    failed = root.string();
    return false;
  }
  if (!walk(top, root, "", includes, excludes, tree, failed)) return false;
  // The walk's order is not path order: it yields "a/x" before "a.txt", yet '.' sorts before '/'.
  std::sort(tree.files.begin(), tree.files.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  std::sort(tree.not_done.begin(), tree.not_done.end(),
            [](const NotDone& a, const NotDone& b) { return a.path < b.path; });
  return true;
}
