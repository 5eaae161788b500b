// Walks SRCDIR without following links and sorts what it finds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "manifest.h"

// The name of portun-tree's own folder in OUTDIR.
inline constexpr const char* PRIVATE_FOLDER = ".portun-tree";

struct ScannedTree {
  std::vector<ManifestEntry> files;  // convert, copy or link (extra: the target to recreate); sorted
  std::vector<std::string> folders;  // every folder below the root, parents first
  std::vector<std::string> special;  // neither file, folder nor link: skipped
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
