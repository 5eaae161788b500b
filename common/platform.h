// Everything that differs between POSIX and Win32, behind one small interface.
// Exactly one of platform_posix.cpp and platform_win32.cpp is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Opens each of the standard streams 0, 1 and 2 that is closed at start on
// the null device, so that no file opened later takes its place and gets
// what is meant for standard output or error. Call first thing in main.
void open_closed_standard_streams();

extern const char DIRECTORY_SEPARATOR;     // '/' or '\\'
extern const char PATH_LIST_SEPARATOR;     // ':' or ';' in PATH
extern const char* const PROGRAM_SUFFIX;   // "" or ".exe"
extern const char* const USER_LIBRARY_FILE;  // file name of the user table library

// Input text is read in binary mode everywhere, since the Windows runtime's
// text mode ends a file at a 0x1A byte. Where text files end lines with CR LF
// (Windows) this drops the CR of every CR LF pair in text[0, length), in
// place, and returns the new length; a lone CR stays. Elsewhere it changes
// nothing. Output is written in text mode, so LF becomes CR LF there again.
std::size_t fold_line_ends(char* text, std::size_t length);

// True only when both names exist and denote one file (device and inode, or
// volume serial and file index).
bool is_same_file(const char* a, const char* b);

// Full name of the running program's own file, links resolved; empty when the
// system cannot tell.
std::string own_program_path();

// The size of the regular file `file` reads; false for a pipe, a device or
// when the system cannot tell.
bool regular_file_size(std::FILE* file, std::uint64_t& size);

enum class PathKind { missing, directory, other };
PathKind path_kind(const char* path);

// Deletes a file; false when it could not.
bool remove_file(const char* path);

// A regular file (through links), not a directory, pipe or device.
bool is_regular_file(const char* path);

// True when `path` exists and is the file this process's standard output or
// standard error writes to.
bool is_standard_output_file(const char* path);

// Directory for temporary files, never empty: the first that exists of TMP,
// TMPDIR, /tmp and "." (Win32: TMP, c:\temp, the drive's root, "."). A variable
// may name a file that is no directory; the caller checks.
std::string temp_directory();

// Full name of `program` in the first absolute PATH entry that holds it; empty
// or relative entries are skipped, so the current directory is never searched.
std::string find_program_on_path(const char* program);

// Runs `program` (a full name) with `args` (args[0] is the name the program
// sees) directly, without a command interpreter, so no argument is ever
// split or interpreted; with this process's environment and standard streams;
// and waits for it. Returns its exit status, 128 + the signal number when a
// signal ended it, -1 when it could not be started (exec failure included).
// With `output_file`, the program's standard output and error go to that file,
// created or emptied, instead of this process's. With `working_folder`, the
// program starts in that folder (a name relative to this process's own).
int run_program(const std::string& program, const std::vector<std::string>& args,
                const char* output_file = nullptr, const char* working_folder = nullptr);

// Exit status of this process for a step status: what the platform can carry.
int process_exit_status(int step_status);

// The driver's ends on a request from outside (SIGINT, SIGTERM, SIGHUP and
// SIGQUIT; on Windows a console control event). From catch_termination on,
// such a request is passed to the program run_program runs (or to the next
// one it would start, which then is not started) and remembered, instead of
// ending this process; a signal that was ignored at start stays ignored.
// Standard output closed at the other end no longer ends this process
// either: writes to it fail instead.
void catch_termination();
// The request received so far, 0 when none.
int termination_requested();
// Ends the process as the request would have ended it at once: the signal's
// default action (POSIX), STATUS_CONTROL_C_EXIT (Windows).
[[noreturn]] void end_by_termination(int request);

// Whether the file at `path` is a shared library this program could load:
// its header names this platform's format, word size and machine, and every
// part of the file the header declares lies within it. A truncated or
// foreign file would crash the loader instead of failing, and one that is
// no regular file (a FIFO) is never waited for. `missing` only when there
// is no file of that name; one that cannot be opened is `unfit`.
enum class LibraryFileCheck { fit, unfit, missing };
LibraryFileCheck check_library_file(const char* path);

