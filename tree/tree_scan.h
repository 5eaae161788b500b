// Walks SRCDIR without following links and sorts what it finds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "manifest.h"

// The name of portun-tree's own folder in OUTDIR.
inline constexpr const char* PRIVATE_FOLDER = ".portun-tree";

// A file the run leaves as it is, and why.
enum class NotDoneReason {
  too_long,        // its path, or one the run would write for it, is longer than the system takes
  unreadable,      // its source cannot be read (detail: the system's reason)
  folder_blocked,  // the folder it goes in cannot be made (detail: that folder)
  unfinished,      // its job did not finish
};

struct NotDone {
  std::string path;  // relative; an unreadable folder's ends with '/'
  NotDoneReason reason;
  std::string detail;
};

struct ScannedTree {
  std::vector<ManifestEntry> files;  // convert, copy or link (extra: the target to recreate); sorted
  std::vector<std::string> folders;  // every folder below the root, parents first
  std::vector<std::string> special;  // neither file, folder nor link: skipped
  std::vector<NotDone> not_done;     // too long or unreadable: not in `files`, not walked into
};

// Whether a regular file goes through the pipeline: an include glob matches
// (on the file name, or on the relative path when the glob holds a '/') and
// no exclude glob matches the relative path.
bool is_selected(const std::string& relative, const std::vector<std::string>& includes,
                 const std::vector<std::string>& excludes);

// The target a link in OUTDIR gets for a link at `relative` under `root`
// holding `target`: relative links that stay inside as they are, absolute
// ones into the root made relative, relative ones that leave it made
// absolute, so that each still names what it named.
std::string recreated_link_target(const std::filesystem::path& root, const std::string& relative,
                                  const std::filesystem::path& target);

// False with `failed` set when a folder or link cannot be read.
bool scan_tree(const std::filesystem::path& root, const std::vector<std::string>& includes,
               const std::vector<std::string>& excludes, ScannedTree& tree, std::string& failed);
