// Win32 implementation of the platform interface.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The form written by this code; names that are read may use either slash, see is_separator.
const char DIRECTORY_SEPARATOR = '\\';
const char PATH_LIST_SEPARATOR = ';';
const char* const PROGRAM_SUFFIX = ".exe";
const char* const USER_LIBRARY_FILE = "kvrtusrt.dll";

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "c:\dir", "c:/dir" or "\\server\share": names that never depend on the
// current directory.
bool is_absolute(const std::string& path) {
  // "c:dir" fails here for want of the separator: it depends on the current directory of drive c.
  // The cast is needed because isalpha is undefined for negative char values.
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && is_separator(path[2]))
    return true;
  // Two separators are required: "\dir" has one and still depends on the current drive.
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

HANDLE open_for_identity(const char* path) {
  // No access rights and full sharing: only the file's identity is read, so
  // files that others hold open are examined as well; directories need the
  // backup-semantics flag.
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// `info` is filled only when the result is true. The handle is closed again at once, so the
// examined file is not held.
bool file_identity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE file = open_for_identity(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return ok;
}

// Appends `arg` so that the C runtime's command-line parser gives it back
// unchanged: always quoted, a quote escaped by a backslash, and backslashes
// doubled where they come before a quote or before the closing quote.
void append_quoted(std::string& line, const std::string& arg) {
  line += '"';
  // Backslashes are counted and held back, since what they turn into depends on the character that
  // follows them.
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: two that read as one, and one that
    // escapes the quote. Before any other character the count stays as it is.
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

// The runtime reads the program name up to the next quote, without escapes;
// a file name holds no quote, so plain quoting is exact.
bool append_program_name(std::string& line, const std::string& name) {
  if (name.find('"') != std::string::npos) return false;
  line += '"';
  line += name;
  line += '"';
  return true;
}

// Appends to `line`, which callers pass in empty. An empty list, or a program name with a quote in
// it, gives false before anything is added.
bool build_command_line(const std::vector<std::string>& args, std::string& line) {
  if (args.empty() || !append_program_name(line, args[0])) return false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    line += ' ';
    append_quoted(line, args[i]);
  }
  return true;
}

// The inherit flag stays set on this process's own handle afterwards. A null or invalid handle is
// passed on as it is, for a process that has no such stream.
HANDLE inheritable_std_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

// Directory part of the running program's own file, with its separator.
std::string own_directory() {
  std::string path = own_program_path();
  const std::size_t cut = path.find_last_of("\\/");
  // Also the way out when own_program_path failed and gave an empty name.
  if (cut == std::string::npos) return {};
  path.resize(cut + 1);
  return path;
}

// Written with a subtraction because offset + size could wrap around. With a file of 100 bytes,
// offset 90 and size 20 compare 20 with 10 and fail. The first test keeps the subtraction from
// going below zero.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

// Reads from a given place without a separate seek. The offset is split in halves: 0x100000010
// becomes Offset 0x10 and OffsetHigh 1. Fewer bytes than asked for count as failure, so a true
// result means `into` is full.
bool read_at(HANDLE file, std::uint64_t offset, void* into, DWORD size) {
  OVERLAPPED at {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  return ReadFile(file, into, size, &got, &at) != 0 && got == size;
}

// The image headers of this program as loaded: the machine and optional
// header kind a library must share with it.
const IMAGE_NT_HEADERS* own_image_headers() {
  // A null name means the program that started the process, not a library. Its headers need no
  // checks, since the system has already loaded the program from them.
  const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// Checks the headers of a library file before the system is asked to load it. Each offset taken
// from the file is tested against the file's size before it is used, so a cut-off file is refused
// here.
bool is_loadable_image(HANDLE file) {
  LARGE_INTEGER bytes {};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &bytes)) return false;
  const auto file_size = static_cast<std::uint64_t>(bytes.QuadPart);
  IMAGE_DOS_HEADER dos {};
  // e_lfanew is signed; a negative value is refused before the cast below turns it into a huge
  // offset.
  if (!read_at(file, 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return false;
  const auto nt_at = static_cast<std::uint64_t>(dos.e_lfanew);
  // Signature, file header and the optional header of this program's kind.
  IMAGE_NT_HEADERS nt {};
  if (!within(nt_at, sizeof nt, file_size) || !read_at(file, nt_at, &nt, sizeof nt)) return false;
  const IMAGE_NT_HEADERS& own = *own_image_headers();
  // A 32-bit library differs from a 64-bit program in machine and in optional header kind, and
  // could not be loaded into it. The DLL flag tells a library from a program file.
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != own.FileHeader.Machine ||
      (nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0 || nt.OptionalHeader.Magic != own.OptionalHeader.Magic ||
      nt.FileHeader.SizeOfOptionalHeader < sizeof nt.OptionalHeader ||
      nt.OptionalHeader.SizeOfHeaders > file_size)
    return false;
  // The section table follows the optional header at the size the file states, which may be larger
  // than the structure known here.
  const std::uint64_t sections_at = nt_at + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                                    nt.FileHeader.SizeOfOptionalHeader;
  const std::uint64_t count = nt.FileHeader.NumberOfSections;
  // The count comes from a 16-bit field, so the product cannot overflow in 64 bits.
  if (count == 0 || !within(sections_at, count * sizeof(IMAGE_SECTION_HEADER), file_size)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    IMAGE_SECTION_HEADER section {};
    if (!read_at(file, sections_at + i * sizeof section, &section, sizeof section)) return false;
    // A section's bytes must lie inside the file: an offset of 0x400 with a size of 0x200 needs at
    // least 0x600 bytes.
    if (!within(section.PointerToRawData, section.SizeOfRawData, file_size)) return false;
  }
  return true;
}

}  // namespace

void open_closed_standard_streams() {
  // A closed standard handle leaves its runtime number free, or its stream
  // without one: both are set on the null device.
  for (int fd = 0; fd <= 2; ++fd) {
    // The call gives -1 for a number that is not open and -2 for one without a system handle, so
    // the sign covers both.
    if (_get_osfhandle(fd) >= 0) continue;
    // The runtime hands out the lowest free number. Going up from 0, that is usually `fd` itself,
    // and nothing more has to be done.
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) continue;
    // When another number came back, it is copied onto the wanted one and the spare is closed, so
    // no extra descriptor stays open.
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
  }
  // The numbers are in order now, but a stream that had none at startup still has none; reopening
  // ties it to one.
  if (_fileno(stdin) < 0) std::freopen("NUL", "r", stdin);
  if (_fileno(stdout) < 0) std::freopen("NUL", "w", stdout);
  if (_fileno(stderr) < 0) std::freopen("NUL", "w", stderr);
}

LibraryFileCheck check_library_file(const char* path) {
  // Shared for reading only: nobody can start writing to the file while its headers are examined,
  // and a file already open for writing fails to open and counts as unfit.
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Only a file that is not there is no library; one that cannot be
    // opened (a directory, no permission, in use) is there and unfit.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? LibraryFileCheck::missing
                                                                          : LibraryFileCheck::unfit;
  }
  const bool fit = is_loadable_image(file);
  CloseHandle(file);
  return fit ? LibraryFileCheck::fit : LibraryFileCheck::unfit;
}

