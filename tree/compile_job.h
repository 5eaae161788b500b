// The Win32 compile check of one converted file, run by its edge after the
// pipeline: the compiler on the output, its findings into the status.
#pragma once

#include <string>

#include "manifest.h"
#include "status_file.h"
#include "tree_paths.h"

// Whether the entry's output is compiled when the run checks compiles.
bool is_compiled(const ManifestEntry& entry);

// Compiles the output of `entry` as the private folder's "compile" record
// says, and fills the compile fields of `status`; without that record it
// leaves them unset.
void run_compile_check(const TreePaths& paths, const ManifestEntry& entry, FileStatus& status);
