// A text field of the tree's and the report's line records, "L:TEXT": its
// byte count, a colon, then the bytes, so a name may hold blanks, colons or
// any byte but the record's own newline.
#pragma once

#include <cstddef>
#include <string>

inline void put_counted_text(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// Reads "L:TEXT" at `pos`, leaving `pos` after it; false when the bytes
// there are not one such field.
inline bool take_counted_text(const std::string& line, std::size_t& pos, std::string& text) {
  const std::size_t colon = line.find(':', pos);
  if (colon == std::string::npos || colon == pos || colon - pos > 19) return false;
  std::size_t length = 0;
  for (std::size_t i = pos; i < colon; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    length = length * 10 + static_cast<std::size_t>(line[i] - '0');
  }
  if (length > line.size() - colon - 1) return false;
  text = line.substr(colon + 1, length);
  pos = colon + 1 + length;
  return true;
}
