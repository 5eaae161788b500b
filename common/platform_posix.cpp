// POSIX implementation of the platform interface.
#include "platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Wraps system calls for processes, signals, shared libraries and files in plain functions that
// report failure by their return value, often with errno left for last_error. Signal handling
// rests on shared state: catch_termination installs a handler that records a request in g_request,
// and run_program puts the running child's number in g_child so that the handler can pass the
// signal on. Much of the file work goes through an open Folder descriptor plus a name checked by
// is_single_name, so a parent path that is renamed or replaced meanwhile does not redirect it.
// Whole files are written through AtomicFile: begin makes a temporary beside the target, the
// caller fills its stream, and commit renames it or abandon removes it. Error paths save errno
// before they clean up, since closing and unlinking can overwrite it.
extern char** environ;

namespace platform {

const char DIRECTORY_SEPARATOR = '/';
const char PATH_LIST_SEPARATOR = ':';
const char* const PROGRAM_SUFFIX = "";
const char* const USER_LIBRARY_FILE = "libkvrtusrt.so";

// Makes sure descriptors 0 to 2 are in use. Otherwise a file opened later could get number 1 or 2
// and receive whatever is printed there. It has to run before other files are opened.
void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD fails with EBADF just for a closed descriptor, so an open stream, or one that fails
    // otherwise, is left alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // If another number came back, the gap was not filled by this open, and the extra descriptor
    // must not stay behind.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

// Line ends need no folding here: the buffer stays untouched and its length is returned as it
// came.
std::size_t fold_line_ends(char*, std::size_t length) { return length; }

// Device and inode together identify a file, so two spellings, a hard link or a symbolic link to
// it all compare equal. If either path cannot be examined the answer is false, even when both
// strings are the same.
bool is_same_file(const char* a, const char* b) {
  struct stat sa {};
  struct stat sb {};
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reads the link the kernel keeps to the running executable. An empty result means it could not be
// read; install_folder relies on that.
std::string own_program_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold a cut path. With 256 bytes, 255 is accepted but 256 leads to another try with 512.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Asks the open stream rather than a path, so the answer is for the file actually held. `size` is
// left unchanged on failure, which includes pipes and devices.
bool regular_file_size(std::FILE* file, std::uint64_t& size) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Follows links, so a link to a folder counts as a directory. Any failure of stat reads as
// missing: a dangling link, but also a path that may not be searched.
PathKind path_kind(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return PathKind::missing;
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::other;
}

// unlink removes a link itself, not what it points to, and fails on a folder.
bool remove_file(const char* path) { return unlink(path) == 0; }

bool is_regular_file(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Tells whether the path is the file that standard output or standard error is redirected to, as
// after `> out.txt`. Comparing device and inode finds it under any spelling, and a closed stream
// is just skipped.
bool is_standard_output_file(const char* path) {
  struct stat file {};
  if (stat(path, &file) != 0) return false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return true;
  }
  return false;
}

// The first variable that is set, not empty and names something existing wins, TMP before TMPDIR.
// The current folder is the last resort, so the result is never empty.
std::string temp_directory() {
  for (const char* variable : {"TMP", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0' && path_kind(value) != PathKind::missing) return value;
  }
  if (path_kind("/tmp") != PathKind::missing) return "/tmp";
  return ".";
}

// Returns the first match in PATH order, or an empty string when PATH is unset or nothing fits.
std::string find_program_on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  for (const char* entry = path;; ++entry) {
    const char* end = std::strchr(entry, PATH_LIST_SEPARATOR);
    const size_t length = end != nullptr ? static_cast<size_t>(end - entry) : std::strlen(entry);
    // Empty and relative entries mean places under the current folder, so they are skipped: of
    // "/usr/bin::bin:/opt/x" the first and last are searched.
    if (length > 0 && entry[0] == '/') {
      std::string candidate(entry, length);
      candidate += '/';
      candidate += program;
      // X_OK also succeeds for a folder that may be searched, so the kind is checked too.
      if (access(candidate.c_str(), X_OK) == 0 && path_kind(candidate.c_str()) == PathKind::other)
        return candidate;
    }
    if (end == nullptr) return {};
    // Leaves `entry` on the separator; the loop's increment then steps past it.
    entry = end;
  }
}

namespace {

// The signals treated as a request to stop. The handler setup and the child's reset in run_program
// both walk this list, so a signal added here is covered in both.
constexpr int REQUEST_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set by the handler; the child's number, while one runs, lets it pass the
// signal on. pid_t fits: both are int on the systems this builds for.
volatile sig_atomic_t g_request = 0;
// Zero means no child is running. The handler must not pass zero to kill, which would signal the
// whole process group.
volatile sig_atomic_t g_child = 0;
static_assert(sizeof(pid_t) <= sizeof(sig_atomic_t));
sigset_t g_caught;  // the signals catch_termination took over

// Runs as a signal handler, so it keeps to what is allowed there: storing a sig_atomic_t and
// calling kill. The latest signal replaces an earlier one.
void on_request(int signal_number) {
  g_request = signal_number;
  const pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) kill(child, signal_number);
}

}  // namespace

// Takes over the request signals that are not ignored and notes them in g_caught, which
// run_program blocks around its fork. Call it before programs are run, or requests are neither
// recorded nor passed on.
void catch_termination() {
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  sigemptyset(&g_caught);
  struct sigaction action {};
  action.sa_handler = on_request;
  sigemptyset(&action.sa_mask);
  // Blocks the other request signals while the handler runs, so that one request does not
  // interrupt another between its two steps. SA_RESTART is not set, so waiting calls can return
  // EINTR; run_program's loops cope with that.
  for (const int signal_number : REQUEST_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : REQUEST_SIGNALS) {
    struct sigaction before {};
    // A signal ignored from the start, as SIGHUP is under nohup, stays ignored.
    if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    if (sigaction(signal_number, &action, nullptr) == 0) sigaddset(&g_caught, signal_number);
  }
}

// Zero until a request comes, then the signal's number, which can be handed to end_by_termination.
int termination_requested() { return g_request; }

// Ends the process by the signal itself, so that a parent sees a death by signal and not an
// ordinary exit. The default action must be back and the signal unblocked before raise, or it
// would run the handler or stay pending.
void end_by_termination(int request) {
  std::signal(request, SIG_DFL);
  sigset_t only {};
  sigemptyset(&only);
  sigaddset(&only, request);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(request);
  // Reached if the signal did not end the process; the status follows the shell's convention, 143
  // for SIGTERM (15).
  _exit(128 + request);
}

// Runs a program and waits for it. The result is its exit status, 128 plus the signal's number
// when a signal ended it, or -1 when it could not be started or waited for. `args` becomes the
// whole argv, so its first element is the name the program sees as its own. `program` is used as a
// path, without a search of PATH.
int run_program(const std::string& program, const std::vector<std::string>& args, const char* output_file,
                const char* working_folder) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers lead into `args`, which therefore has to stay unchanged until the exec. execv
  // takes char* by its old signature but does not write to the strings.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child reports a failed exec through this pipe, which the exec closes
  // on success, so a program that cannot start is not mistaken for one that
  // exits with 127.
  int report[2];
  if (pipe(report) != 0) return -1;
  fcntl(report[0], F_SETFD, FD_CLOEXEC);
  // Close-on-exec on the writing end is what tells success: a working exec closes it, and the
  // parent's read then finds the end of the pipe.
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  int output = -1;
  if (output_file != nullptr) {
    // Opened before the fork, so a relative name is taken from the caller's folder, not from
    // `working_folder`, and a failure can be returned directly.
    output = open(output_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      close(report[0]);
      close(report[1]);
      return -1;
    }
  }
  // Text still buffered here would otherwise appear after the child's output when both write to
  // the same place.
  std::fflush(nullptr);
  // A request that comes meanwhile waits until the child is known (and its
  // own handlers are the default ones), so that it reaches the child.
  sigset_t before {};
  sigprocmask(SIG_BLOCK, &g_caught, &before);
  // Checked after the block, so a request cannot slip in between the check and the fork: an
  // earlier one is seen here, and a later one waits until the mask is restored.
  if (g_request != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(report[0]);
    close(report[1]);
    if (output >= 0) close(output);
    return 128 + g_request;
  }
  // From here to the exec the child must not return or call exit, which would run the parent's
  // cleanup and flush its streams a second time; hence _exit on each failing path.
  const pid_t child = fork();
  if (child == 0) {
    for (const int signal_number : REQUEST_SIGNALS)
      if (sigismember(&g_caught, signal_number) == 1) std::signal(signal_number, SIG_DFL);
    // The mask survives an exec, so without this the program would start with the request signals
    // blocked. The handlers are reset first, so a waiting signal meets the default action.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(report[0]);
    if (output >= 0 && (dup2(output, 1) < 0 || dup2(output, 2) < 0)) _exit(127);
    // The folder is changed before the exec, so a relative `program` is looked up from
    // `working_folder`.
    if (working_folder == nullptr || chdir(working_folder) == 0) execv(program.c_str(), argv.data());
    // Saved at once; a failed chdir and a failed execv are both reported this way.
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // Set while the signals are still blocked. A request held back so far is delivered by the next
  // line, and the handler then finds the child's number.
  g_child = child > 0 ? child : 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // The parent's copy of the writing end has to go before the read below, or the end of the pipe
  // would never come.
  close(report[1]);
  if (output >= 0) close(output);
  if (child < 0) {
    close(report[0]);
    return -1;
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    // Returns 0 once the exec has succeeded, or the bytes of an errno value when it failed. It
    // waits until one of the two has happened.
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  pid_t waited = 0;
  // A request interrupts the wait, but the child still has to be collected: it got the signal too
  // and may take a while to finish.
  while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  g_child = 0;
  // Bytes in the pipe mean the program never started, so the child's own exit status of 127 is not
  // passed on.
  if (waited < 0 || got > 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A process can hand on the low 8 bits of its status: -1 from run_program becomes 255, while 143
// stays as it is.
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

// Tests that a range lies in the file without adding, since offset + size could wrap. With offset
// 10, size 2^64 - 5 and a file of 100 bytes the sum would wrap to 5 and pass; here the size is
// compared with 90 and fails.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

// A short read counts as failure, so a structure is either filled completely or rejected. pread
// leaves the descriptor's position alone.
bool read_at(int fd, std::uint64_t offset, void* into, std::size_t size) {
  return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Checks the headers of a shared object before the loader sees it: kind, word size, byte order and
// machine must match this build, and the header tables and segments must lie inside the file. A
// file cut short could otherwise be mapped past its end and fault when touched.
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
  // The entry size must match because the entries are read as NativeSegment. PN_XNUM means that
  // the real count is stored elsewhere, so such a file is turned down.
  if (header.e_phentsize != sizeof(NativeSegment) || header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
      !within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(NativeSegment), file_size))
    return false;
  // The section table may be absent, as it is not needed for loading, but if a count is given the
  // table must fit.
  if (header.e_shnum != 0 &&
      !within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, file_size))
    return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    NativeSegment segment {};
    if (!read_at(fd, header.e_phoff + std::uint64_t{i} * sizeof segment, &segment, sizeof segment)) return false;
    // p_filesz is the part taken from the file; the size in memory may be larger, as for zeroed
    // data, and is not compared.
    if (!within(segment.p_offset, segment.p_filesz, file_size)) return false;
  }
  return true;
}

}  // namespace

