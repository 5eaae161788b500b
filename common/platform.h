// Everything that differs between POSIX and Win32, behind one small interface.
// Exactly one of platform_posix.cpp and platform_win32.cpp is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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

// Makes a new folder in `parent` under a name no one can guess, that only
// the current user may read, enter or change (mode 0700; on Windows a
// protected access list for the current user alone, nothing inherited from
// the parent). Its full name, or empty when none could be made.
std::string make_private_directory(const std::string& parent);

// Removes the folder and all it holds; a link in it is removed, never
// followed. Reports nothing.
void remove_directory_tree(const char* path);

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
// created or emptied, instead of this process's.
int run_program(const std::string& program, const std::vector<std::string>& args,
                const char* output_file = nullptr);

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
// foreign file would crash the loader instead of failing. `missing` when
// the file cannot be opened.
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

// The longest full path name the system's calls take; a longer one fails
// whatever the folders on the way.
extern const std::size_t LONGEST_PATH;

// What a Ninja command starts with so that the program it names is the very
// process Ninja starts, stops and waits for: "exec " where a shell runs the
// command (else the shell would end at a signal and leave the program
// running), "" where Ninja starts the program itself.
extern const char* const NINJA_COMMAND_PREFIX;

}  // namespace platform
