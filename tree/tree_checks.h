// The checks a tree passes before anything is written.
#pragma once

#include <filesystem>
#include <string>

#include "manifest.h"
#include "tree_paths.h"
#include "tree_scan.h"

// True when `inner` is `outer` or lies below it, compared by components
// (without regard to case where names ignore it).
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Lists what Windows cannot hold (reserved names, long paths, names differing
// only in case) on standard error, as warnings or, where the platform refuses
// them, as refusals; names no Ninja file can hold are always refused.
// Returns false when the tree is refused.
bool check_tree_names(const ScannedTree& tree, const std::string& source_dir, const std::string& output_dir);

// Reads the run before's manifest into `old` (empty when there is none) and
// checks it and every status file it names. Anything this program did not
// write there is damage: said on standard error, and false, before anything
// is written or removed, --force or not.
bool read_old_records(const TreePaths& paths, Manifest& old);

// OUTDIR and its private folder must be safe (platform::check_folder_safe)
// where they exist; OUTDIR not yet made, the folder it will be made in. One
// another user can write could hold a planted record or link. False, said on
// standard error with the folder, why and how to trust it, when one is not.
bool output_folders_safe(const TreePaths& paths);