// Separates a library that is not there from one that is there but cannot be used. A file that
// exists but may not be opened counts as unfit, not missing.
LibraryFileCheck check_library_file(const char* path) {
  // Not blocking: a FIFO in its place would wait for a writer forever.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? LibraryFileCheck::missing : LibraryFileCheck::unfit;
  const bool fit = is_loadable_elf(fd);
  close(fd);
  return fit ? LibraryFileCheck::fit : LibraryFileCheck::unfit;
}

// RTLD_NOW resolves the functions at once, so an undefined one fails here and not at its first
// call. RTLD_LOCAL keeps the library's symbols from satisfying libraries loaded later.
LibraryHandle open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

// The address points into the library and must not be used after close_library.
const void* find_symbol(LibraryHandle library, const char* name) { return dlsym(library, name); }

void close_library(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

// Reads errno as it stands, so it has to be called right after the failure, before another call
// changes it.
SystemError last_error() { return SystemError{errno, 0}; }

std::string error_text(SystemError error) { return std::strerror(error.runtime); }

// --- Names of files that may not exist yet ---

namespace {

struct SplitName {
  std::string folder;  // "." without one, "/" for the root
  std::string last;
};

// Splits at the last slash: "x" gives "." and "x", "/x" gives "/" and "x", and "a/b/" gives "a/b"
// and an empty name.
SplitName split_last_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string("."), path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// Also answers for files not made yet: they are the same when their last names match and their
// folders are one folder. "out/x" and "./out/x" match as soon as "out" exists; without the folder
// the answer is false.
bool names_same_file(const char* a, const char* b) {
  if (is_same_file(a, b)) return true;
  const SplitName split_a = split_last_name(a);
  const SplitName split_b = split_last_name(b);
  // "", "." and ".." name folders, never a file to be made.
  const std::string& last = split_a.last;
  if (last != split_b.last || last.empty() || last == "." || last == "..") return false;
  return is_same_file(split_a.folder.c_str(), split_b.folder.c_str());
}

}  // namespace platform

// ---- Safe file operations ------------------------------------------------

namespace platform {

const char* const TRUST_HINT =
    "To trust a folder all the same, add its absolute path to PORTUN_TRUSTED_FOLDERS (':' between paths).";

namespace {

// A single name inside a folder: no separator, not empty, not "." or "..".
bool is_single_name(const std::string& name) {
  // A zero byte would end the name early in a system call, so the name used would differ from the
  // one checked.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    // Set here so that callers which merely return false still leave a reason for last_error.
    errno = EINVAL;
    return false;
  }
  return true;
}

// Lends the descriptor; the Folder still owns it and closes it.
int fd_of(const Folder& folder) { return static_cast<int>(folder.native()); }

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// Drops ".", empty parts and (lexically) "..": "/a/./b//c/../" is "/a/b".
std::string normalised_absolute(const std::string& path) {
  // An empty or relative path is put behind the current folder. The result is empty when that
  // folder cannot be determined.
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    std::string here(PATH_MAX, '\0');
    if (getcwd(here.data(), here.size()) == nullptr) return {};
    here.resize(std::strlen(here.c_str()));
    whole = here + '/' + path;
  }
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= whole.size()) {
    std::size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(at, end - at);
    if (part == "..") {
      // A ".." at the root has nothing to drop and stays there: "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += '/' + part;
  return out.empty() ? "/" : out;
}

// Unlike normalised_absolute this follows links, so the path must exist. On failure the result is
// empty and errno tells why, which resolved_path reads.
std::string real_path(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out = resolved;
  // realpath allocated the buffer, because it was given none, and leaves it to the caller.
  std::free(resolved);
  return out;
}

// The trusted folders as named and as resolved.
std::vector<std::string> trusted_folders() {
  std::vector<std::string> out;
  const char* list = std::getenv("PORTUN_TRUSTED_FOLDERS");
  if (list == nullptr) return out;
  const std::string all = list;
  std::size_t at = 0;
  // Runs one step past the last separator, so a final entry without one is still taken; empty
  // entries are dropped below.
  while (at <= all.size()) {
    std::size_t end = all.find(PATH_LIST_SEPARATOR, at);
    if (end == std::string::npos) end = all.size();
    const std::string entry = all.substr(at, end - at);
    // Relative entries would depend on where the user stands.
    if (!entry.empty() && entry[0] == '/') {
      // Both forms are needed: check_folder_safe compares the path as named, while walk_checked
      // compares paths whose links are already resolved.
      out.push_back(normalised_absolute(entry));
      const std::string resolved = real_path(entry);
      if (!resolved.empty()) out.push_back(resolved);
    }
    at = end + 1;
  }
  return out;
}

// `folder` is a trusted folder or an ancestor of one.
bool is_trusted(const std::string& folder, const std::vector<std::string>& trusted) {
  for (const std::string& entry : trusted) {
    if (entry == folder) return true;
    // The slash after the match keeps to whole names: with "/home/ann/x" trusted, "/home/ann"
    // passes but "/home/an" does not. An ancestor has to pass, or the walk would stop before it
    // reached the trusted folder.
    if (folder == "/" || (entry.size() > folder.size() && entry.compare(0, folder.size(), folder) == 0 &&
                          entry[folder.size()] == '/'))
      return true;
  }
  return false;
}

// Empty when `st` (of a folder) is safe, else the reason.
std::string unsafe_reason(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a link";
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  // Folders of this user or of root pass; any other owner could change the entries at will.
  if (st.st_uid != geteuid() && st.st_uid != 0) return "owned by another user";
  // With the sticky bit, as on /tmp, users cannot remove or rename each other's entries, so write
  // permission for others is accepted.
  if ((st.st_mode & S_ISVTX) == 0) {
    if ((st.st_mode & S_IWOTH) != 0) return "writable by others";
    if ((st.st_mode & S_IWGRP) != 0) return "writable by its group";
  }
  return {};
}

FolderCheck refused(const std::string& folder, std::string reason) { return FolderCheck{false, folder, std::move(reason)}; }

// Links followed in one check, as the system's own limit.
constexpr int LINK_LIMIT = 40;

// Walks `path` (absolute) as the system resolves it, from the root, and
// checks each folder whose entries decide where it leads. A link on the way
// lies in a folder already found safe, so no one else can change it; its
// target is walked the same way. A link as the last name is refused when
// `refuse_last_link`, else followed. On success `reached` is the folder the
// path leads to, without links.
FolderCheck walk_checked(const std::string& path, const std::vector<std::string>& trusted, bool refuse_last_link,
                         int& links, std::string& reached) {
  // Empty parts and "." are dropped but ".." is kept: after a link its meaning depends on where
  // the link led, so it cannot be removed from the text beforehand.
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && path.compare(at, end - at, ".") != 0) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  std::string current = "/";
  struct stat st {};
  if (lstat("/", &st) != 0) return refused("/", error_text(last_error()));
  if (!is_trusted(current, trusted) && !unsafe_reason(st).empty()) return refused("/", unsafe_reason(st));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      // `current` has no links, so its parent is the one the system takes.
      const std::size_t slash = current.rfind('/');
      current = slash == 0 ? "/" : current.substr(0, slash);
      continue;
    }
    const std::string next = joined(current, parts[i]);
    if (lstat(next.c_str(), &st) != 0) return refused(next, error_text(last_error()));
    if (S_ISLNK(st.st_mode)) {
      if (i + 1 == parts.size() && refuse_last_link) return refused(next, "a link");
      // `links` is shared with the nested walks, so the limit covers the whole check and ends a
      // loop of links.
      if (++links > LINK_LIMIT) return refused(next, error_text(SystemError{ELOOP, 0}));
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(next.c_str(), target.data(), target.size());
      // readlink does not report a cut target, so a full buffer is refused rather than followed.
      if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return refused(next, error_text(last_error()));
      target.resize(static_cast<std::size_t>(length));
      // A relative target counts from the folder that holds the link, which is `current`.
      if (target.empty() || target[0] != '/') target = joined(current, target);
      // The last name of a link's target may itself be a link, hence false. On success `current`
      // is where the link led, already checked, so the loop goes on with the next part.
      FolderCheck through = walk_checked(target, trusted, false, links, current);
      if (!through.safe) return through;
      continue;
    }
    if (!is_trusted(next, trusted)) {
      const std::string reason = unsafe_reason(st);
      // A trusted folder is spared the tests of owner and mode, but it still has to be a folder.
      if (!reason.empty()) return refused(next, reason);
    } else if (!S_ISDIR(st.st_mode)) {
      return refused(next, "not a folder");
    }
    current = next;
  }
  reached = current;
  return FolderCheck{true, {}, {}};
}

}  // namespace

