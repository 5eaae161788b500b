// Where the files a report talks about lie: paths relative to the output root
// and the source root of a tree, and the URIs SARIF names them by. Purely
// textual, the same on every platform, so reports do not depend on where
// they were made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report_model.h"

namespace report {

// The path's parts with "." and empty parts dropped and ".." applied, joined
// by '/'; a leading root ("/", "C:/", "//server/") kept.
std::string normal_path(std::string_view path);
bool is_absolute_path(std::string_view path);

// `path` relative to `root` (both normal), or empty when it is not inside.
std::string path_inside(std::string_view path, std::string_view root);

// Bytes outside the URI's unreserved set and '/' as %XX.
std::string percent_encoded(std::string_view path);

struct Roots {
  std::string output_root;  // normal and absolute; empty without --root
  std::string source_root;  // as given, else found from the logs; empty when unknown
  // The URI of a root, ending with '/': file:///...
  static std::string uri_of(const std::string& root);
};

// With `output_root` (as given; made absolute against `current_directory`
// when relative), the source root is `source_root` when given (made absolute
// the same way), else read off the files: an output at OUTDIR/rel made from
// a source SRC/rel gives SRC.
Roots find_roots(const std::string& output_root, const std::string& source_root,
                 const std::string& current_directory, const std::vector<FileSummary>& files);

struct Location {
  const char* base;   // "SRCDIR" or "OUTDIR"; null for a path outside both
  std::string path;   // relative to the base, else as written (normal)
};
Location locate(const Roots& roots, const FileSummary& file, Side side);

// The location's whole path (its root joined to it): what a user pastes
// into an editor from anywhere. Relative as written for a single run.
std::string full_path(const Roots& roots, const Location& location);


}  // namespace report
