// The areas of the API and the lookup of a name's area in the table.
#include "api_areas.h"

#include <string>
#include <unordered_map>

namespace report {

// Maps names to positions in AREAS. The first call of area_of makes area_index parse the whole
// table text into a hash map that is kept for the rest of the run; later calls only look up.
// parse_area_table splits each line with next_word and turns its key into a position in this
// array, so the order here gives the stored numbers their meaning.
const ApiArea AREAS[] = {
    {"process", "processes and signals"},
    {"memory", "memory"},
    {"files", "files and directories"},
    {"network", "networking"},
    {"threads", "threads"},
    {"time", "time"},
    {"users", "users and permissions"},
    {"terminal", "terminals"},
    {"other", "other"},
};
const std::size_t AREA_COUNT = sizeof AREAS / sizeof AREAS[0];
// Nine entries make the fixed OTHER_AREA of 8 the last index; an entry added or removed must
// change that constant too.
static_assert(sizeof AREAS / sizeof AREAS[0] == OTHER_AREA + 1, "other is the last area");

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view next_word(std::string_view line, std::size_t& at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !is_blank(line[at])) ++at;
  return line.substr(start, at - start);
}

const std::unordered_map<std::string, std::size_t>& area_index() {
  static const std::unordered_map<std::string, std::size_t> index = [] {
    std::unordered_map<std::string, std::size_t> built;
    std::string error;
    // For a name listed twice emplace keeps the first area.
    for (AreaEntry& entry : parse_area_table(area_table_text(), error)) built.emplace(std::move(entry.name), entry.area);
    return built;
  }();
  return index;
}

}  // namespace

std::vector<AreaEntry> parse_area_table(std::string_view text, std::string& error) {
  std::vector<AreaEntry> entries;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    // A last line without a newline is still read, since substr takes npos as "to the end"; the
    // empty view then ends the loop.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    ++number;
    std::size_t at = 0;
    const std::string_view name = next_word(line, at);
    if (name.empty() || name.front() == '#') continue;
    const std::string_view key = next_word(line, at);
    // AREA_COUNT, one past the last index, stands for a key not found.
    std::size_t area = AREA_COUNT;
    for (std::size_t i = 0; i < AREA_COUNT; ++i)
      if (key == AREAS[i].key) area = i;
    if (area == AREA_COUNT || !next_word(line, at).empty()) {
      if (error.empty()) error = "line " + std::to_string(number) + ": expected a name and one of the areas";
      continue;
    }
    entries.push_back({std::string(name), area});
  }
  return entries;
}

std::size_t area_of(std::string_view name) {
  const auto& index = area_index();
  const auto found = index.find(std::string(name));
  return found == index.end() ? OTHER_AREA : found->second;
}

}  // namespace report
