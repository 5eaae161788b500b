// Areas of the API that hand-work places are counted under, and the table that
// assigns rule names (and step findings, by message id) to them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct ApiArea {
  const char* key;    // as the table and report.json write it
  const char* title;  // as the page shows it
};
extern const ApiArea AREAS[];
extern const std::size_t AREA_COUNT;
inline constexpr std::size_t OTHER_AREA = 8;

// The index in AREAS of the name's area; OTHER_AREA for a name not in the table.
std::size_t area_of(std::string_view name);

// The table's text and its pairs, for the test that keeps it complete.
struct AreaEntry {
  std::string name;
  std::size_t area;
};
// Reads "name area" lines ('#' starts a comment line); an unknown area or a
// malformed line is named in `error`.
std::vector<AreaEntry> parse_area_table(std::string_view text, std::string& error);
std::string_view area_table_text();

}  // namespace report