// Why a call of the C runtime failed, taken right after it: errno, and on
// Windows also the system's own error code the runtime kept (0 for none).
struct SystemError {
  int runtime;
  unsigned long system;
};
SystemError last_error();

// The system's text for it, without a final period or newline:
// strerror's, or on Windows FormatMessage's for the system's code.
std::string error_text(SystemError error);

// Dynamic libraries. Null on failure; nothing is reported.
using LibraryHandle = void*;
LibraryHandle open_library(const char* path);
const void* find_symbol(LibraryHandle library, const char* name);
void close_library(LibraryHandle library);

// ---- Safe file operations ------------------------------------------------
// Folders that others can write let them swap names under a running program.
// These operations check folders before trusting them, hold a checked folder
// open and work relative to it, and never follow a link they did not mean to.
// On failure they return false (or null) and last_error() tells why.

// Why a folder may not be trusted, or that it may.
struct FolderCheck {
  bool safe = false;
  std::string folder;  // the first folder found unsafe
  std::string reason;  // "owned by another user", "writable by its group", ...
};

// Safe when the folder and each ancestor is owned by this user or by root and
// writable by no one else (group or world) unless it has the sticky bit; the
// folder's own last name must not be a link. On Windows: no reparse point on
// the way, and neither owner nor access list lets anyone else write. Folders
// named in PORTUN_TRUSTED_FOLDERS (absolute paths, PATH_LIST_SEPARATOR
// between them) and their ancestors count as safe.
FolderCheck check_folder_safe(const std::string& path);

// The sentence every refusal adds: how to trust a folder all the same.
extern const char* const TRUST_HINT;

// A folder held open: on Windows it cannot be renamed or removed while held,
// and on POSIX names inside it resolve through the descriptor, so a swap of
// the path afterwards changes nothing for its holder.
class Folder {
 public:
  Folder() = default;
  Folder(std::intptr_t native, std::string path) : native_(native), path_(std::move(path)) {}
  Folder(Folder&& other) noexcept : native_(other.native_), path_(std::move(other.path_)) { other.native_ = INVALID; }
  Folder& operator=(Folder&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.native_;
      path_ = std::move(other.path_);
      other.native_ = INVALID;
    }
    return *this;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { close(); }

  bool is_open() const { return native_ != INVALID; }
  const std::string& path() const { return path_; }  // for messages only
  std::intptr_t native() const { return native_; }   // descriptor or HANDLE
  void close();

  static constexpr std::intptr_t INVALID = -1;

 private:
  std::intptr_t native_ = INVALID;
  std::string path_;
};

// Opens a folder; a link as its last name is refused.
bool open_folder(const std::string& path, Folder& out);
// Opens the folder `name` (a single name) inside `parent`, never a link.
bool open_subfolder(const Folder& parent, const std::string& name, Folder& out);
// Makes a new folder `prefix` + six random characters inside `parent` and
// holds it, checked through the handle: a folder, this user's, mode 0700 (on
// Windows a protected access list for this user alone).
bool make_private_folder(const std::string& parent, const char* prefix, Folder& out);
// The same inside a held folder.
bool make_private_folder(const Folder& parent, const char* prefix, Folder& out);
// Removes what the held folder `held` holds, as remove_contents does, then
// the folder itself from `parent`, but only while the name there still
// denotes it: a folder or link put in its place is left alone. Closes `held`.
bool remove_held_folder(const Folder& parent, Folder& held);

