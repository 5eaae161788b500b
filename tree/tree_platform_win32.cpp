// Win32 implementation of the tree's platform interface.
#include "tree_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace tree_platform {

const bool REFUSES_WINDOWS_NAMES = true;
const bool NAMES_IGNORE_CASE = true;
const char* const NINJA_MISSING_HINT = "put ninja.exe on PATH";

LinkResult make_link(const std::string& target, const std::string& path, bool to_directory) {
  std::string native = target;
  for (char& c : native)
    if (c == '/') c = '\\';
  // Without developer mode the unprivileged flag is refused, or ignored and
  // the call fails for want of the privilege: both mean "not permitted".
  const DWORD flags = (to_directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (CreateSymbolicLinkA(path.c_str(), native.c_str(), flags) != 0) return LinkResult::made;
  const DWORD error = GetLastError();
  if (error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED ||
      error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED)
    return LinkResult::not_permitted;
  return LinkResult::failed;
}

unsigned processor_count() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

// Ninja starts a command with CreateProcess: one word in double quotes; a
// Windows file name holds no quote.
std::string quote_command_word(const std::string& word) { return '"' + word + '"'; }

}  // namespace tree_platform
