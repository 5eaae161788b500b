// Temporary names come from a counter rather than a random source so that
// they stay short and readable in the log; creating each file exclusively is
// what makes them safe in a shared directory.
#include "temp_files.h"

#include "platform.h"

namespace {

bool ends_in_separator(const std::string& directory) {
  return !directory.empty() && (directory.back() == platform::DIRECTORY_SEPARATOR || directory.back() == '/');
}

}  // namespace

std::string next_free_name(TempNamer& namer) {
  std::string prefix = namer.directory;
  if (!ends_in_separator(prefix)) prefix += platform::DIRECTORY_SEPARATOR;
  prefix += "u2n";
  for (unsigned long tries = 0; tries < TEMP_NAME_TRIES; ++tries) {
    std::string name = prefix + std::to_string(namer.next_number++);
    if (platform::path_kind(name.c_str()) == platform::PathKind::missing) return name;
  }
  return {};
}

bool reserve_temp_file(TempNamer& namer, std::string& name) {
  for (unsigned long tries = 0; tries < TEMP_NAME_TRIES; ++tries) {
    switch (platform::reserve_new_file(name.c_str())) {
      case platform::ReserveResult::reserved:
        return true;
      case platform::ReserveResult::failed:
        return false;
      case platform::ReserveResult::exists:
        name = next_free_name(namer);
        if (name.empty()) return false;
        break;
    }
  }
  return false;
}

std::string temp_directory_of(const std::string& name) {
  const std::size_t last = name.find_last_of(platform::DIRECTORY_SEPARATOR);
  if (last == std::string::npos) return {};
  return name.substr(0, last == 0 ? 1 : last);
}

void remove_if_exists(const std::string& name) {
  if (platform::path_kind(name.c_str()) != platform::PathKind::missing) platform::remove_file(name.c_str());
}
