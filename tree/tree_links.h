// Recreating SRCDIR's links in OUTDIR.
#pragma once

#include <string>

#include "manifest.h"
#include "tree_paths.h"
#include "platform.h"

// True when `relative` below the held `root` is a link holding exactly
// `target`, reached without following another link.
bool is_own_link(const platform::Folder& root, const std::string& relative, const std::string& target);

enum class LinkOutcome {
  made,      // the link is there (made now or before)
  kept,      // something of the user's stands there; kept as it is
  copied,    // links need a privilege here: the entry became a copy of its target
  not_made,  // neither a link nor a copy could be made
};

using LinkMaker = platform::LinkResult (*)(const std::string& target, const std::string& path, bool to_directory);

// Makes the link of `entry` in OUTDIR. Where links are not permitted, a link
// to a regular file inside SRCDIR turns `entry` into a copy of that file
// (kind link_copy, extra the target's path under SRCDIR). `old` is the
// entry's record of the run before, if any; `force` replaces what stands there.
LinkOutcome place_link(const TreePaths& paths, ManifestEntry& entry, const ManifestEntry* old, bool force,
                       LinkMaker make = platform::make_link);
