// Text helpers of the region readings.
#include "region_readings.h"

#include <algorithm>
#include <cstring>

namespace reading {

namespace {

// A last newline that a backslash splices away leaves the line without an
// end of its own.
bool ends_in_splice(std::string_view text) { return text.ends_with("\\\n") || text.ends_with("\\\r\n"); }

bool has_line_end(std::string_view text) { return text.ends_with('\n') && !ends_in_splice(text); }

}  // namespace

bool starts_with_at(std::string_view text, std::size_t at, std::string_view prefix) {
  return at <= text.size() && text.substr(at).starts_with(prefix);
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + 64 <= n && std::memcmp(a.data() + i, b.data() + i, 64) == 0) i += 64;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

bool is_spliced(std::string_view text, std::size_t newline) {
  return (newline >= 1 && text[newline - 1] == '\\') ||
         (newline >= 2 && text[newline - 1] == '\r' && text[newline - 2] == '\\');
}

std::string_view line_end_fill(std::string_view text) {
  if (text.empty() || has_line_end(text)) return {};
  if (ends_in_splice(text) || !(text.ends_with('\\') || text.ends_with("\\\r"))) return "\n";
  return "\n\n";
}

}  // namespace reading
