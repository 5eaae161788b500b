// POSIX implementation of the platform interface.
#include "platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

const char DIRECTORY_SEPARATOR = '/';
const char PATH_LIST_SEPARATOR = ':';
const char* const PROGRAM_SUFFIX = "";
const char* const USER_LIBRARY_FILE = "libkvrtusrt.so";

std::size_t fold_line_ends(char*, std::size_t length) { return length; }

bool is_same_file(const char* a, const char* b) {
  struct stat sa {};
  struct stat sb {};
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string own_program_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool regular_file_size(std::FILE* file, std::uint64_t& size) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

PathKind path_kind(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return PathKind::missing;
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
}

bool remove_file(const char* path) { return unlink(path) == 0; }

ReserveResult reserve_new_file(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return ReserveResult::reserved;
  }
  return errno == EEXIST ? ReserveResult::exists : ReserveResult::failed;
}

std::string temp_directory() {
  for (const char* variable : {"TMP", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0' && path_kind(value) != PathKind::missing) return value;
  }
  if (path_kind("/tmp") != PathKind::missing) return "/tmp";
  return ".";
}

std::string find_program_on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  for (const char* entry = path;; ++entry) {
    const char* end = std::strchr(entry, PATH_LIST_SEPARATOR);
    const size_t length = end != nullptr ? static_cast<size_t>(end - entry) : std::strlen(entry);
    if (length > 0 && entry[0] == '/') {
      std::string candidate(entry, length);
      candidate += '/';
      candidate += program;
      if (access(candidate.c_str(), X_OK) == 0 && path_kind(candidate.c_str()) == PathKind::other)
        return candidate;
    }
    if (end == nullptr) return {};
    entry = end;
  }
}

int run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child reports a failed exec through this pipe, which the exec closes
  // on success, so a program that cannot start is not mistaken for one that
  // exits with 127.
  int report[2];
  if (pipe(report) != 0) return -1;
  fcntl(report[0], F_SETFD, FD_CLOEXEC);
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    execv(program.c_str(), argv.data());
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return -1;
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (got > 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int process_exit_status(int step_status) { return step_status & 0xFF; }

LibraryHandle open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

const void* find_symbol(LibraryHandle library, const char* name) { return dlsym(library, name); }

void close_library(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace platform
