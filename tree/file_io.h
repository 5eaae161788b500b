// Whole-file reads and writes of the tree's own files, and the walks below
// OUTDIR that never pass through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform.h"

// A record of the tree's own (the manifest, a status file) read whole:
// missing when there is none, damaged when something else stands there (a
// link, a folder, a pipe) or it cannot be read.
enum class RecordRead { ok, missing, damaged };
RecordRead read_record_file(const std::string& path, std::string& text);

// Written under a unique name beside `path` and renamed over it: a reader
// sees the old file or the new one, and a link planted there is replaced,
// never written through.
bool write_record_file(const std::string& path, const std::string& text);

// Writes only when the file's bytes differ (or it is missing), so that its
// time moves only when its content did. Returns false on a failed write.
bool write_file_if_changed(const std::string& path, const std::string& text);

// Calls `act` with the folder holding `relative` ('/' between names) below
// `root` and the last name. The folders on the way are opened one name at a
// time from `root`: a link or a file there fails the walk, and `act` is not
// called. With `make`, missing folders are made with creation_mode(0777).
using FolderAction = std::function<bool(const platform::Folder& parent, const std::string& name)>;
bool act_below(const platform::Folder& root, const std::string& relative, bool make, const FolderAction& act,
               unsigned make_mode = 0777);

// What stands at `relative` below `root`, reached without following a
// link; missing when a link or file stands on the way.
platform::FileIdentity identity_below(const platform::Folder& root, const std::string& relative);

// The hash of the regular file at `relative` below `root`, reached and
// opened without following a link; false for anything else (a FIFO is
// never waited on).
bool hash_below(const platform::Folder& root, const std::string& relative, std::uint64_t& hash);

// Makes the folder `relative` and those above it below `root`, as act_below
// walks, with creation_mode(mode); true when it is a folder in the end.
bool make_folders_below(const platform::Folder& root, const std::string& relative, unsigned mode = 0777);

// Makes OUTDIR (and the folders above it that are missing) and holds it.
// What is made here gets no write bits for group or others whatever the
// umask: these folders are checked as safe right after.
bool make_output_root(const std::string& output_dir, platform::Folder& root);

// Removes `relative`, and all it holds when a folder, without following any
// link: one on the way means the file is not there. True when nothing is
// left by that name.
bool remove_below(const platform::Folder& root, const std::string& relative);

// The same for a whole path in a folder of the tree's own.
bool remove_record_file(const std::string& path);