// Accepts a path when each folder on the way to it is safe or trusted; otherwise the result names
// the folder at fault and the reason. Trusted paths are read from the environment at each call.
FolderCheck check_folder_safe(const std::string& path) {
  const std::vector<std::string> trusted = trusted_folders();
  // A trusted folder is trusted as the user names it, a link too.
  const std::string named = normalised_absolute(path);
  for (const std::string& entry : trusted)
    if (entry == named) return FolderCheck{true, {}, {}};
  // Built from the path as given, not from `named`, whose ".." were removed without regard to
  // links: with "/a/l" a link to "/x/y", "/a/l/.." is "/x" and not "/a".
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    std::string here(PATH_MAX, '\0');
    if (getcwd(here.data(), here.size()) == nullptr) return refused(path, error_text(last_error()));
    here.resize(std::strlen(here.c_str()));
    absolute = joined(here, path);
  }
  int links = 0;
  std::string reached;
  return walk_checked(absolute, trusted, true, links, reached);
}

// Marks the folder closed afterwards, so that calling it again does not close a descriptor number
// that has since been reused.
void Folder::close() {
  if (native_ != INVALID) ::close(static_cast<int>(native_));
  native_ = INVALID;
}

namespace {
// O_NOFOLLOW concerns the last name alone: a link there makes the open fail, while links earlier
// in the path are still followed. O_DIRECTORY refuses anything but a folder.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

// `out` is replaced after a successful open; on failure it keeps what it held.
bool open_folder(const std::string& path, Folder& out) {
  const int fd = open(path.c_str(), FOLDER_FLAGS);
  if (fd < 0) return false;
  out = Folder(fd, path);
  return true;
}

// Looks the name up from the held descriptor. The joined path is kept for its text, which
// remove_held_folder takes the name from.
bool open_subfolder(const Folder& parent, const std::string& name, Folder& out) {
  if (!is_single_name(name)) return false;
  const int fd = openat(fd_of(parent), name.c_str(), FOLDER_FLAGS);
  if (fd < 0) return false;
  out = Folder(fd, joined(parent.path(), name));
  return true;
}

namespace {

// Six characters from [A-Za-z0-9] that no one can guess.
std::string random_suffix() {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is called
  // until the array is full.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  for (const unsigned char b : bytes) out += ALPHABET[b % (sizeof ALPHABET - 1)];
  return out;
}

// Bounds the search for a free name in make_private_folder and AtomicFile::begin, where each
// attempt draws a new suffix.
constexpr int NAME_ATTEMPTS = 100;

}  // namespace

bool make_private_folder(const std::string& parent, const char* prefix, Folder& out) {
  Folder held;
  return open_folder(parent, held) && make_private_folder(held, prefix, out);
}

// Makes a folder with mode 0700 under a random name and returns it open. mkdirat fails on an
// existing name, and just that failure leads to another attempt.
bool make_private_folder(const Folder& held, const char* prefix, Folder& out) {
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = std::string(prefix) + random_suffix();
    if (mkdirat(fd_of(held), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    Folder made;
    if (!open_subfolder(held, name, made)) return false;
    // What was opened is checked, not what the name meant a moment ago.
    struct stat st {};
    if (fstat(fd_of(made), &st) != 0) return false;
    // If the name was replaced between the making and the opening, the opened folder can belong to
    // someone else; it is then refused and not used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
      errno = EPERM;
      return false;
    }
    // The umask may have taken bits it needs.
    if ((st.st_mode & 07777) != 0700 && (fchmod(fd_of(made), 0700) != 0 || fstat(fd_of(made), &st) != 0))
      return false;
    // Looks at the mode again after fchmod, since a file system may accept the change without
    // keeping it.
    if ((st.st_mode & 07777) != 0700) {
      errno = EPERM;
      return false;
    }
    out = std::move(made);
    return true;
  }
  errno = EEXIST;
  return false;
}

// Creates a new file and never opens an existing one: O_EXCL fails with EEXIST, which
// AtomicFile::begin uses to try another name. The umask still takes bits from `mode`.
std::FILE* create_file_in(const Folder& folder, const std::string& name, unsigned mode) {
  if (!is_single_name(name)) return nullptr;
  const int fd = openat(fd_of(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return nullptr;
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    // The file was made by this call, so it is removed again when no stream can be had for it.
    unlinkat(fd_of(folder), name.c_str(), 0);
    errno = error;
  }
  return stream;
}

std::FILE* open_file_in(const Folder& folder, const std::string& name) {
  if (!is_single_name(name)) return nullptr;
  // Non-blocking, so a FIFO planted there cannot hold the open.
  const int fd = openat(fd_of(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Keeps the result because the cause differs: a failed fstat has its own errno, while a file of
  // the wrong kind gets EINVAL.
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    const int error = known ? EINVAL : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  std::FILE* stream = nullptr;
  // The flag was needed for the open alone; the caller gets a stream with ordinary blocking reads.
  if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

bool make_folder_in(const Folder& folder, const std::string& name, unsigned mode) {
  return is_single_name(name) && mkdirat(fd_of(folder), name.c_str(), static_cast<mode_t>(mode)) == 0;
}

// Takes files and links; for a folder unlinkat fails without AT_REMOVEDIR.
bool remove_file_in(const Folder& folder, const std::string& name) {
  return is_single_name(name) && unlinkat(fd_of(folder), name.c_str(), 0) == 0;
}

// Removes a file, a link or a folder with its contents, calling remove_contents and through it
// itself for each level. A name that is already gone counts as success, so the call can be
// repeated. Links are removed, not followed.
bool remove_tree_in(const Folder& folder, const std::string& name) {
  if (!is_single_name(name)) return false;
  struct stat st {};
  if (fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(fd_of(folder), name.c_str(), 0) == 0 || errno == ENOENT;
  Folder inner;
  // A folder swapped for a link since the look fails here and is then
  // removed as the link it is.
  if (!open_subfolder(folder, name, inner)) {
    if (errno != ELOOP && errno != ENOTDIR) return errno == ENOENT;
    return unlinkat(fd_of(folder), name.c_str(), 0) == 0 || errno == ENOENT;
  }
  // What could not be emptied makes the removal below fail and say why.
  remove_contents(inner);
  // The descriptor is no longer needed once the contents are gone, so it is released before the
  // folder itself.
  inner.close();
  return unlinkat(fd_of(folder), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool remove_contents(const Folder& folder) {
  std::vector<std::string> names;
  // What was listed before a failed listing is removed all the same.
  bool all = list_folder_in(folder, names);
  // The removal stands before `all` so that it runs even after an earlier failure; the other way
  // round, && would skip the remaining names.
  for (const std::string& name : names) all = remove_tree_in(folder, name) && all;
  return all;
}

namespace {

std::string last_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

// Empties and removes a folder that is held open, but removes the name just when it still means
// that same folder. The result is true when the contents are gone and no removal failed.
bool remove_held_folder(const Folder& parent, Folder& held) {
  const std::string name = last_name(held.path());
  const bool emptied = remove_contents(held);
  struct stat own {};
  struct stat there {};
  // The identity has to be taken before the close, as it is what the name is compared with below.
  const bool known = fstat(fd_of(held), &own) == 0;
  held.close();
  if (!known || !is_single_name(name)) return false;
  if (fstatat(fd_of(parent), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT && emptied;
  // The name now belongs to something else, which is left alone.
  if (there.st_dev != own.st_dev || there.st_ino != own.st_ino) return emptied;
  return unlinkat(fd_of(parent), name.c_str(), AT_REMOVEDIR) == 0 && emptied;
}

// Both names are checked before anything is moved. An existing file at the new name is replaced in
// one step, and the two folders must be on the same file system.
bool rename_in(const Folder& from, const std::string& old_name, const Folder& to, const std::string& new_name) {
  return is_single_name(old_name) && is_single_name(new_name) &&
         renameat(fd_of(from), old_name.c_str(), fd_of(to), new_name.c_str()) == 0;
}

// A missing name is not an error: the result is true with `out` at its default values. False means
// that the name was invalid or could not be examined. A link is described itself, not its target.
bool identity_in(const Folder& folder, const std::string& name, FileIdentity& out) {
  if (!is_single_name(name)) return false;
  struct stat st {};
  out = FileIdentity{};
  if (fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mode = static_cast<unsigned>(st.st_mode & 07777);
  if (S_ISREG(st.st_mode))
    out.type = FileType::regular;
  else if (S_ISDIR(st.st_mode))
    out.type = FileType::folder;
  else if (S_ISLNK(st.st_mode))
    out.type = FileType::link;
  else
    out.type = FileType::other;
  return true;
}

namespace {

// The folder part and the last name of a file's path; false when the path
// names no file ("", "dir/", "..").
bool split_target(const std::string& target, std::string& folder, std::string& name) {
  const std::size_t slash = target.rfind('/');
  name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A bare name lies in ".", and "/x" lies in "/", where cutting at the slash would leave an empty
  // folder.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (!is_single_name(name)) return false;
  return true;
}

// The folder holding `target`, opened; links in the folder's own path are the
// user's to make, so they are followed there.
bool open_target_folder(const std::string& target, Folder& folder, std::string& name) {
  std::string folder_path;
  if (!split_target(target, folder_path, name)) return false;
  const int fd = open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  folder = Folder(fd, folder_path);
  return true;
}

}  // namespace

// Drops a write still under way, then opens the target's folder and makes the temporary there: in
// the same folder the final rename cannot cross file systems. The target itself is not touched
// before commit.
bool AtomicFile::begin(const std::string& target, unsigned mode) {
  abandon();
  if (!open_target_folder(target, folder_, name_)) return false;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::string temporary = "." + name_ + "." + random_suffix();
    stream_ = create_file_in(folder_, temporary, mode);
    if (stream_ != nullptr) {
      temporary_ = std::move(temporary);
      return true;
    }
    // Any other error, such as a folder that may not be written, would come back with each new
    // name.
    if (errno != EEXIST) break;
  }
  folder_.close();
  return false;
}

// Puts the finished file in place, or removes the temporary and leaves the old target as it was.
// Either way the stream is closed and must not be used again.
bool AtomicFile::commit() {
  if (stream_ == nullptr) {
    errno = EBADF;
    return false;
  }
  bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  int error = errno;
  // Closed even after a failed flush, and checked because closing can report a write error of its
  // own. The rename waits for it, so that a file known to be incomplete does not replace the
  // target.
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (written && !closed) error = errno;
  written = written && closed;
  if (written && renameat(fd_of(folder_), temporary_.c_str(), fd_of(folder_), name_.c_str()) == 0) {
    // Cleared after the rename so that a later abandon has no name to remove.
    temporary_.clear();
    folder_.close();
    return true;
  }
  if (written) error = errno;
  // The stream is already closed and null here, so this removes the temporary and closes the
  // folder.
  abandon();
  errno = error;
  return false;
}

// May be called in any state, also twice: what is not there is skipped. errno is kept, so a caller
// can clean up first and report the failure afterwards.
void AtomicFile::abandon() {
  const int error = errno;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  // Has to come before the folder is closed, as the name is looked up through its descriptor.
  if (!temporary_.empty() && folder_.is_open()) unlinkat(fd_of(folder_), temporary_.c_str(), 0);
  temporary_.clear();
  folder_.close();
  errno = error;
}

bool write_file_atomically(const std::string& target, std::string_view bytes, unsigned mode) {
  AtomicFile file;
  if (!file.begin(target, mode)) return false;
  // Empty content skips the write, since a view without bytes may have a null pointer; the target
  // then becomes an empty file.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    file.abandon();
    return false;
  }
  return file.commit();
}

namespace {

bool copy_stream(std::FILE* from, std::FILE* to) {
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, from);
    if (got > 0 && std::fwrite(buffer, 1, got, to) != got) return false;
    // A short read means the end or an error, and ferror tells them apart. A file of exactly 65536
    // bytes takes a second read that returns 0.
    if (got < sizeof buffer) return std::ferror(from) == 0;
  }
}

}  // namespace

// Tries a rename, which replaces the target in one step and keeps the file's own mode. Across file
// systems it copies through an AtomicFile instead, and there `mode` applies.
bool move_file_into_place(const Folder& from, const std::string& name, const std::string& target, unsigned mode) {
  if (!is_single_name(name)) return false;
  Folder to;
  std::string target_name;
  if (!open_target_folder(target, to, target_name)) return false;
  if (renameat(fd_of(from), name.c_str(), fd_of(to), target_name.c_str()) == 0) return true;
  // EXDEV means two file systems, the one case in which copying helps.
  if (errno != EXDEV) return false;
  std::FILE* source = open_file_in(from, name);
  if (source == nullptr) return false;
  AtomicFile copy;
  // The umask may have taken bits when the temporary was made, so the mode is set again before the
  // file gets its final name.
  if (!copy.begin(target, mode) || fchmod(fileno(copy.stream()), mode) != 0) {
    const int error = errno;
    std::fclose(source);
    errno = error;
    return false;
  }
  const bool copied = copy_stream(source, copy.stream());
  const int error = errno;
  std::fclose(source);
  if (!copied) {
    copy.abandon();
    errno = error;
    return false;
  }
  if (!copy.commit()) return false;
  // The source goes last, when the copy is in place, so a failure before this point leaves it
  // intact. The move counts as done even if this removal fails.
  unlinkat(fd_of(from), name.c_str(), 0);
  return true;
}

// Reads the whole content, with `limit` as the largest size accepted. `out` is emptied first and
// filled just on ok, so no partial content gets out. Devices are read as well, while pipes,
// sockets and folders are refused.
ReadStatus read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::failed;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return ReadStatus::failed;
  }
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return ReadStatus::not_regular;
  }
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return ReadStatus::too_large;
  }
  // One byte past the limit tells a file that grew, or a device that never
  // ends, from one that fits.
  std::string data;
  // Sized once: growing a rules file's worth by doubling copies it and maps
  // and unmaps every step.
  if (S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return ReadStatus::failed;
    }
    if (got == 0) break;
    // Checked before the bytes are added, for files whose stated size was too small and for
    // devices. With a limit of 100000, a first block of 65536 passes and a second of 40000 makes
    // 105536, which is too large.
    if (data.size() + static_cast<std::size_t>(got) > limit) {
      ::close(fd);
      return ReadStatus::too_large;
    }
    data.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  out = std::move(data);
  return ReadStatus::ok;
}

// The mode that a file newly made from a source of this mode would get: with umask 022, 0666 gives
// 0644 and 0777 gives 0755. Set-user-ID, set-group-ID and sticky bits are dropped.
unsigned creation_mode(unsigned source_mode) {
  // umask returns the old mask only when it sets a new one, so the old one is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return source_mode & 0777u & ~static_cast<unsigned>(mask);
}

std::string install_folder() {
  const std::string self = own_program_path();
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : self.substr(0, slash);
}

// Gives a path beside the running program without checking that a file is there; empty when the
// program's own path is unknown.
std::string installed_file(const std::string& name) {
  const std::string folder = install_folder();
  return folder.empty() ? std::string() : joined(folder, name);
}

std::string companion_program(const char* name) { return installed_file(std::string(name) + PROGRAM_SUFFIX); }

}  // namespace platform

// ---- Whole trees ------------------------------------------------------------

namespace platform {

const bool REFUSES_WINDOWS_NAMES = false;
const bool NAMES_IGNORE_CASE = false;
const char* const NINJA_MISSING_HINT = "install the Debian package ninja-build";
const char* const CTAGS_MISSING_HINT = "install the Debian package universal-ctags";

// The target is stored as text and need not exist. The unnamed flag has no effect here. EPERM, as
// from a file system without links, is told apart from other failures.
LinkResult make_link(const std::string& target, const std::string& path, bool) {
  if (symlink(target.c_str(), path.c_str()) == 0) return LinkResult::made;
  return errno == EPERM ? LinkResult::not_permitted : LinkResult::failed;
}

void keep_freed_blocks() {
#ifdef __GLIBC__
  // Blocks up to this size come from the heap, which keeps what is freed.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
#endif
}

unsigned processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on, which can be fewer than the machine has. The
  // call fails when the machine has more than a cpu_set_t can hold; then the number online is
  // used, and at least 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// Single quotes keep every byte; a quote itself is closed, escaped, reopened.
std::string quote_command_word(const std::string& word) {
  // Example: it's becomes 'it'\''s', which a shell reads as one word. An empty word becomes '' and
  // so still counts as an argument.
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

// Opens a file for reading and says in `status` why when it returns null. Links are followed,
// unlike in open_file_in.
std::FILE* open_regular_file(const std::string& path, ReadStatus& status) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::failed;
    return nullptr;
  }
  struct stat st {};
  // Holds if fstat fails; otherwise the next line replaces it.
  status = ReadStatus::failed;
  if (fstat(fd, &st) == 0) status = S_ISREG(st.st_mode) ? ReadStatus::ok : ReadStatus::not_regular;
  // Reads of a regular file never wait, but the flag would leak into code
  // that expects a plain stream.
  const int flags = status == ReadStatus::ok ? fcntl(fd, F_GETFL) : -1;
  std::FILE* stream = nullptr;
  if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    // Opening a folder or a pipe succeeded, so errno says nothing about the refusal and gets a
    // fitting value.
    const int error = status == ReadStatus::not_regular ? EINVAL : errno;
    if (status == ReadStatus::ok) status = ReadStatus::failed;
    ::close(fd);
    errno = error;
  }
  return stream;
}

// POSIX streams make no difference between text and binary, so the ordinary stream serves.
std::FILE* binary_standard_input() { return stdin; }

// off_t is signed, so an offset above its maximum would turn negative in the cast; it is refused
// first with EOVERFLOW.
bool seek_file(std::FILE* stream, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EOVERFLOW;
    return false;
  }
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// ERANGE means that the buffer is too short, so it is doubled from 256 until the path fits. Other
// failures, such as a folder that was removed, give an empty string.
std::string current_folder() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}
// --- Permission bits of one file ---

bool regular_file_mode(const char* path, unsigned& mode) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode = st.st_mode & 07777;
  return true;
}

