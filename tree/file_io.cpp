/*
 * Reads and replaces whole record files, and acts on names below a held folder handle. Record
 * reads and removals split a path into folder and last name, open the folder, then work on the
 * name inside it. The calls that take a root and a relative path share one recursive walk, which
 * opens each folder from the one before and hands the last folder and name to a callback. The
 * callback's result becomes the walk's result.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "content_hash.h"

namespace {

// A record larger than this was not written by this program: a manifest
// takes about a hundred bytes a file.
constexpr std::size_t RECORD_LIMIT = std::size_t{1} << 30;

// Gives "a/b" and "c" for "a/b/c", and "." and "c" for a bare "c". The root keeps its slash, so
// "/c" gives "/" and not an empty folder. An empty path, or one ending in a separator, has no last
// name and fails.
bool split_path(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.find_last_of(platform::DIRECTORY_SEPARATOR == '/' ? "/" : "/\\");
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
    return !path.empty();
  }
  if (slash + 1 == path.size()) return false;
  folder.assign(path, 0, slash == 0 ? 1 : slash);
  name.assign(path, slash + 1);
  return true;
}

}  // namespace

RecordRead read_record_file(const std::string& path, std::string& text) {
  std::string folder_path;
  std::string name;
  platform::Folder folder;
  platform::FileIdentity identity;
  if (!split_path(path, folder_path, name)) return RecordRead::damaged;
  // Only a folder that does not exist makes the record missing; another failure to open it, such
  // as denied access, makes it damaged.
  if (!platform::open_folder(folder_path, folder))
    return platform::last_error().runtime == ENOENT ? RecordRead::missing : RecordRead::damaged;
  if (!platform::identity_in(folder, name, identity)) return RecordRead::damaged;
  if (identity.type == platform::FileType::missing) return RecordRead::missing;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_file_in(folder, name), std::fclose);
  if (!file) return RecordRead::damaged;
  text.clear();
  char buffer[1 << 14];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    // Checked after each block, so that a file growing while it is read cannot fill memory. The
    // text then holds only a part, and means something only with ok.
    if (text.size() > RECORD_LIMIT) return RecordRead::damaged;
    if (got < sizeof buffer) break;
  }
  return std::ferror(file.get()) == 0 ? RecordRead::ok : RecordRead::damaged;
}

bool write_record_file(const std::string& path, const std::string& text) {
  return platform::write_file_atomically(path, text, platform::creation_mode(0666));
}

bool write_file_if_changed(const std::string& path, const std::string& text) {
  std::string old;
  if (read_record_file(path, old) == RecordRead::ok && old == text) return true;
  return write_record_file(path, text);
}

namespace {

// Handles one name per call: for "a/b/c" it opens a (start 0), then b (start 2), then finds no
// further slash and calls act with b and "c". Each opened folder stays held in its own frame until
// act returns.
bool walk_below(const platform::Folder& here, const std::string& relative, std::size_t start, bool make,
                const FolderAction& act, unsigned mode) {
  const std::size_t slash = relative.find('/', start);
  if (slash == std::string::npos) return act(here, relative.substr(start));
  const std::string name = relative.substr(start, slash - start);
  platform::Folder next;
  if (!platform::open_subfolder(here, name, next)) {
    platform::FileIdentity found;
    if (!make || !platform::identity_in(here, name, found)) return false;
    // Another job may make it at the same moment, also between the open and
    // the look: what counts is that a folder stands there after, opened
    // without following a link.
    if (found.type == platform::FileType::missing)
      platform::make_folder_in(here, name, platform::creation_mode(mode));
    else if (found.type != platform::FileType::folder)
      return false;
    if (!platform::open_subfolder(here, name, next)) return false;
  }
  return walk_below(next, relative, slash + 1, make, act, mode);
}

}  // namespace

bool act_below(const platform::Folder& root, const std::string& relative, bool make, const FolderAction& act,
               unsigned make_mode) {
  return walk_below(root, relative, 0, make, act, make_mode);
}

platform::FileIdentity identity_below(const platform::Folder& root, const std::string& relative) {
  platform::FileIdentity found;
  if (!act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
        return platform::identity_in(parent, name, found);
      }))
    found = platform::FileIdentity{};
  return found;
}

bool hash_below(const platform::Folder& root, const std::string& relative, std::uint64_t& hash) {
  return act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_file_in(parent, name), std::fclose);
    return file && hash_stream(file.get(), hash);
  });
}

bool make_folders_below(const platform::Folder& root, const std::string& relative, unsigned mode) {
  // The walk itself makes only the folders before the last name, since that name goes to the
  // callback; make_last makes it there.
  const auto make_last = [mode](const platform::Folder& parent, const std::string& name) {
    platform::FileIdentity found;
    if (!platform::identity_in(parent, name, found)) return false;
    if (found.type != platform::FileType::missing) return found.type == platform::FileType::folder;
    // As above: a folder made by another job at the same moment will do.
    platform::make_folder_in(parent, name, platform::creation_mode(mode));
    return platform::identity_in(parent, name, found) && found.type == platform::FileType::folder;
  };
  return act_below(root, relative, true, make_last, mode);
}

bool make_output_root(const std::string& output_dir, platform::Folder& root) {
  std::vector<std::string> missing;
  std::string existing = output_dir;
  platform::Folder above;
  // Climbs to the nearest folder that exists: for out/x/y with only out there, missing holds y, x,
  // and the loop below goes through it in reverse to make x first. The error is read before
  // split_path runs, and one other than ENOENT ends the climb.
  while (!platform::open_folder(existing, above)) {
    std::string folder;
    std::string name;
    if (platform::last_error().runtime != ENOENT || !split_path(existing, folder, name)) return false;
    missing.push_back(name);
    existing = folder;
  }
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    platform::Folder next;
    if (!platform::make_folder_in(above, *name, platform::creation_mode(0755)) ||
        !platform::open_subfolder(above, *name, next))
      return false;
    above = std::move(next);
  }
  root = std::move(above);
  return true;
}

bool remove_below(const platform::Folder& root, const std::string& relative) {
  // Tells a walk that stopped on the way, where there is nothing to remove, from a removal that
  // failed: act_below returns false for both.
  bool reached = false;
  const bool removed = act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    reached = true;
    return platform::remove_tree_in(parent, name);
  });
  return removed || !reached;
}

// Unlike remove_below, this fails when the containing folder cannot be opened.
bool remove_record_file(const std::string& path) {
  std::string folder_path;
  std::string name;
  platform::Folder folder;
  return split_path(path, folder_path, name) && platform::open_folder(folder_path, folder) &&
         platform::remove_tree_in(folder, name);
}