// Turns each CR LF pair into LF in place and returns the new length; no terminator is written.
// "a\r\nb\r" of length 5 becomes "a\nb\r" of length 4. A CR that is not followed by LF stays.
std::size_t fold_line_ends(char* text, std::size_t length) {
  if (length == 0) return 0;
  // Text before the first CR needs no copying, and text without one is returned untouched.
  char* const first = static_cast<char*>(std::memchr(text, '\r', length));
  if (first == nullptr) return length;
  const char* const end = text + length;
  char* out = first;
  for (const char* in = first; in < end; ++in) {
    // The bound is tested before in[1] is read, so a CR in the last place is kept. The writing
    // position never passes the reading one, which makes working in place possible.
    if (*in == '\r' && in + 1 < end && in[1] == '\n') continue;
    *out++ = *in;
  }
  return static_cast<std::size_t>(out - text);
}

// Compares volume serial number and file index, so different spellings of a path and hard links to
// one file count as the same. When either file cannot be opened the answer is false, even for two
// equal names.
bool is_same_file(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION ia {};
  BY_HANDLE_FILE_INFORMATION ib {};
  if (!file_identity(a, ia) || !file_identity(b, ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

// Consoles, pipes and devices have no fixed size, hence the test for a disk file. `size` keeps its
// old value when the result is false.
bool regular_file_size(std::FILE* file, std::uint64_t& size) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER bytes {};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes))
    return false;
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

std::string own_program_path() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // A name that does not fit is cut off and the buffer size returned, so only a result below the
    // size means the whole name is there. The buffer doubles from 260 up to 33280 characters
    // before the function gives up.
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Truncated; the longest name the system allows is 32767 characters.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

// "missing" stands for any failure to read the attributes, and "other" also covers devices.
// Callers that need a true disk file use is_regular_file.
PathKind path_kind(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::other;
}

bool remove_file(const char* path) { return DeleteFileA(path) != 0; }

// Attributes rule out absent names and directories first; only then is the name opened to learn
// its kind.
bool is_regular_file(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Devices such as NUL or CON and pipes have attributes too.
  const HANDLE file = open_for_identity(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return disk;
}

// Tells whether `path` is the file that standard output or standard error is redirected to. The
// comparison goes by identity, since the name used for the redirection is not known here. A path
// that does not exist yet cannot match.
bool is_standard_output_file(const char* path) {
  BY_HANDLE_FILE_INFORMATION file {};
  if (!file_identity(path, file)) return false;
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE stream = GetStdHandle(which);
    BY_HANDLE_FILE_INFORMATION info {};
    // A closed stream, a console or a pipe cannot be the file; it is passed over so that the other
    // stream is still examined.
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE || GetFileType(stream) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(stream, &info))
      continue;
    if (info.dwVolumeSerialNumber == file.dwVolumeSerialNumber && info.nFileIndexHigh == file.nFileIndexHigh &&
        info.nFileIndexLow == file.nFileIndexLow)
      return true;
  }
  return false;
}

namespace {

// A new folder `prefix` + six letters in `parent` that only this user may
// use; its full name, or empty.
std::string make_private_named(const std::string& parent, const char* prefix_name) {
  // An access list of one entry, the current user with full access, passed
  // on to what the folder holds, and protected: nothing of the parent's
  // (a shared temporary folder's) permissions is inherited.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // Called without a buffer only to learn the size; this call is expected to fail.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user_buffer(size);
  const bool have_user = size != 0 && GetTokenInformation(token, TokenUser, user_buffer.data(), size, &size) != 0;
  CloseHandle(token);
  if (!have_user) return {};
  // The account's identifier lies inside user_buffer, so the buffer has to live until the access
  // list has been built.
  const PSID user = reinterpret_cast<TOKEN_USER*>(user_buffer.data())->User.Sid;
  const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user);
  std::vector<unsigned char> acl_buffer(acl_size);
  const auto acl = reinterpret_cast<PACL>(acl_buffer.data());
  SECURITY_DESCRIPTOR descriptor {};
  // The descriptor keeps pointers to the list instead of a copy, so acl_buffer must outlive the
  // CreateDirectoryA calls below. If any step fails no folder is made, rather than one with looser
  // permissions.
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return {};
  SECURITY_ATTRIBUTES attributes {sizeof attributes, &descriptor, FALSE};
  std::string prefix = parent;
  if (prefix.empty() || !is_separator(prefix.back())) prefix += DIRECTORY_SEPARATOR;
  prefix += prefix_name;
  // Six letters or digits from the clock, the process and the attempt; a
  // name that exists already (planted or not) is passed over, never used.
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER counter {};
  QueryPerformanceCounter(&counter);
  // The process number goes into the upper half, so two processes that read the same clock value
  // still start from different seeds.
  std::uint64_t seed = static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The seed moves on with each attempt, so a name that was taken is followed by another one.
    std::uint64_t mixed = (seed += 0x9E3779B97F4A7C15ull);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    mixed ^= mixed >> 31;
    std::string name = prefix;
    // Takes six digits in base 62 from the mixed value, lowest first, dividing by 62 after each.
    for (int i = 0; i < 6; ++i, mixed /= 62) name += LETTERS[mixed % 62];
    if (CreateDirectoryA(name.c_str(), &attributes)) return name;
    // Any other error, such as a missing parent or no permission, would meet the next name as
    // well, so trying on is pointless.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace

// Tries the value of TMP, the same without its quotes, c:\temp, the root of the current drive and
// at last ".", and returns the first that exists. The result is never empty.
std::string temp_directory() {
  const char* tmp = std::getenv("TMP");
  if (tmp != nullptr && tmp[0] != '\0') {
    if (path_kind(tmp) != PathKind::missing) return tmp;
    // A value set with quotes around it, as for a folder with a blank in its name, fails as it
    // stands and is tried once more without them.
    std::string unquoted;
    for (const char* p = tmp; *p != '\0'; ++p)
      if (*p != '"') unquoted += *p;
    if (!unquoted.empty() && path_kind(unquoted.c_str()) != PathKind::missing) return unquoted;
  }
  if (path_kind("c:\\temp") != PathKind::missing) return "c:\\temp";
  // The root of the current drive (or share).
  char root[MAX_PATH];
  // When the buffer is too small the call returns the size needed, so a result is usable only if
  // it is below the buffer size.
  const DWORD n = GetFullPathNameA("\\", sizeof root, root, nullptr);
  if (n > 0 && n < sizeof root && path_kind(root) != PathKind::missing) return root;
  return ".";
}

// Returns the full name of the first match, or an empty string. `program` is appended as given, so
// a suffix such as .exe has to be part of it.
std::string find_program_on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string entry;
  bool quoted = false;
  for (const char* p = path;; ++p) {
    // Quotes are dropped and switch the meaning of the separator: "c:\a;b";d:\x gives the two
    // entries c:\a;b and d:\x.
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (*p != '\0' && (*p != PATH_LIST_SEPARATOR || quoted)) {
      entry += *p;
      continue;
    }
    // Empty and relative entries are skipped, because what they name depends on the current
    // directory.
    if (is_absolute(entry)) {
      if (!is_separator(entry.back())) entry += DIRECTORY_SEPARATOR;
      entry += program;
      if (path_kind(entry.c_str()) == PathKind::other) return entry;
    }
    // The terminating null ends an entry like a separator does, so the last folder has been tried
    // before the search gives up.
    if (*p == '\0') return {};
    entry.clear();
  }
}