bool set_file_mode(std::FILE* file, unsigned mode) { return fchmod(fileno(file), mode) == 0; }

// ---- Mode bits of a file in a held folder ---------------------------------

bool set_mode_in(const Folder& folder, const std::string& name, unsigned mode) {
  if (!is_single_name(name)) return false;
  // Not opened first: a file of mode 0200 cannot be opened for reading.
  // The name is checked not to be a link; only the folder's holder can swap it.
  struct stat st {};
  if (fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // Flag 0 would follow a link, which is why the name was examined first.
  return fchmodat(fd_of(folder), name.c_str(), static_cast<mode_t>(mode), 0) == 0;
}

// ---- A tree run -------------------------------------------------------------

const std::size_t LONGEST_PATH = PATH_MAX - 1;
// With exec the shell replaces itself by the command instead of staying as its parent, so a signal
// to that process reaches the command.
const char* const NINJA_COMMAND_PREFIX = "exec ";

// Fails on a folder with entries and on anything that is not a folder, so nothing else is lost.
bool remove_empty_folder_in(const Folder& folder, const std::string& name) {
  return is_single_name(name) && unlinkat(fd_of(folder), name.c_str(), AT_REMOVEDIR) == 0;
}

// Lists the names without "." and "..", in the order the system gives them. If reading breaks off,
// the result is false but the names found so far stay in `names`, and remove_contents makes use of
// them.
bool list_folder_in(const Folder& folder, std::vector<std::string>& names) {
  // fdopendir takes over its descriptor and closedir closes it, so a copy is handed over and the
  // Folder stays open.
  const int copy = fcntl(fd_of(folder), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return false;
  }
  // The copy shares the position of the held descriptor.
  rewinddir(listing);
  names.clear();
  // readdir returns null both at the end and on an error; errno still being zero afterwards is the
  // sign of a normal end.
  errno = 0;
  while (const struct dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  closedir(listing);
  errno = error;
  return error == 0;
}

bool read_link_in(const Folder& folder, const std::string& name, std::string& target) {
  if (!is_single_name(name)) return false;
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = readlinkat(fd_of(folder), name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    // As in own_program_path, a full buffer may hold a cut target and is enlarged. `target` is set
    // just on success.
    if (static_cast<std::size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Describes the open file itself, so the answer holds even if its name was moved or replaced. A
// descriptor opened the usual way has already followed any link, so there is no case for one.
bool identity_of(std::FILE* file, FileIdentity& out) {
  out = FileIdentity{};
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return false;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mode = static_cast<unsigned>(st.st_mode & 07777);
  out.type = S_ISREG(st.st_mode) ? FileType::regular : S_ISDIR(st.st_mode) ? FileType::folder : FileType::other;
  return true;
}

// The 1 lets an existing value be replaced. Programs started later by run_program inherit it,
// since execv passes on the current environment.
bool set_environment(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0; }

// Times are nanoseconds since 1970 in one signed number, the unit that size_and_time_in returns
// and set_time_in takes.
const std::int64_t TIME_TICKS_PER_SECOND = 1000000000;

bool size_and_time_in(const Folder& folder, const std::string& name, std::uint64_t& size, std::int64_t& time) {
  struct stat st {};
  if (!is_single_name(name) || fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * TIME_TICKS_PER_SECOND + st.st_mtim.tv_nsec;
  return true;
}

bool set_time_in(const Folder& folder, const std::string& name, std::int64_t time) {
  struct timespec times[2] {};
  // Leaves the access time as it is; just the modification time is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time / TIME_TICKS_PER_SECOND);
  times[1].tv_nsec = static_cast<long>(time % TIME_TICKS_PER_SECOND);
  // Division rounds toward zero, so a time before 1970 can leave a negative remainder, which the
  // system refuses. A time of -1 gives 0 seconds and -1, corrected to -1 seconds and 999999999.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += TIME_TICKS_PER_SECOND;
    --times[1].tv_sec;
  }
  struct stat st {};
  return is_single_name(name) && fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISLNK(st.st_mode) && utimensat(fd_of(folder), name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Like identity_in, but for a whole path: links before the last name are followed. A missing file
// gives true with default values, also when a part of the path is not a folder.
bool identity_at(const std::string& path, FileIdentity& out) {
  out = FileIdentity{};
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mode = static_cast<unsigned>(st.st_mode & 07777);
  out.type = S_ISREG(st.st_mode)   ? FileType::regular
             : S_ISDIR(st.st_mode) ? FileType::folder
             : S_ISLNK(st.st_mode) ? FileType::link
                                   : FileType::other;
  return true;
}

// Works on the text alone and needs no existing file, but a ".." after a link is removed without
// following it. Empty when the current folder is unknown.
std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return std::filesystem::path(path).lexically_normal().string();
  const std::string here = current_folder();
  if (here.empty()) return {};
  return (std::filesystem::path(here) / path).lexically_normal().string();
}

// Resolves links in the part of a path that exists and appends the rest unchanged. If "/l" links
// to "/data" and "/l/new/f" does not exist, `rest` grows to "f" and then "new/f", "/l" resolves,
// and the result is "/data/new/f".
std::string resolved_path(const std::string& path) {
  std::filesystem::path existing = absolute_path(path);
  if (existing.empty()) return {};
  std::filesystem::path rest;
  for (;;) {
    const std::string real = real_path(existing.string());
    if (!real.empty())
      return (rest.empty() ? std::filesystem::path(real) : std::filesystem::path(real) / rest).lexically_normal().string();
    // errno is the one realpath left. Just a missing part justifies trying the parent; a loop of
    // links or a lack of permission ends the search with an empty result.
    if (errno != ENOENT && errno != ENOTDIR) return {};
    // The root is its own parent, so without this stop the loop would never end there.
    if (!existing.has_relative_path()) return {};
    // A path ending in a separator has an empty last name: nothing to keep.
    if (!existing.filename().empty()) rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

}  // namespace platform
