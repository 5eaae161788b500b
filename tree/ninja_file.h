// The Ninja file of a tree run: one edge per file, one for the report.
#pragma once

#include <string>

#include "manifest.h"
#include "tree_paths.h"

// `program` is portun-tree's own full name, which every edge runs.
std::string format_ninja_file(const Manifest& manifest, const TreePaths& paths, const std::string& program);
