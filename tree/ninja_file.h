// The Ninja file of a tree run: one edge per file, one for the report.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "manifest.h"
#include "tree_paths.h"

// Every path in it is a short name inside the private folder (the status
// files, the stamp): none of the tree's paths, which can be deeper than
// Ninja takes. The run itself finds the files whose sources changed.
// `program` is portun-tree's own full name, which every edge runs.
//
// With the compile check, a compiled file's edge comes after every other
// edge (its headers must stand in OUTDIR first), and its status depends on
// the status of each file of the tree it read last time (`read_files`, by
// index): a header done again has its files compiled again. A file stopped
// by a missing header depends on the manifest too, which changes when a
// file comes or goes.
struct CompileOrder {
  bool checked = false;
  std::map<unsigned long, std::vector<unsigned long>> read_files;
  std::set<unsigned long> stopped;
};
// With `own_names`, a converted file's own-names file is an input of its edge.
std::string format_ninja_file(const Manifest& manifest, const std::string& program, const CompileOrder& order = {},
                              bool own_names = false);
