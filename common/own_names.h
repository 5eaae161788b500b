// The names a program defines itself, given to a run with --own-names FILE.
//
// The file holds one name a line: the name, a tab, then where the program
// defines it as PATH:LINE (the path as the writer saw it). Blank lines and
// lines that start with '#' are passed over, so the file can be written by
// hand. A name given twice keeps its first place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct OwnNames {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Name to "PATH:LINE".
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> places;

  // Where the program defines `name`, or null when it does not.
  const std::string* place_of(std::string_view name) const {
    const auto found = places.find(name);
    return found == places.end() ? nullptr : &found->second;
  }
};

// Reads `text` (the file's bytes) as own names; every faulty line is added
// to `faults` as "FILE:LINE: what", and adds no name.
void parse_own_names(std::string_view text, const std::string& file, OwnNames& names,
                     std::vector<std::string>& faults);

// Reads the file at `file`; a file that cannot be read is one fault,
// "FILE: what". True when there is no fault.
bool read_own_names(const std::string& file, OwnNames& names, std::vector<std::string>& faults);

// "NAME\tPATH:LINE\n", the line parse_own_names reads.
std::string format_own_name(std::string_view name, std::string_view path, long long line);
