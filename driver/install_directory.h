// Where portun, the converter and the step scripts lie.
#pragma once

#include <string>

// The directory part of a path: everything before its last separator, where
// the first byte is never taken for one. Empty when there is none.
std::string directory_of(const std::string& path);

// `directory`, a separator, `name`.
std::string join_path(const std::string& directory, const char* name);

// The directory of the running program's own file; failing that, of the
// first portun found along PATH; failing that, of the name it was started
// by. Never the current directory by default, which would let whoever owns
// the directory the user stands in supply the scripts that run. Empty when
// all three fail.
std::string find_install_directory(const char* start_name);