// In these, `name` is a single name inside the held folder, and a link there
// is never followed.
// Creates a new file (it must not exist, not even as a link) for binary
// writing with `mode` (less the umask).
std::FILE* create_file_in(const Folder& folder, const std::string& name, unsigned mode);
// Opens a regular file for binary reading.
std::FILE* open_file_in(const Folder& folder, const std::string& name);
bool make_folder_in(const Folder& folder, const std::string& name, unsigned mode);
// Removes a file, or a link itself.
bool remove_file_in(const Folder& folder, const std::string& name);
// Removes `name` and, when a folder, all it holds, walked through handles;
// links inside are removed, never followed. True when nothing by that name
// is left.
bool remove_tree_in(const Folder& folder, const std::string& name);
// Removes all the folder holds, as remove_tree_in does, and keeps the folder.
bool remove_contents(const Folder& folder);
// Renames; an existing file or link at `new_name` is replaced.
bool rename_in(const Folder& from, const std::string& old_name, const Folder& to, const std::string& new_name);

enum class FileType { missing, regular, folder, link, other };
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileType type = FileType::missing;
  unsigned mode = 0;
};
// What `name` is, not following a link. A name that does not exist gives
// true and FileType::missing; false when the system cannot tell.
bool identity_in(const Folder& folder, const std::string& name, FileIdentity& out);

// Sets the permission bits of the regular file `name` in the held folder; a
// link there is refused, never followed. On Windows there are no such bits:
// true when the file is there.
bool set_mode_in(const Folder& folder, const std::string& name, unsigned mode);

// Removes the folder `name` inside the held one only when it is empty, and
// never a link: what an earlier tree left where a file now goes.
bool remove_empty_folder_in(const Folder& folder, const std::string& name);

// The names the held folder holds, "." and ".." left out, in no order.
bool list_folder_in(const Folder& folder, std::vector<std::string>& names);

// The target the link `name` in the held folder holds, as it is.
bool read_link_in(const Folder& folder, const std::string& name, std::string& target);

// A file's modification time as one number, in ticks of TIME_TICKS_PER_SECOND
// on a clock of the platform's own: comparable only with others of its kind.
extern const std::int64_t TIME_TICKS_PER_SECOND;
// The size and modification time of `name` in the held folder, not
// following a link.
bool size_and_time_in(const Folder& folder, const std::string& name, std::uint64_t& size, std::int64_t& time);
// Sets the modification time of `name` in the held folder; a link there is
// refused, never followed.
bool set_time_in(const Folder& folder, const std::string& name, std::int64_t time);

// A file written under a unique temporary name beside its target and renamed
// over the target only when complete, so the target is always either the old
// file or the new one. A link at the target is replaced, never written
// through. Abandoned (the temporary removed) unless committed.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { abandon(); }

  // Creates the temporary with `mode` (less the umask).
  bool begin(const std::string& target, unsigned mode);
  std::FILE* stream() const { return stream_; }
  // Flushes and closes the temporary, checked, then renames it over the
  // target; on any failure the temporary is removed and the target unchanged.
  bool commit();
  void abandon();

 private:
  Folder folder_;
  std::string temporary_;
  std::string name_;
  std::FILE* stream_ = nullptr;
};

bool write_file_atomically(const std::string& target, std::string_view bytes, unsigned mode);

// Moves `name` from the held folder to `target`: a rename on one device,
// else a copy (with exactly `mode`, as a rename keeps the file's own bits)
// under a temporary beside the target renamed over it, and then the
// original removed. On any failure the target's old file stays.
bool move_file_into_place(const Folder& from, const std::string& name, const std::string& target, unsigned mode);

// Reads the whole file at `path` (links followed) into `out`, at most `limit`
// bytes. Never waits: a FIFO or socket is not_regular, a device is read
// without blocking (so /dev/null is empty and /dev/zero too_large).
enum class ReadStatus { ok, missing, not_regular, too_large, failed };
ReadStatus read_regular_file(const std::string& path, std::size_t limit, std::string& out);

// The permission bits a copy of a file with `source_mode` gets:
// & 0777 & ~umask, never set-user-ID, set-group-ID or sticky. On Windows the
// argument unchanged.
unsigned creation_mode(unsigned source_mode);

// The folder of this program's own file; empty when the system cannot tell.
std::string install_folder();
// The file `name` installed beside this program; empty when install_folder()
// is.
std::string installed_file(const std::string& name);
// The program `name` (without PROGRAM_SUFFIX) installed beside this one;
// empty when install_folder() is.
std::string companion_program(const char* name);

