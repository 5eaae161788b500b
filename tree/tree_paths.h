// Where each file of a tree run lives; see the README's "Porting a whole tree".
#pragma once

#include <string>

#include "manifest.h"
#include "tree_scan.h"

struct TreePaths {
  std::string source_dir;  // absolute
  std::string output_dir;  // absolute

  std::string private_dir() const { return output_dir + '/' + PRIVATE_FOLDER; }
  std::string ninja_file() const { return private_dir() + "/build.ninja"; }
  std::string manifest() const { return private_dir() + "/manifest"; }
  std::string stamp() const { return private_dir() + "/stamp"; }
  std::string report_dir() const { return private_dir() + "/report"; }
  std::string report_list() const { return private_dir() + "/report.logs"; }
  std::string report_stamp() const { return private_dir() + "/report.done"; }

  std::string source(const std::string& relative) const { return source_dir + '/' + relative; }
  std::string output(const std::string& relative) const { return output_dir + '/' + relative; }
  std::string log(const std::string& relative) const { return private_dir() + "/logs/" + relative + ".log"; }
  std::string status(unsigned long index) const { return private_dir() + "/status/" + std::to_string(index); }
  std::string capture(unsigned long index) const { return private_dir() + "/status/" + std::to_string(index) + ".out"; }

  // The source an entry's edge reads: a link copied instead names its target.
  std::string source_of(const ManifestEntry& entry) const {
    return source(entry.kind == EntryKind::link_copy ? entry.extra : entry.path);
  }
};
