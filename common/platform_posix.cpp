// POSIX implementation of the platform interface.
#include "platform.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

const char DIRECTORY_SEPARATOR = '/';
const char PATH_LIST_SEPARATOR = ':';
const char* const PROGRAM_SUFFIX = "";
const char* const USER_LIBRARY_FILE = "libkvrtusrt.so";

void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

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

bool is_regular_file(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_standard_output_file(const char* path) {
  struct stat file {};
  if (stat(path, &file) != 0) return false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return true;
  }
  return false;
}

std::string make_private_directory(const std::string& parent) {
  std::string name = parent;
  if (name.empty() || name.back() != '/') name += '/';
  name += "portun-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) return {};
  return name;
}

namespace {
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}
}  // namespace

void remove_directory_tree(const char* path) {
  // Depth first, and links as the entries they are.
  nftw(path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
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

namespace {

constexpr int REQUEST_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set by the handler; the child's number, while one runs, lets it pass the
// signal on. pid_t fits: both are int on the systems this builds for.
volatile sig_atomic_t g_request = 0;
volatile sig_atomic_t g_child = 0;
static_assert(sizeof(pid_t) <= sizeof(sig_atomic_t));
sigset_t g_caught;  // the signals catch_termination took over

void on_request(int signal_number) {
  g_request = signal_number;
  const pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) kill(child, signal_number);
}

}  // namespace

void catch_termination() {
  std::signal(SIGPIPE, SIG_IGN);
  sigemptyset(&g_caught);
  struct sigaction action {};
  action.sa_handler = on_request;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : REQUEST_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : REQUEST_SIGNALS) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    if (sigaction(signal_number, &action, nullptr) == 0) sigaddset(&g_caught, signal_number);
  }
}

int termination_requested() { return g_request; }

void end_by_termination(int request) {
  std::signal(request, SIG_DFL);
  sigset_t only {};
  sigemptyset(&only);
  sigaddset(&only, request);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(request);
  _exit(128 + request);
}

int run_program(const std::string& program, const std::vector<std::string>& args, const char* output_file) {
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
  int output = -1;
  if (output_file != nullptr) {
    output = open(output_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      close(report[0]);
      close(report[1]);
      return -1;
    }
  }
  std::fflush(nullptr);
  // A request that comes meanwhile waits until the child is known (and its
  // own handlers are the default ones), so that it reaches the child.
  sigset_t before {};
  sigprocmask(SIG_BLOCK, &g_caught, &before);
  if (g_request != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(report[0]);
    close(report[1]);
    if (output >= 0) close(output);
    return 128 + g_request;
  }
  const pid_t child = fork();
  if (child == 0) {
    for (const int signal_number : REQUEST_SIGNALS)
      if (sigismember(&g_caught, signal_number) == 1) std::signal(signal_number, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(report[0]);
    if (output >= 0 && (dup2(output, 1) < 0 || dup2(output, 2) < 0)) _exit(127);
    execv(program.c_str(), argv.data());
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  g_child = child > 0 ? child : 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (output >= 0) close(output);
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
  pid_t waited = 0;
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  g_child = 0;
  if (waited < 0 || got > 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int process_exit_status(int step_status) { return step_status & 0xFF; }

namespace {

#if defined(__x86_64__)
constexpr unsigned NATIVE_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned NATIVE_MACHINE = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned NATIVE_MACHINE = EM_386;
#else
constexpr unsigned NATIVE_MACHINE = EM_NONE;  // elsewhere: not checked
#endif

#if UINTPTR_MAX > 0xFFFFFFFFu
using NativeHeader = Elf64_Ehdr;
using NativeSegment = Elf64_Phdr;
constexpr unsigned char NATIVE_CLASS = ELFCLASS64;
#else
using NativeHeader = Elf32_Ehdr;
using NativeSegment = Elf32_Phdr;
constexpr unsigned char NATIVE_CLASS = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char NATIVE_DATA = ELFDATA2LSB;
#else
constexpr unsigned char NATIVE_DATA = ELFDATA2MSB;
#endif

bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

bool read_at(int fd, std::uint64_t offset, void* into, std::size_t size) {
  return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool is_loadable_elf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  NativeHeader header {};
  if (!read_at(fd, 0, &header, sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != NATIVE_CLASS ||
      header.e_ident[EI_DATA] != NATIVE_DATA || header.e_ident[EI_VERSION] != EV_CURRENT ||
      header.e_type != ET_DYN || header.e_version != EV_CURRENT)
    return false;
  if (NATIVE_MACHINE != EM_NONE && header.e_machine != NATIVE_MACHINE) return false;
  if (header.e_phentsize != sizeof(NativeSegment) || header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
      !within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(NativeSegment), file_size))
    return false;
  if (header.e_shnum != 0 &&
      !within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, file_size))
    return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    NativeSegment segment {};
    if (!read_at(fd, header.e_phoff + std::uint64_t{i} * sizeof segment, &segment, sizeof segment)) return false;
    if (!within(segment.p_offset, segment.p_filesz, file_size)) return false;
  }
  return true;
}

}  // namespace

LibraryFileCheck check_library_file(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LibraryFileCheck::missing;
  const bool fit = is_loadable_elf(fd);
  close(fd);
  return fit ? LibraryFileCheck::fit : LibraryFileCheck::unfit;
}

LibraryHandle open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

const void* find_symbol(LibraryHandle library, const char* name) { return dlsym(library, name); }

void close_library(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

SystemError last_error() { return SystemError{errno, 0}; }

std::string error_text(SystemError error) { return std::strerror(error.runtime); }

const std::size_t LONGEST_PATH = PATH_MAX - 1;
const char* const NINJA_COMMAND_PREFIX = "exec ";

}  // namespace platform
