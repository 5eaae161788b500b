// Where each file of a tree run lives; see the README's "Porting a whole tree".
#pragma once

#include <string>

#include "manifest.h"
#include "tree_scan.h"

struct TreePaths {
  std::string source_dir;  // absolute
  std::string output_dir;  // absolute

  // Names inside the private folder, where Ninja and every edge run. The
  // Ninja file holds only these: short, whatever the depth of the tree.
  static constexpr const char* NINJA_FILE = "build.ninja";
  static constexpr const char* MANIFEST = "manifest";
  static constexpr const char* STAMP = "stamp";
  // Never rewritten: the input of every copy edge, so that a status made
  // older than it has its file done again.
  static constexpr const char* EPOCH = "epoch";
  static constexpr const char* REPORT_STAMP = "report.done";
  static constexpr const char* REPORT_FOLDER = "report";
  static constexpr const char* STATUS_FOLDER = "status";
  static std::string status_name(unsigned long index) { return std::string(STATUS_FOLDER) + '/' + std::to_string(index); }
  // The logs mirror the tree name for name, with no suffix, so that no log
  // can stand where another needs a folder (x.c beside a folder x.c.log).
  static std::string log_name(const std::string& relative) { return "logs/" + relative; }
  // Present from before a job first writes until its status is written: a
  // job that never finished left it, and its output is its own to redo.
  static std::string job_mark_name(unsigned long index) { return status_name(index) + ".run"; }
  // A converted file's own names (own_name_list.h), an input of its edge.
  static constexpr const char* OWN_NAMES_FOLDER = "own";
  static std::string own_names_name(unsigned long index) { return std::string(OWN_NAMES_FOLDER) + '/' + std::to_string(index); }
  // The definitions found so far, by content hash, and the folder ctags
  // runs in, on copies of the files it reads.
  static constexpr const char* DEFINITIONS = "defined-names";
  static constexpr const char* CTAGS_FOLDER = "ctags";

  std::string private_dir() const { return output_dir + '/' + PRIVATE_FOLDER; }
  std::string ninja_file() const { return in_private(NINJA_FILE); }
  std::string manifest() const { return in_private(MANIFEST); }
  std::string stamp() const { return in_private(STAMP); }
  std::string epoch() const { return in_private(EPOCH); }
  std::string report_dir() const { return in_private(REPORT_FOLDER); }
  std::string report_list() const { return private_dir() + "/report.logs"; }
  std::string report_stamp() const { return in_private(REPORT_STAMP); }

  std::string source(const std::string& relative) const { return source_dir + '/' + relative; }
  std::string output(const std::string& relative) const { return output_dir + '/' + relative; }
  std::string log(const std::string& relative) const { return in_private(log_name(relative)); }
  std::string status(unsigned long index) const { return in_private(status_name(index)); }
  std::string capture(unsigned long index) const { return status(index) + ".out"; }
  std::string job_mark(unsigned long index) const { return in_private(job_mark_name(index)); }
  std::string own_names(unsigned long index) const { return in_private(own_names_name(index)); }
  std::string definitions() const { return in_private(DEFINITIONS); }
  std::string ctags_dir() const { return in_private(CTAGS_FOLDER); }

  // The source an entry's edge reads: a link copied instead names its target.
  std::string source_of(const ManifestEntry& entry) const {
    return source(entry.kind == EntryKind::link_copy ? entry.extra : entry.path);
  }

 private:
  std::string in_private(const std::string& name) const { return private_dir() + '/' + name; }
};
