// POSIX implementation of the tree's platform interface.
#include "tree_platform.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace tree_platform {

const bool REFUSES_WINDOWS_NAMES = false;
const bool NAMES_IGNORE_CASE = false;
const char* const NINJA_MISSING_HINT = "install the Debian package ninja-build";

LinkResult make_link(const std::string& target, const std::string& path, bool) {
  if (symlink(target.c_str(), path.c_str()) == 0) return LinkResult::made;
  // EPERM is how symlink reports a file system that cannot hold symbolic links; other errors count
  // as plain failures.
  return errno == EPERM ? LinkResult::not_permitted : LinkResult::failed;
}

unsigned processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask respects limits such as taskset. The call fails when the kernel's mask is
  // larger than cpu_set_t, and then the count of online processors serves.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// Single quotes keep every byte; a quote itself is closed, escaped, reopened.
std::string quote_command_word(const std::string& word) {
  // For example, it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace tree_platform
