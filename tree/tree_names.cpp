/*
 * Judges names by their text alone, without looking at the disk: whether a Ninja file can hold one
 * and how it is escaped there, whether Windows reserves a component, and which paths of a list
 * collide. The last two both fold case through upper_ascii, so they agree on it.
 */
#include "tree_names.h"

#include <algorithm>
#include <cctype>
#include <map>

bool ninja_can_write(std::string_view name) { return name.find_first_of("\n\r") == std::string_view::npos; }

std::string ninja_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (const char c : value) {
    if (c == '$' || c == ' ') out += '$';
    out += c;
  }
  return out;
}

namespace {

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "nul .txt" gives the stem "nul ", then "nul", and is refused as NUL. "COM10" has five characters
// and "COM0" ends outside 1 to 9, so both pass.
bool is_reserved(std::string_view component) {
  // The device name counts up to the first dot, trailing blanks ignored.
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string name = upper_ascii(stem);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9';
}

}  // namespace

bool has_reserved_component(std::string_view relative) {
  for (std::size_t start = 0;;) {
    const std::size_t end = relative.find('/', start);
    if (is_reserved(relative.substr(start, end - start))) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::vector<std::string> case_clashes(const std::vector<std::string>& relatives) {
  std::map<std::string, std::vector<std::string>> by_folded;
  for (const std::string& path : relatives) by_folded[upper_ascii(path)].push_back(path);
  std::vector<std::string> clashes;
  for (auto& [folded, paths] : by_folded) {
    if (paths.size() < 2) continue;
    std::sort(paths.begin(), paths.end());
    // Every further spelling is paired with the first one only: A.c, a.C and a.c give A.c with
    // a.C, then A.c with a.c.
    for (std::size_t i = 1; i < paths.size(); ++i) {
      clashes.push_back(paths[0]);
      clashes.push_back(paths[i]);
    }
  }
  return clashes;
}
