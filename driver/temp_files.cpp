// The run's folder replaces counted names that other runs could take, plant
// or remove in a shared directory; T1 and T2 keep their names inside it.
#include "temp_files.h"

#include <cstdlib>

#include "platform.h"

namespace {

// The folder to remove at the end; empty once removed. A process-wide
// fact, since exit handlers take no arguments.
std::string g_run_folder;

std::string in_folder(const std::string& folder, const char* name) {
  return folder + platform::DIRECTORY_SEPARATOR + name;
}

}  // namespace

int make_run_folder(RunFolder& folder) {
  const std::string directory = platform::temp_directory();
  if (platform::path_kind(directory.c_str()) != platform::PathKind::directory) return 1;
  std::string path = platform::make_private_directory(directory);
  if (path.empty()) return 2;
  static const bool registered = std::atexit(remove_run_folder) == 0;
  (void)registered;
  g_run_folder = path;
  folder.intermediate = in_folder(path, "u2n2");
  folder.scratch = in_folder(path, "u2n3");
  folder.path = std::move(path);
  return 0;
}

void remove_run_folder() {
  if (g_run_folder.empty()) return;
  platform::remove_directory_tree(g_run_folder.c_str());
  g_run_folder.clear();
}

void remove_if_exists(const std::string& name) {
  if (platform::path_kind(name.c_str()) != platform::PathKind::missing) platform::remove_file(name.c_str());
}
