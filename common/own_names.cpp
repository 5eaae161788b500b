// Reading and writing the own-names file.
#include "own_names.h"

#include "platform.h"
#include "run_options.h"

namespace {

// Far above the names of any tree (a large package defines some 100 000),
// and a bound on what a wrong name could make the run read.
constexpr std::size_t LARGEST_OWN_NAMES_FILE = std::size_t{64} << 20;

// What is wrong with one line, or null when it is a name and its place.
const char* line_fault(std::string_view line, std::string_view& name, std::string_view& place) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return "no tab between the name and its place";
  name = line.substr(0, tab);
  place = line.substr(tab + 1);
  // A view need not end in a null character, so the check gets a copied string.
  if (!is_define_name(std::string(name).c_str())) return "not a C identifier before the tab";
  // Splits at the last colon, since the path may hold others: "C:\src\log.c:7" gives the number 7.
  // A colon at index 0 leaves no path.
  const std::size_t colon = place.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return "no PATH:LINE after the tab";
  const std::string_view number = place.substr(colon + 1);
  // Any eighteen digits fit a signed 64-bit integer; nineteen may not.
  if (number.empty() || number.size() > 18) return "no line number after the last ':'";
  for (const char digit : number)
    if (digit < '0' || digit > '9') return "no line number after the last ':'";
  return nullptr;
}

const char* read_fault(platform::ReadStatus status) {
  switch (status) {
    case platform::ReadStatus::missing: return "no such file";
    case platform::ReadStatus::not_regular: return "not a regular file";
    case platform::ReadStatus::too_large: return "larger than 64 MiB";
    default: return "cannot be read";
  }
}

}  // namespace

void parse_own_names(std::string_view text, const std::string& file, OwnNames& names,
                     std::vector<std::string>& faults) {
  long long line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a newline `end` is npos: substr then takes the whole rest and `text` becomes empty,
    // so an unterminated last line is read too.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so a fault names the line's real
    // position in the file.
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string_view name;
    std::string_view place;
    if (const char* fault = line_fault(line, name, place)) {
      faults.push_back(file + ":" + std::to_string(line_number) + ": " + fault);
      continue;
    }
    // try_emplace leaves an existing entry alone, so a repeated name is neither replaced nor
    // reported as a fault.
    names.places.try_emplace(std::string(name), place);
  }
}

bool read_own_names(const std::string& file, OwnNames& names, std::vector<std::string>& faults) {
  std::string text;
  const platform::ReadStatus status = platform::read_regular_file(file, LARGEST_OWN_NAMES_FILE, text);
  if (status != platform::ReadStatus::ok) {
    faults.push_back(file + ": " + read_fault(status));
    return false;
  }
  // `faults` may already hold entries from earlier calls, so success means that this call added
  // none. Names from good lines stay in `names` even when the result is false.
  const std::size_t faults_before = faults.size();
  parse_own_names(text, file, names, faults);
  return faults.size() == faults_before;
}

std::string format_own_name(std::string_view name, std::string_view path, long long line) {
  std::string text(name);
  text += '\t';
  text += path;
  text += ':';
  text += std::to_string(line);
  text += '\n';
  return text;
}
