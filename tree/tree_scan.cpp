#include "tree_scan.h"

#include <algorithm>
#include <system_error>

#include "glob.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

std::string file_name_of(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

bool escapes(const fs::path& path) { return path.empty() || *path.begin() == ".."; }

// A file that cannot be read is found here, so that its job is not run to
// fail at copying it; the reason is the system's. Opened without waiting
// and nothing read: a limit of 0 stops at the size.
bool readable(const fs::path& file, std::string& why) {
  std::string none;
  const platform::ReadStatus status = platform::read_regular_file(file.string(), 0, none);
  if (status == platform::ReadStatus::ok || status == platform::ReadStatus::too_large) return true;
  why = platform::error_text(platform::last_error());
  return false;
}

bool walk(const fs::path& root, const std::string& prefix, const std::vector<std::string>& includes,
          const std::vector<std::string>& excludes, ScannedTree& tree, std::string& failed) {
  std::error_code error;
  const fs::path folder = prefix.empty() ? root : root / fs::path(prefix);
  std::vector<std::pair<std::string, fs::file_type>> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    const fs::file_status status = it->symlink_status(type_error);
    names.emplace_back(it->path().filename().string(), type_error ? fs::file_type::unknown : status.type());
  }
  if (error) {
    if (prefix.empty()) {
      failed = folder.string();
      return false;
    }
    tree.not_done.push_back({prefix + '/', NotDoneReason::unreadable, error.message()});
    return true;
  }
  std::sort(names.begin(), names.end());
  for (const auto& [name, type] : names) {
    const std::string relative = prefix.empty() ? name : prefix + '/' + name;
    const fs::path full = root / fs::path(relative);
    // Beyond the system's length no call reaches it, so its kind is unknown.
    if (full.native().size() > platform::LONGEST_PATH) {
      tree.not_done.push_back({relative, NotDoneReason::too_long, {}});
      continue;
    }
    std::string why;
    switch (type) {
      case fs::file_type::directory:
        tree.folders.push_back(relative);
        if (!walk(root, relative, includes, excludes, tree, failed)) return false;
        break;
      case fs::file_type::regular:
        if (!readable(full, why)) {
          tree.not_done.push_back({relative, NotDoneReason::unreadable, why});
          break;
        }
        tree.files.push_back({0, is_selected(relative, includes, excludes) ? EntryKind::convert : EntryKind::copy,
                              relative, {}});
        break;
      case fs::file_type::symlink: {
        const fs::path target = fs::read_symlink(root / fs::path(relative), error);
        if (error) {
          failed = (root / fs::path(relative)).string();
          return false;
        }
        tree.files.push_back({0, EntryKind::link, relative, recreated_link_target(root, relative, target)});
        break;
      }
      default:
        tree.special.push_back(relative);
    }
  }
  return true;
}

}  // namespace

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
    if (escapes(normal.lexically_relative(root))) return target.string();
    return normal.lexically_relative(root / parent).string();
  }
  if (escapes((parent / target).lexically_normal())) return (root / parent / target).lexically_normal().string();
  return target.string();
}

bool scan_tree(const fs::path& root, const std::vector<std::string>& includes, const std::vector<std::string>& excludes,
               ScannedTree& tree, std::string& failed) {
  if (!walk(root, "", includes, excludes, tree, failed)) return false;
  std::sort(tree.files.begin(), tree.files.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
  std::sort(tree.not_done.begin(), tree.not_done.end(),
            [](const NotDone& a, const NotDone& b) { return a.path < b.path; });
  return true;
}
