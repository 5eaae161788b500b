// The Ninja file of a tree run: one edge per file, one for the report.
#pragma once

#include <string>

#include "manifest.h"
#include "tree_paths.h"

// Every path in it is a short name inside the private folder (the status
// files, the stamp): none of the tree's paths, which can be deeper than
// Ninja takes. The run itself finds the files whose sources changed.
// `program` is portun-tree's own full name, which every edge runs.
// With `own_names`, a converted file's own-names file is an input of its edge.
std::string format_ninja_file(const Manifest& manifest, const std::string& program, bool own_names = false);