// ---- Open streams -----------------------------------------------------------

// Opens `path` (links followed) for binary reading when it is a regular
// file; anything else is not_regular and never waited on (a FIFO would
// block the open until a writer came). Null unless `status` is ok.
std::FILE* open_regular_file(const std::string& path, ReadStatus& status);
// Standard input, switched to binary reading where the runtime's text mode
// would fold CR LF and end the input at a 0x1A byte.
std::FILE* binary_standard_input();
// Moves `stream` to `offset` bytes from its start, past 2 GiB too.
bool seek_file(std::FILE* stream, std::uint64_t offset);

// What the open `file` is: device and inode (volume serial and file index),
// its type and bits, whatever its name now denotes.
bool identity_of(std::FILE* file, FileIdentity& out);

// Gives the open file exactly `mode`, the umask not applied. Windows keeps
// no such bits: nothing to do.
bool set_file_mode(std::FILE* file, unsigned mode);

// ---- Whole paths, for what precedes holding a folder -----------------------

// True when `a` and `b` name one file, whether or not it exists yet: both
// name one existing file (is_same_file), or they end in the same last name
// in one folder, the folders compared as files (device and inode; volume
// serial and file index). Windows compares the last names as its file
// systems do, ignoring case, after its own clean-up of the full names.
bool names_same_file(const char* a, const char* b);

// What `path` is, its last name not followed when a link (lstat). A path
// that does not exist gives true and FileType::missing.
bool identity_at(const std::string& path, FileIdentity& out);

// The absolute name of `path`, the part that exists resolved (links, "."
// and ".."), the rest joined on as it is, normalised. Empty when the
// system cannot tell.
std::string resolved_path(const std::string& path);

// `path` made absolute against the current folder, normalised; no file is
// looked at.
std::string absolute_path(const std::string& path);

// The current folder's full name; empty when the system cannot tell.
std::string current_folder();

// The permission bits (07777) of the regular file `path` names, links
// followed; false when there is none or the system cannot tell. Windows:
// 0444 for a read-only file, else 0666.
bool regular_file_mode(const char* path, unsigned& mode);

// ---- Whole trees ------------------------------------------------------------

// True where the system refuses the names that Windows reserves, paths over
// its length limit and names differing only in case: a tree holding them is
// refused there and only warned about elsewhere.
extern const bool REFUSES_WINDOWS_NAMES;

// True where file names compare without regard to case.
extern const bool NAMES_IGNORE_CASE;

// The message naming how to get Ninja when it is not on PATH.
extern const char* const NINJA_MISSING_HINT;
// The same for Universal Ctags.
extern const char* const CTAGS_MISSING_HINT;

enum class LinkResult { made, not_permitted, failed };
// Makes a symbolic link at `path` holding `target` as it is; `to_directory`
// says what it points at (Windows needs to know).
LinkResult make_link(const std::string& target, const std::string& path, bool to_directory);

// Processors this process may use; at least 1.
unsigned processor_count();

// Large blocks freed by a short run are kept for reuse until it exits
// rather than given back one by one: a rule set of thousands of rules frees
// a few MB at every start, and returning each costs more than making it.
void keep_freed_blocks();

// One word of a Ninja command as the platform's command runner reads it:
// /bin/sh on POSIX, CreateProcess on Windows.
std::string quote_command_word(const std::string& word);

// The longest full path name the system's calls take; a longer one fails
// whatever the folders on the way.
extern const std::size_t LONGEST_PATH;

// What a Ninja command starts with so that the program it names is the very
// process Ninja starts, stops and waits for: "exec " where a shell runs the
// command (else the shell would end at a signal and leave the program
// running), "" where Ninja starts the program itself.
extern const char* const NINJA_COMMAND_PREFIX;

// Sets `name` in this process's environment, which the programs run_program
// starts inherit.
bool set_environment(const char* name, const std::string& value);

}  // namespace platform
