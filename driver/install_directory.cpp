// Locating the install directory.
#include "install_directory.h"

#include "platform.h"

std::string directory_of(const std::string& path) {
  // The test sees p before the decrement, so the body runs from the last byte down to index 1: the
  // separator of "/portun" at index 0 is not looked at, and an empty path skips the loop.
  for (std::size_t p = path.size(); p-- > 1;) {
    if (path[p] == platform::DIRECTORY_SEPARATOR) return path.substr(0, p);
  }
  return {};
}

std::string join_path(const std::string& directory, const char* name) {
  std::string path = directory;
  path += platform::DIRECTORY_SEPARATOR;
  path += name;
  return path;
}

std::string find_install_directory(const char* start_name) {
  std::string directory = platform::install_folder();
  if (!directory.empty()) return directory;
  const std::string program = std::string("portun") + platform::PROGRAM_SUFFIX;
  directory = directory_of(platform::find_program_on_path(program.c_str()));
  if (!directory.empty()) return directory;
  // A std::string must not be built from a null pointer.
  return directory_of(start_name != nullptr ? start_name : "");
}
