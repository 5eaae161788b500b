// The names a tree defines, listed with Universal Ctags before the
// pipelines run, and each converted file's own-names file made of them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "manifest.h"
#include "platform.h"

struct TreePaths;

// One definition ctags found, as it finds it in a .c file: file-scoped
// are the static definitions, the macros, the typedefs and the tags.
struct DefinedName {
  std::string name;
  long long line = 0;
  bool file_scoped = false;
  char kind = '?';  // ctags' letter: f function, d macro, v variable, ...
};

// Whether `defined`, found in the file at `path`, counts in that file alone:
// a static definition anywhere, and in a .c file also a macro, a typedef or
// a tag, which no other file sees; in a header those are every includer's.
bool counts_in_own_file_only(const std::string& path, const DefinedName& defined);

// The definitions ctags reports in `tags` (its u-ctags output as
// ctags_arguments asks for it), by the input name it was given. A name glued
// to a template placeholder ('@' after it, as in a configure template's
// `#define _@GUARD_PREFIX@_H`) is no name of the program and is dropped.
std::map<std::string, std::vector<DefinedName>> parse_ctags_output(std::string_view tags);

// The arguments of the ctags run (argv[0] first): no options from files or
// the environment, every file read as C whatever its name, definitions
// only, the input names read from `list_file`, the tags written to
// `tags_file`, links never followed.
std::vector<std::string> ctags_arguments(const std::string& list_file, const std::string& tags_file);

// A file of the tree and what it defines.
struct SourceDefinitions {
  std::string path;  // relative
  std::vector<DefinedName> defined;
};

// The own names of `path`, as the file --own-names reads: each name of
// `wanted` (the names the file uses that a rule has) that some file
// defines, with where; a definition in `path` itself first, then the
// first one by path and line that is not file-scoped elsewhere.
std::string own_names_of(const std::string& path, const std::set<std::string, std::less<>>& wanted,
                         const std::vector<SourceDefinitions>& tree);

// The identifiers of a C text, comments and literals included (a superset
// of the names the converter meets).
std::set<std::string, std::less<>> identifiers_of(std::string_view text);

// The cache of definitions per content hash: "portun-tree names 1", then
// for each hash a line "file HASH", then its definitions "NAME LINE 0|1 KIND".
std::string format_definitions_cache(const std::map<std::uint64_t, std::vector<DefinedName>>& cache);
// False for a text this program did not write.
bool parse_definitions_cache(const std::string& text, std::map<std::uint64_t, std::vector<DefinedName>>& cache);

enum class OwnNamesResult { listed, no_ctags, ctags_failed, cannot_write };

// Lists the names the tree's sources and headers define (every entry of
// the manifest that is converted, and every copied .c and .h), with ctags
// run on copies of the files whose bytes the cache does not know, in the
// private folder; writes each converted file's own-names file
// (TreePaths::own_names), rewritten only when it changes. `rule_names`:
// every name a rule of the run has.
OwnNamesResult list_own_names(const TreePaths& paths, const platform::Folder& source_root,
                              const Manifest& manifest, const std::set<std::string, std::less<>>& rule_names,
                              int& ctags_status);