namespace {

// The console event received, plus one (CTRL_C_EVENT is 0); 0 for none.
volatile LONG g_request = 0;
// The running step, for the handler to end; guarded, since the handler
// runs on a thread of its own.
CRITICAL_SECTION g_child_lock;
// Owned by run_program; the handler only borrows it. It is set and cleared under the lock, and
// cleared before the handle is closed.
HANDLE g_child = nullptr;
// True once g_child_lock is initialised. run_program tests it before entering the lock; the
// handler need not, as it is registered only afterwards.
bool g_catching = false;

BOOL WINAPI on_console_event(DWORD event) {
  // Stored only while the value is 0, so the first event wins. Ctrl-C (0) is kept as 1 and
  // Ctrl-Break (1) as 2.
  InterlockedCompareExchange(&g_request, static_cast<LONG>(event) + 1, 0);
  EnterCriticalSection(&g_child_lock);
  // Done under the lock, so run_program cannot close the handle between the test and the call.
  if (g_child != nullptr) TerminateProcess(g_child, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  LeaveCriticalSection(&g_child_lock);
  // Ctrl-C and Ctrl-Break: handled, the run ends in order. Closing the
  // console, logging off, shutting down: the system ends the process when
  // this returns, so it waits for the run's end (or the system's limit).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// May be called more than once: the lock is initialised the first time only. It has to be ready
// before the handler is registered, since an event can arrive at once.
void catch_termination() {
  if (!g_catching) {
    InitializeCriticalSection(&g_child_lock);
    g_catching = true;
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Gives 0 for no request, else the number of the first event plus one.
int termination_requested() { return static_cast<int>(g_request); }

// The argument is not used: whichever event came, the process ends with the code that run_program
// gives an interrupted step.
void end_by_termination(int) { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

// Runs one program to its end and returns its exit code. It gives -1 when the program could not be
// started or waited for, and STATUS_CONTROL_C_EXIT without starting it when termination was
// requested before. args[0] is the name the program sees, while `program` is the file that is run.
int run_program(const std::string& program, const std::vector<std::string>& args, const char* output_file,
                const char* working_folder) {
  std::string line;
  if (!build_command_line(args, line)) return -1;
  STARTUPINFOA startup {};
  startup.cb = sizeof startup;
  // With this flag the child takes its three streams from the fields below, so all three are
  // filled in and made inheritable.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable_std_handle(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable_std_handle(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable_std_handle(STD_ERROR_HANDLE);
  HANDLE output = INVALID_HANDLE_VALUE;
  if (output_file != nullptr) {
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // An existing file is emptied. Both output streams get the one handle and share its position,
    // so normal output and error messages follow each other instead of overwriting.
    output = CreateFileA(output_file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (output == INVALID_HANDLE_VALUE) return -1;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION process {};
  // Text still buffered here would otherwise appear after the child's when both write to the same
  // place.
  std::fflush(nullptr);
  // Started suspended and made known first: an event that comes meanwhile
  // ends it before it has run at all.
  if (g_catching) EnterCriticalSection(&g_child_lock);
  const bool requested = g_request != 0;
  // The full name as the application name: the system does no search of its
  // own, so nothing in the current directory can stand in for the program.
  const bool started = !requested && CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                                    CREATE_SUSPENDED, nullptr, working_folder, &startup, &process) != 0;
  if (started && g_catching) g_child = process.hProcess;
  if (g_catching) LeaveCriticalSection(&g_child_lock);
  // The child has its own copy by now; keeping this one would leave the file open in this process.
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (requested) return static_cast<int>(STATUS_CONTROL_C_EXIT);
  if (!started) return -1;
  // Only now does the child begin to run, with its handle already known to the handler.
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &code) != 0;
  // Cleared before the handle is closed: its value can be given to another object afterwards, and
  // the handler would then end the wrong thing.
  if (g_catching) {
    EnterCriticalSection(&g_child_lock);
    g_child = nullptr;
    LeaveCriticalSection(&g_child_lock);
  }
  CloseHandle(process.hProcess);
  return ended ? static_cast<int>(code) : -1;
}

// The exit code carries all 32 bits, so -1 leaves as 0xFFFFFFFF.
int process_exit_status(int step_status) { return step_status; }

LibraryHandle open_library(const char* path) {
  // A bare name is taken from the program's own directory only: the ordinary
  // search also tries the current directory, where anyone could plant a DLL.
  std::string full = path;
  // The colon counts too, so "c:x.dll" is taken as a path and not as a bare name.
  if (full.find_first_of("\\/:") == std::string::npos) full = own_directory() + full;
  // A damaged file fails the call instead of opening a message box that an
  // unattended run would wait on for ever.
  DWORD saved_mode = 0;
  // The mode belongs to this thread alone, so others keep theirs. It is put back below only if
  // this call succeeded, as otherwise saved_mode holds nothing to restore.
  const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &saved_mode) != 0;
  // The flags narrow the search for the libraries this one needs to its own folder and the system
  // folder. They also require a full path, which is another reason for completing a bare name
  // above.
  const HMODULE library =
      LoadLibraryExA(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (quiet) SetThreadErrorMode(saved_mode, nullptr);
  return library;
}

// Gives null when the library has no such symbol. The cast goes through an integer because a
// direct one from function pointer to object pointer is not supported by every compiler.
const void* find_symbol(LibraryHandle library, const char* name) {
  const FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(address));
}

void close_library(LibraryHandle library) {
  // Null is accepted, so the result of a failed open_library can be passed on.
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

// Has to be called before another runtime or system call that may change the two values.
SystemError last_error() {
  // The runtime keeps the system's code of a failed system call; errno
  // alone is its coarser mapping.
  return SystemError{errno, static_cast<unsigned long>(_doserrno)};
}

// The system's message is preferred as the more exact; without one, or with a system code of 0,
// the runtime's text for errno is used.
std::string error_text(SystemError error) {
  if (error.system != 0) {
    char text[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error.system), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages end in a full stop and a line break, which would break up a sentence they
    // are put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
      message.pop_back();
    if (!message.empty()) return message;
  }
  return std::strerror(error.runtime);
}

// --- Names of files that may not exist yet ---

namespace {

// The full name as the system cleans it up ("sub\\..", "/", trailing dots
// and blanks), split into its folder (with its last separator, so that a
// drive's root stays one) and its last name.
bool split_full_name(const char* path, std::string& folder, std::string& name) {
  const DWORD size = GetFullPathNameA(path, 0, nullptr, nullptr);
  if (size == 0) return false;
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(path, size, full.data(), nullptr);
  if (length == 0 || length >= size) return false;
  full.resize(length);
  const std::size_t separator = full.find_last_of("\\/");
  if (separator == std::string::npos) return false;
  folder = full.substr(0, separator + 1);
  name = full.substr(separator + 1);
  // A path that ends in a separator names a folder and leaves no last name to compare.
  return !name.empty();
}

// Converts from the system's ANSI code page. An empty name, or one that cannot be converted, gives
// an empty result.
std::wstring wide_name(const std::string& name) {
  const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

// Compares character by character without regard to the user's language, so two names compare
// alike whatever the locale is.
bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  const std::wstring wa = wide_name(a);
  const std::wstring wb = wide_name(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

// Extends is_same_file to files that do not exist yet: they will be one file if their folders are
// the same and their last names differ at most in case. OUT.C and out.c in one folder match before
// either is created. The folders themselves must exist.
bool names_same_file(const char* a, const char* b) {
  if (is_same_file(a, b)) return true;
  std::string folder_a, name_a, folder_b, name_b;
  if (!split_full_name(a, folder_a, name_a) || !split_full_name(b, folder_b, name_b)) return false;
  return same_name_ignoring_case(name_a, name_b) && is_same_file(folder_a.c_str(), folder_b.c_str());
}

}  // namespace platform

// ---- Safe file operations ------------------------------------------------

namespace platform {

const char* const TRUST_HINT =
    "To trust a folder all the same, add its absolute path to PORTUN_TRUSTED_FOLDERS (';' between paths).";

namespace {

// Records a failure of the system so that last_error() reports it.
void set_failure(DWORD code) {
  // Both codes are set together, so last_error() never pairs a new system code with an old errno.
  _doserrno = static_cast<unsigned long>(code);
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    // AtomicFile::begin tries another name only when it sees EEXIST, so both codes for a taken
    // name have to lead there.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EINVAL;
      break;
  }
}

// Belongs directly after the failed call: closing a handle in between may replace the system's
// code.
void set_last_failure() { set_failure(GetLastError()); }

// Accepts a name that can only mean a direct entry of a folder. A colon would name a drive or a
// stream within a file, and a null byte would cut the name short in a system call. The failure is
// recorded here, so callers just return.
bool is_single_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    set_failure(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return is_separator(folder.back()) ? folder + name : folder + DIRECTORY_SEPARATOR + name;
}

std::string inside(const Folder& folder, const std::string& name) { return joined(folder.path(), name); }

// A folder's handle that keeps it from being renamed or removed (no
// FILE_SHARE_DELETE); a reparse point is opened as itself and refused.
bool hold_folder(const std::string& path, bool refuse_reparse, Folder& out) {
  // Without the flag the system follows a link, and the attributes read below are those of the
  // folder it leads to. With it the link itself is opened and then refused.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (refuse_reparse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // READ_CONTROL is asked for because make_private_folder later reads the owner and access list
  // through this same handle.
  const HANDLE handle = CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_last_failure();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info {};
  if (!GetFileInformationByHandle(handle, &info)) {
    set_last_failure();
    CloseHandle(handle);
    return false;
  }
  // Judged on the opened handle, so the answer holds for the object that is kept, whatever happens
  // to the name.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    set_failure((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? ERROR_DIRECTORY : ERROR_CANT_ACCESS_FILE);
    return false;
  }
  // From here on the Folder has the handle. `out` is assigned only on success.
  out = Folder(reinterpret_cast<std::intptr_t>(handle), path);
  return true;
}

constexpr DWORD NO_ATTRIBUTES = INVALID_FILE_ATTRIBUTES;

DWORD attributes_of(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// The value for "no attributes" has all its bits set, so without the first test a missing file
// would look like a link.
bool is_reparse(DWORD attributes) { return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The folders of `path` from its root down, each as a whole path.
std::vector<std::string> folder_chain(const std::string& path) {
  std::vector<std::string> chain;
  std::string full(MAX_PATH, '\0');
  DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // Too small a buffer makes the call return the size needed, so the buffer grows and the call is
  // repeated once.
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return chain;
  full.resize(n);
  while (full.size() > 3 && is_separator(full.back())) full.pop_back();
  // The root ("c:\" or "\\server\share\") first.
  std::size_t root_end = 0;
  // For \\server\share\x the root is \\server\share: the server alone is no folder that could be
  // opened, so it gets no entry of its own.
  if (full.size() >= 2 && is_separator(full[0]) && is_separator(full[1])) {
    std::size_t server = full.find_first_of("\\/", 2);
    std::size_t share = server == std::string::npos ? std::string::npos : full.find_first_of("\\/", server + 1);
    root_end = share == std::string::npos ? full.size() : share;
  } else {
    root_end = std::min<std::size_t>(full.size(), 3);
  }
  chain.push_back(full.substr(0, root_end));
  for (std::size_t at = root_end; at < full.size();) {
    std::size_t next = full.find_first_of("\\/", at + 1);
    if (next == std::string::npos) next = full.size();
    // Behind a drive's root the walk starts on a letter, afterwards on separators. The second test
    // keeps a folder with a one-letter name such as c:\a, and the first drops the empty names
    // between doubled separators.
    if (next > at + 1 || !is_separator(full[at])) chain.push_back(full.substr(0, next));
    at = next;
  }
  return chain;
}

// Makes names comparable as text: small letters, backslashes only, no trailing separator except in
// a root such as c:\. The result is for comparing, not for opening.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : text)
    if (c == '/') c = '\\';
  while (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

std::vector<std::string> trusted_folders() {
  std::vector<std::string> out;
  const char* list = std::getenv("PORTUN_TRUSTED_FOLDERS");
  if (list == nullptr) return out;
  const std::string all = list;
  std::size_t at = 0;
  // The last entry sets `at` to one past the size, which ends the loop; an empty entry is not
  // absolute and falls out below.
  while (at <= all.size()) {
    std::size_t end = all.find(PATH_LIST_SEPARATOR, at);
    if (end == std::string::npos) end = all.size();
    const std::string entry = all.substr(at, end - at);
    if (is_absolute(entry)) {
      // The last element of the chain is the whole path in full form, so an entry is brought to
      // the spelling that check_folder_safe compares it with.
      const std::vector<std::string> chain = folder_chain(entry);
      if (!chain.empty()) out.push_back(lowered(chain.back()));
    }
    at = end + 1;
  }
  return out;
}

// A folder is trusted when it is listed or lies above a listed one. An entry c:\work\proj covers
// c:\, c:\work and itself, but not c:\work\proj\sub.
bool is_trusted(const std::string& folder, const std::vector<std::string>& trusted) {
  const std::string name = lowered(folder);
  for (const std::string& entry : trusted) {
    if (entry == name) return true;
    // The separator at the end keeps c:\wor from matching an entry c:\work.
    const std::string below = is_separator(name.back()) ? name : name + '\\';
    if (entry.size() > below.size() && entry.compare(0, below.size(), below) == 0) return true;
  }
  return false;
}

// The account this process runs as; empty when the system cannot tell.
std::vector<unsigned char> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool known = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
  CloseHandle(token);
  if (!known) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  // The identifier points into `buffer`, which ends with this function, so its bytes are copied
  // out.
  const auto* first = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(first, first + GetLengthSid(sid));
}

// Builds the system's identifier for the given kind of account and compares it; if it cannot be
// built the answer is no.
bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) {
  unsigned char buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// The accounts that may change what this user's folders hold: the user, the
// system, the administrators, and the installer service that owns the
// system's own folders (a drive's root among them).
bool is_trusted_account(PSID sid, const std::vector<unsigned char>& user) {
  // An empty `user` means the account could not be found out; it is skipped and the other accounts
  // still count.
  if (!user.empty() && EqualSid(sid, const_cast<unsigned char*>(user.data()))) return true;
  if (is_well_known(sid, WinLocalSystemSid) || is_well_known(sid, WinBuiltinAdministratorsSid)) return true;
  static const char* const INSTALLER = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  PSID installer = nullptr;
  // The conversion allocates the identifier, which is why LocalFree follows the comparison.
  if (!ConvertStringSidToSidA(INSTALLER, &installer)) return false;
  const bool same = EqualSid(sid, installer) != 0;
  LocalFree(installer);
  return same;
}

// Rights that let their holder take away, rename or replace what a folder
// holds, or the folder itself, or give itself those rights. Adding new
// entries alone is not among them: like a sticky folder's, new names do no
// harm to a program that creates its own exclusively.
constexpr DWORD CHANGING_RIGHTS = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Empty when the folder's owner and access list let no one else change it,
// else why not.
std::string security_problem(HANDLE folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // `owner` and `dacl` point into `descriptor`, so it is freed only after the last use of both.
  const DWORD read = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &owner, nullptr, &dacl, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return error_text(SystemError{EACCES, read});
  const std::vector<unsigned char> user = current_user_sid();
  std::string problem;
  if (owner == nullptr || !is_trusted_account(owner, user)) {
    problem = "owned by another user";
  } else if (dacl == nullptr) {
    problem = "writable by others";  // no list at all grants everyone everything
  } else {
    // The first entry that gives a changing right to an outsider settles the matter and ends the
    // loop.
    for (DWORD i = 0; i < dacl->AceCount && problem.empty(); ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      // Inherit-only entries apply to what the folder holds, not to the folder. Entries that deny
      // rights are passed over as well, which can only make the verdict stricter.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
      const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
      // The account's identifier is stored in the entry itself, beginning at this field and
      // running on past the end of the structure.
      const auto sid = reinterpret_cast<PSID>(const_cast<DWORD*>(&ace->SidStart));
      if ((ace->Mask & CHANGING_RIGHTS) != 0 && !is_trusted_account(sid, user)) problem = "writable by others";
    }
  }
  LocalFree(descriptor);
  return problem;
}

// Opened to read its owner and access list, never through a link.
HANDLE open_for_security(const std::string& path) {
  return CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// Walks from the root down and reports the first folder that fails, with the reason. The parents
// matter as much as the last folder, since whoever can rename a parent can put another tree in its
// place.
FolderCheck check_folder_safe(const std::string& path) {
  const std::vector<std::string> chain = folder_chain(path);
  if (chain.empty()) return FolderCheck{false, path, error_text(SystemError{EINVAL, GetLastError()})};
  const std::vector<std::string> trusted = trusted_folders();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::string& folder = chain[i];
    // A trusted folder is passed without looking at its attributes or permissions, but the folders
    // below it are still examined.
    if (is_trusted(folder, trusted)) continue;
    const DWORD attributes = attributes_of(folder);
    if (attributes == NO_ATTRIBUTES) return FolderCheck{false, folder, error_text(SystemError{ENOENT, GetLastError()})};
    // A drive's root may show as a mount point; it cannot be swapped.
    if (i > 0 && is_reparse(attributes)) return FolderCheck{false, folder, "a link"};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderCheck{false, folder, "not a folder"};
    const HANDLE handle = open_for_security(folder);
    if (handle == INVALID_HANDLE_VALUE) return FolderCheck{false, folder, error_text(SystemError{EACCES, GetLastError()})};
    const std::string problem = security_problem(handle);
    CloseHandle(handle);
    if (!problem.empty()) return FolderCheck{false, folder, problem};
  }
  return FolderCheck{true, {}, {}};
}

// Can be called repeatedly, as the handle is marked invalid after the first time. The path is not
// touched here.
void Folder::close() {
  if (native_ != INVALID) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = INVALID;
}

bool open_folder(const std::string& path, Folder& out) { return hold_folder(path, true, out); }

bool open_subfolder(const Folder& parent, const std::string& name, Folder& out) {
  // The name is tested first, so a name with a separator never becomes part of a path.
  return is_single_name(name) && hold_folder(inside(parent, name), true, out);
}

// The parent is held while the folder is made, so it cannot be renamed away between the creation
// and the opening.
bool make_private_folder(const std::string& parent, const char* prefix, Folder& out) {
  Folder held;
  return open_folder(parent, held) && make_private_folder(held, prefix, out);
}

bool make_private_folder(const Folder& held, const char* prefix, Folder& out) {
  const std::string made = make_private_named(held.path(), prefix);
  if (made.empty()) {
    set_last_failure();
    return false;
  }
  Folder opened;
  if (!hold_folder(made, true, opened)) return false;
  // What was opened is checked, not what the name meant a moment ago.
  if (!security_problem(reinterpret_cast<HANDLE>(opened.native())).empty()) {
    set_failure(ERROR_ACCESS_DENIED);
    return false;
  }
  // Handed over only after the check, so a caller never gets a folder that failed it.
  out = std::move(opened);
  return true;
}

std::FILE* create_file_in(const Folder& folder, const std::string& name, unsigned mode) {
  if (!is_single_name(name)) return nullptr;
  // Of the mode bits only the owner's write bit has a counterpart here: 0600 gives a normal file,
  // 0444 a read-only one. The attribute does not stop writing through the handle that created the
  // file.
  const DWORD attributes = (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  // CREATE_NEW fails on any existing name, a link included.
  const HANDLE handle = CreateFileA(inside(folder, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_last_failure();
    return nullptr;
  }
  // On success the descriptor takes over the handle, and below the stream takes over the
  // descriptor. Each failure therefore closes just the outermost owner; closing the inner one too
  // would close it twice.
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) _close(fd);
  return stream;
}

// Returns a binary stream that the caller closes, or null. Sharing is for reading only, so the
// open fails while someone is writing to the file.
std::FILE* open_file_in(const Folder& folder, const std::string& name) {
  if (!is_single_name(name)) return nullptr;
  const HANDLE handle = CreateFileA(inside(folder, name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_last_failure();
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info {};
  // Tested on the handle and not on the name, so the verdict belongs to the very file that will be
  // read.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    set_failure(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY | _O_RDONLY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) _close(fd);
  return stream;
}

// The mode is not used: without a security descriptor the new folder takes its permissions from
// its parent. An existing folder of that name is a failure.
bool make_folder_in(const Folder& folder, const std::string& name, unsigned) {
  if (!is_single_name(name)) return false;
  if (CreateDirectoryA(inside(folder, name).c_str(), nullptr)) return true;
  set_last_failure();
  return false;
}

namespace {

// Removes one entry as itself: a link or junction to a folder is removed as
// the link, never entered.
bool remove_entry_itself(const std::string& path, DWORD attributes) {
  // The system refuses to delete a read-only entry, so the attribute is taken off first.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A link to a folder carries the directory attribute too and needs RemoveDirectoryA, which takes
  // away the link and leaves its target alone.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryA(path.c_str()) != 0
                                                                     : DeleteFileA(path.c_str()) != 0;
  if (!removed) set_last_failure();
  return removed;
}

// Works from the inside out: the entries of a folder go first, then the folder. Something already
// gone counts as done, so a tree that another process is removing as well causes no failure.
bool remove_tree_at(const std::string& path) {
  const DWORD attributes = attributes_of(path);
  if (attributes == NO_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    set_failure(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || is_reparse(attributes)) return remove_entry_itself(path, attributes);
  WIN32_FIND_DATAA entry {};
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
      // The result can be ignored: an entry that stays behind makes the removal of this folder
      // fail below, and so the failure still reaches the caller.
      remove_tree_at(joined(path, entry.cFileName));
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  return remove_entry_itself(path, attributes);
}

}  // namespace

// Stricter than remove_tree_in: a name that is not there is a failure, and a real folder is
// refused even when empty. A link to a folder is removed as a link.
bool remove_file_in(const Folder& folder, const std::string& name) {
  if (!is_single_name(name)) return false;
  const std::string path = inside(folder, name);
  const DWORD attributes = attributes_of(path);
  if (attributes == NO_ATTRIBUTES) {
    set_last_failure();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_reparse(attributes)) {
    set_failure(ERROR_DIRECTORY);
    return false;
  }
  return remove_entry_itself(path, attributes);
}

bool remove_tree_in(const Folder& folder, const std::string& name) {
  return is_single_name(name) && remove_tree_at(inside(folder, name));
}

bool remove_contents(const Folder& folder) {
  std::vector<std::string> names;
  // What was listed before a failed listing is removed all the same.
  bool all = list_folder_in(folder, names);
  // The removal stands before `all`, so the remaining names are still tried after one of them has
  // failed.
  for (const std::string& name : names) all = remove_tree_at(inside(folder, name)) && all;
  return all;
}

// Empties the folder, gives up its handle and then removes it by name. The result is false if
// anything was left behind.
bool remove_held_folder(const Folder&, Folder& held) {
  const bool emptied = remove_contents(held);
  BY_HANDLE_FILE_INFORMATION own {};
  // Taken while the handle is still open; after the close it is the only way to tell whether the
  // name still means the same folder.
  const bool known = GetFileInformationByHandle(reinterpret_cast<HANDLE>(held.native()), &own) != 0;
  const std::string path = held.path();
  // The handle keeps the folder from being removed, by this process too; the
  // parent is held, so nothing can take the name meanwhile unless its owner.
  held.close();
  if (!known) return false;
  BY_HANDLE_FILE_INFORMATION there {};
  // The name is gone, so there is nothing to remove and only the emptying counts.
  if (!file_identity(path.c_str(), there)) return emptied;
  // Another object has the name now, or a link does; it is left alone.
  if (there.dwVolumeSerialNumber != own.dwVolumeSerialNumber || there.nFileIndexHigh != own.nFileIndexHigh ||
      there.nFileIndexLow != own.nFileIndexLow || is_reparse(attributes_of(path)))
    return emptied;
  if (!RemoveDirectoryA(path.c_str())) {
    set_last_failure();
    return false;
  }
  return emptied;
}

bool rename_in(const Folder& from, const std::string& old_name, const Folder& to, const std::string& new_name) {
  if (!is_single_name(old_name) || !is_single_name(new_name)) return false;
  // An existing file of the new name is replaced. Copying to another volume is not allowed for, so
  // such a move fails and is reported as EXDEV.
  if (MoveFileExA(inside(from, old_name).c_str(), inside(to, new_name).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  set_last_failure();
  return false;
}

namespace {

// What the file `full` names is, a reparse point not followed.
bool identity_of_name(const std::string& full, FileIdentity& out) {
  out = FileIdentity{};
  const HANDLE handle = CreateFileA(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An absent file is a valid answer: the fresh FileIdentity is returned as it is, with success.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    set_failure(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info {};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = GetFileType(handle);
  if (!known) set_last_failure();
  CloseHandle(handle);
  if (!known) return false;
  out.device = info.dwVolumeSerialNumber;
  // Joins the two halves of the file index: high 2 and low 5 give 0x200000005.
  out.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  // Asked first, because a link to a folder has the directory attribute as well and would pass for
  // a folder.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    out.type = FileType::link;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    out.type = FileType::folder;
  else if (type == FILE_TYPE_DISK)
    out.type = FileType::regular;
  else
    out.type = FileType::other;
  return true;
}

}  // namespace

bool identity_in(const Folder& folder, const std::string& name, FileIdentity& out) {
  // Reset before the name is tested, so that a refused name does not leave an earlier answer in
  // `out`.
  out = FileIdentity{};
  return is_single_name(name) && identity_of_name(inside(folder, name), out);
}

namespace {

// "out.c" gives "." and "out.c", "dir\out.c" gives "dir" and "out.c". A target that ends in a
// separator leaves an empty name and is refused.
bool split_target(const std::string& target, std::string& folder, std::string& name) {
  const std::size_t cut = target.find_last_of("\\/");
  name = cut == std::string::npos ? target : target.substr(cut + 1);
  if (cut == std::string::npos) {
    folder = ".";
  } else {
    folder = target.substr(0, cut + 1);
    // "c:\" and "\" keep their separator; others drop it.
    if (folder.size() > 1 && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
  }
  return is_single_name(name);
}

// The folder holding `target`; links in its own path are the user's to
// make, so they are followed there.
bool open_target_folder(const std::string& target, Folder& folder, std::string& name) {
  std::string folder_path;
  return split_target(target, folder_path, name) && hold_folder(folder_path, false, folder);
}

std::string random_letters() {
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Kept between calls and moved on each time, so two calls at the same clock value still differ.
  static std::uint64_t seed = 0;
  LARGE_INTEGER counter {};
  QueryPerformanceCounter(&counter);
  std::uint64_t mixed = (seed += 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(counter.QuadPart) ^
                        (std::uint64_t{GetCurrentProcessId()} << 32);
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  std::string out;
  for (int i = 0; i < 6; ++i, mixed /= 62) out += LETTERS[mixed % 62];
  return out;
}

}  // namespace

bool AtomicFile::begin(const std::string& target, unsigned mode) {
  // An earlier file that was begun but not committed is dropped, so one object can be used again.
  abandon();
  if (!open_target_folder(target, folder_, name_)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For out.c the name looks like .out.c.Ab3xYz. It lies in the target's own folder so that the
    // final rename stays on one volume and needs no copying.
    std::string temporary = "." + name_ + "." + random_letters();
    stream_ = create_file_in(folder_, temporary, mode);
    if (stream_ != nullptr) {
      temporary_ = std::move(temporary);
      return true;
    }
    // Only a taken name is worth another try; any other failure would come back.
    if (errno != EEXIST) break;
  }
  folder_.close();
  return false;
}

// Replaces the target only after all bytes were written and the stream was closed without error;
// otherwise the target keeps its content. Either way the object is empty afterwards, so a second
// call fails.
bool AtomicFile::commit() {
  if (stream_ == nullptr) {
    set_failure(ERROR_INVALID_HANDLE);
    return false;
  }
  bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  // Saved now because fclose may overwrite the error of a failed flush.
  SystemError error = last_error();
  const bool closed = std::fclose(stream_) == 0;
  // fclose gives up the stream even when it fails, so the pointer must not be used again.
  stream_ = nullptr;
  // The first failure is the one reported: an error from closing counts only if flushing went
  // well.
  if (written && !closed) error = last_error();
  written = written && closed;
  if (written) {
    // A read-only target would refuse the replacement.
    const std::string target = inside(folder_, name_);
    const DWORD attributes = attributes_of(target);
    if (attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 && !is_reparse(attributes))
      SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExA(inside(folder_, temporary_).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      // The temporary name no longer exists; clearing it keeps a later abandon from deleting
      // anything under that name.
      temporary_.clear();
      folder_.close();
      return true;
    }
    set_last_failure();
    error = last_error();
  }
  abandon();
  // Set again after the clean-up, so the caller sees why the commit failed and not what closing
  // and deleting left behind.
  errno = error.runtime;
  _doserrno = error.system;
  return false;
}

void AtomicFile::abandon() {
  // The error is saved here and put back at the end, because a caller that gives up after a
  // failure still wants to report that failure.
  const SystemError error = last_error();
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  // The stream is closed by now, as an open file could not be deleted. The folder is closed last,
  // since its path is needed here.
  if (!temporary_.empty() && folder_.is_open()) {
    const std::string path = inside(folder_, temporary_);
    // A file created with a read-only mode could not be deleted otherwise.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  temporary_.clear();
  folder_.close();
  errno = error.runtime;
  _doserrno = error.system;
}

// Writes all the bytes or leaves the target as it was. `mode` goes to the temporary file, which
// then becomes the target.
bool write_file_atomically(const std::string& target, std::string_view bytes, unsigned mode) {
  AtomicFile file;
  if (!file.begin(target, mode)) return false;
  // Empty input skips the write, as its data pointer may be null; the commit then puts an empty
  // file in place.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    file.abandon();
    return false;
  }
  return file.commit();
}

// Tries a plain rename first and copies only when source and target are on different volumes.
// `mode` matters for the copy alone; a renamed file keeps its own attributes.
bool move_file_into_place(const Folder& from, const std::string& name, const std::string& target, unsigned mode) {
  if (!is_single_name(name)) return false;
  const std::string source = inside(from, name);
  if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) {
    set_last_failure();
    return false;
  }
  std::FILE* input = open_file_in(from, name);
  if (input == nullptr) return false;
  AtomicFile copy;
  if (!copy.begin(target, mode)) {
    std::fclose(input);
    return false;
  }
  char buffer[1 << 16];
  bool copied = true;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, input);
    if (got > 0 && std::fwrite(buffer, 1, got, copy.stream()) != got) copied = false;
    // A short read means the end or an error; ferror below tells the two apart.
    if (!copied || got < sizeof buffer) break;
  }
  copied = copied && std::ferror(input) == 0;
  std::fclose(input);
  if (!copied || !copy.commit()) return false;
  // The target is complete at this point, so a source that cannot be deleted does not turn the
  // result into a failure.
  DeleteFileA(source.c_str());
  return true;
}

ReadStatus read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
  out.clear();
  const DWORD attributes = attributes_of(path);
  // Opening a directory this way would fail as access denied and be reported as failed; asking
  // first gives the more exact not_regular.
  if (attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    set_failure(ERROR_DIRECTORY);
    return ReadStatus::not_regular;
  }
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    set_failure(error);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::missing : ReadStatus::failed;
  }
  // Pipes and devices (CON, NUL, a named pipe) could block or never end.
  LARGE_INTEGER size {};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    set_failure(ERROR_INVALID_FUNCTION);
    return ReadStatus::not_regular;
  }
  // Refuses a large file before any of it is read.
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
    CloseHandle(handle);
    return ReadStatus::too_large;
  }
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      set_last_failure();
      CloseHandle(handle);
      return ReadStatus::failed;
    }
    if (got == 0) break;
    // Others may write to the file meanwhile, so it can grow past the size seen above; the limit
    // is tested again before each piece is added.
    if (data.size() + got > limit) {
      CloseHandle(handle);
      return ReadStatus::too_large;
    }
    data.append(buffer, got);
  }
  CloseHandle(handle);
  // Filled only after everything was read, so any other result leaves `out` empty.
  out = std::move(data);
  return ReadStatus::ok;
}

unsigned creation_mode(unsigned source_mode) { return source_mode; }

std::string install_folder() {
  std::string folder = own_directory();
  if (folder.size() > 1 && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
  return folder;
}

std::string installed_file(const std::string& name) {
  const std::string folder = install_folder();
  // With no known folder the result is empty. The bare name would be looked up in the current
  // directory instead.
  return folder.empty() ? std::string() : joined(folder, name);
}

std::string companion_program(const char* name) { return installed_file(std::string(name) + PROGRAM_SUFFIX); }

}  // namespace platform

// ---- Whole trees ------------------------------------------------------------

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace platform {

const bool REFUSES_WINDOWS_NAMES = true;
const bool NAMES_IGNORE_CASE = true;
const char* const NINJA_MISSING_HINT = "put ninja.exe on PATH";
const char* const CTAGS_MISSING_HINT = "put ctags.exe of Universal Ctags on PATH";

// `to_directory` has to come from the caller: the system keeps two kinds of links, and the target
// may not exist yet to be asked. Slashes are turned because the target is stored as text and
// resolved later.
LinkResult make_link(const std::string& target, const std::string& path, bool to_directory) {
  std::string native = target;
  for (char& c : native)
    if (c == '/') c = '\\';
  // Without developer mode the unprivileged flag is refused, or ignored and
  // the call fails for want of the privilege: both mean "not permitted".
  const DWORD flags = (to_directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (CreateSymbolicLinkA(path.c_str(), native.c_str(), flags) != 0) return LinkResult::made;
  const DWORD error = GetLastError();
  // Kept apart from a plain failure, so that a caller can tell a missing right from a wrong path.
  if (error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED ||
      error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED)
    return LinkResult::not_permitted;
  return LinkResult::failed;
}

// Does nothing on this platform.
void keep_freed_blocks() {}

unsigned processor_count() {
  // Counts over all processor groups, since a single group has 64 at most. A failed query gives 1,
  // so the result is never zero.
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

// Ninja starts a command with CreateProcess: one word in double quotes; a
// Windows file name holds no quote.
std::string quote_command_word(const std::string& word) { return '"' + word + '"'; }
// `status` is set on each way out, and it is ok exactly when a stream is returned. The caller
// closes that stream.
std::FILE* open_regular_file(const std::string& path, ReadStatus& status) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    set_failure(error);
    status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::missing : ReadStatus::failed;
    return nullptr;
  }
  // Pipes and devices (CON, NUL, a named pipe) could block or never end.
  BY_HANDLE_FILE_INFORMATION info {};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    set_failure(ERROR_INVALID_FUNCTION);
    status = ReadStatus::not_regular;
    return nullptr;
  }
  // Stands for the runtime failures that follow, and turns to ok once the stream exists.
  status = ReadStatus::failed;
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY | _O_RDONLY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) {
    _close(fd);
    return nullptr;
  }
  status = ReadStatus::ok;
  return stream;
}

std::FILE* binary_standard_input() {
  // In text mode the runtime would fold line ends and take Ctrl-Z for the end of the input. It
  // belongs before the first read, as bytes already buffered have been translated.
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

bool seek_file(std::FILE* stream, std::uint64_t offset) {
  // The runtime takes a signed offset; a larger value would turn negative.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EOVERFLOW;
    return false;
  }
  return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::string current_folder() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return {};
  std::string buffer(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, buffer.data());
  // The directory may change between the two calls; if the new name no longer fits, the result is
  // empty instead of cut off.
  if (length == 0 || length >= size) return {};
  buffer.resize(length);
  return buffer;
}

// --- Permission bits of one file ---

bool regular_file_mode(const char* path, unsigned& mode) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Only the read-only attribute is known here, so the mode is either 0444 or 0666, the same two
  // values that identity_in gives. `mode` is left alone when the result is false.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  return true;
}

// No mode is stored on this platform; success lets shared callers go on.
bool set_file_mode(std::FILE*, unsigned) { return true; }

// ---- Mode bits of a file in a held folder ---------------------------------

bool set_mode_in(const Folder& folder, const std::string& name, unsigned) {
  // Nothing is changed: the result only says whether the name is a regular file, so a link, a
  // folder or a missing name still fails.
  FileIdentity found;
  return identity_in(folder, name, found) && found.type == FileType::regular;
}

// ---- A tree run -------------------------------------------------------------

const std::size_t LONGEST_PATH = 32767 - 1;
const char* const NINJA_COMMAND_PREFIX = "";

// Relies on RemoveDirectoryA, which refuses a folder that still holds something, so no listing is
// needed and nothing inside can be lost. A link to a folder is refused.
bool remove_empty_folder_in(const Folder& folder, const std::string& name) {
  if (!is_single_name(name)) return false;
  const std::string path = inside(folder, name);
  const DWORD attributes = attributes_of(path);
  if (attributes == NO_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || is_reparse(attributes)) return false;
  return RemoveDirectoryA(path.c_str()) != 0;
}

// Fills `names` with bare names without "." and "..". When the listing breaks off the result is
// false, but the names found so far stay; remove_contents makes use of them.
bool list_folder_in(const Folder& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAA entry {};
  const HANDLE search = FindFirstFileA((folder.path() + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    set_last_failure();
    return false;
  }
  do {
    if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0)
      names.push_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  // Read before FindClose, which may change it. Running out of entries is the normal end and
  // arrives as an error code like any other.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  set_failure(error);
  return false;
}

// Gives the text stored in the link, without following it or checking that it leads anywhere.
// `target` is changed only on success.
bool read_link_in(const Folder& folder, const std::string& name, std::string& target) {
  if (!is_single_name(name)) return false;
  std::error_code error;
  const std::filesystem::path found = std::filesystem::read_symlink(inside(folder, name), error);
  if (error) {
    set_failure(static_cast<DWORD>(error.value()));
    return false;
  }
  target = found.string();
  return true;
}

namespace {

FileType type_of(const BY_HANDLE_FILE_INFORMATION& info, DWORD kind) {
  // A link to a folder has both attributes, so the link is tested first.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileType::link;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::folder;
  return kind == FILE_TYPE_DISK ? FileType::regular : FileType::other;
}

// A handle on `name` itself, a reparse point not followed.
HANDLE open_attributes(const Folder& folder, const std::string& name, DWORD access) {
  // A refused name looks to callers like a failed open, and in both cases the failure has been
  // recorded.
  if (!is_single_name(name)) return INVALID_HANDLE_VALUE;
  const HANDLE handle =
      CreateFileA(inside(folder, name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) set_last_failure();
  return handle;
}

}  // namespace

bool identity_of(std::FILE* file, FileIdentity& out) {
  out = FileIdentity{};
  // The handle still belongs to the stream, so it is not closed here.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info {};
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
    set_last_failure();
    return false;
  }
  out.device = info.dwVolumeSerialNumber;
  out.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  out.type = type_of(info, GetFileType(handle));
  return true;
}

bool set_environment(const char* name, const std::string& value) {
  // Changes the environment of this process, which programs started by run_program inherit. The
  // runtime's own copy, read by getenv, does not follow.
  return SetEnvironmentVariableA(name, value.c_str()) != 0;
}

// FILETIME's own unit: 100 ns.
const std::int64_t TIME_TICKS_PER_SECOND = 10000000;

// Both values come from one query, so they describe the file at the same moment. They keep their
// old content when the result is false.
bool size_and_time_in(const Folder& folder, const std::string& name, std::uint64_t& size, std::int64_t& time) {
  const HANDLE handle = open_attributes(folder, name, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info {};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  if (!known) set_last_failure();
  CloseHandle(handle);
  if (!known) return false;
  // The high half counts units of 4 GiB: high 1 and low 0 are 4294967296 bytes.
  size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  time = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                   info.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool set_time_in(const Folder& folder, const std::string& name, std::int64_t time) {
  const HANDLE handle = open_attributes(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info {};
  FILETIME written {};
  // Splits the ticks into the two halves of a FILETIME, the reverse of what size_and_time_in
  // joins, so a time read there can be set here without loss.
  written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time) & 0xFFFFFFFFu);
  written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32);
  // The chain stops at the first failure, so a link is never touched. The two null pointers leave
  // the creation and last access times as they are.
  const bool set = GetFileInformationByHandle(handle, &info) != 0 &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                   SetFileTime(handle, nullptr, nullptr, &written) != 0;
  if (!set) set_last_failure();
  CloseHandle(handle);
  return set;
}

bool identity_at(const std::string& path, FileIdentity& out) { return identity_of_name(path, out); }

// Works on the text alone: ".." takes away the name before it without asking the disk, and the
// path need not exist. Gives an empty string on failure.
std::string absolute_path(const std::string& path) {
  std::error_code error;
  const std::filesystem::path made = std::filesystem::absolute(path, error);
  return error ? std::string() : made.lexically_normal().string();
}

std::string resolved_path(const std::string& path) {
  std::error_code error;
  // Resolves links in the part of the path that exists and appends the rest, so unlike
  // absolute_path it looks at the disk. That matters for "link\..", which leads to the parent of
  // the link's target.
  const std::filesystem::path made = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? std::string() : made.string();
}

}  // namespace platform
