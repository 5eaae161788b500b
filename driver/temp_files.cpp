// The run's folder replaces counted names that other runs could take, plant
// or remove in a shared directory; T1 and T2 keep their names inside it. It
// is held open, so that whatever happens to its name, the driver removes
// only what lies in the folder it made.
#include "temp_files.h"

#include <cstdlib>

namespace {

constexpr const char* INTERMEDIATE_NAME = "u2n2";
constexpr const char* SCRATCH_NAME = "u2n3";

// Held from make_run_folder to remove_run_folder. Process-wide, since exit
// handlers take no arguments.
platform::Folder g_temp_directory;
platform::Folder g_run_folder;

std::string in_folder(const std::string& folder, const char* name) {
  return folder + platform::DIRECTORY_SEPARATOR + name;
}

}  // namespace

int make_run_folder(RunFolder& folder, platform::FolderCheck& refusal) {
  const std::string directory = platform::temp_directory();
  if (platform::path_kind(directory.c_str()) != platform::PathKind::directory) return 1;
  refusal = platform::check_folder_safe(directory);
  if (!refusal.safe) return 1;
  platform::Folder parent;
  platform::Folder made;
  if (!platform::open_folder(directory, parent) || !platform::make_private_folder(parent, "portun-", made)) return 2;
  static const bool registered = std::atexit(remove_run_folder) == 0;
  (void)registered;
  g_temp_directory = std::move(parent);
  g_run_folder = std::move(made);
  folder.path = g_run_folder.path();
  folder.intermediate = in_folder(folder.path, INTERMEDIATE_NAME);
  folder.scratch = in_folder(folder.path, SCRATCH_NAME);
  return 0;
}

const platform::Folder& held_run_folder() { return g_run_folder; }

void remove_run_folder() {
  if (!g_run_folder.is_open()) return;
  platform::remove_held_folder(g_temp_directory, g_run_folder);
  g_temp_directory.close();
}

void remove_scratch_file() {
  if (g_run_folder.is_open()) platform::remove_file_in(g_run_folder, SCRATCH_NAME);
}
