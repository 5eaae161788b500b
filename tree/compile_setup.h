// How the file jobs compile the Win32 side of each converted .c: the command,
// and the flags each file gets. The run writes it into the private folder
// ("compile"); a job finds it there, and without it compiles nothing.
//
//   portun-tree compile 1
//   program L:PATH        the compiler, found when the run started
//   gcc-like 0|1          writes dependency files, reads -iquote
//   define L:NAME         the run's define name, which the marked blocks test
//   word L:ARG            the command's words, the first its name
//   flag L:ARG            for a file the compilation database does not name
//   file L:PATH L:ARG     one flag of one file (relative to OUTDIR)
#pragma once

#include <map>
#include <string>
#include <vector>

struct CompileSetup {
  std::string program;
  bool gcc_like = true;
  std::string define_name = "WIN32";
  std::vector<std::string> words;
  std::vector<std::string> default_flags;
  std::map<std::string, std::vector<std::string>> file_flags;

  const std::vector<std::string>& flags_of(const std::string& relative) const {
    const auto it = file_flags.find(relative);
    return it == file_flags.end() ? default_flags : it->second;
  }
};

std::string format_compile_setup(const CompileSetup& setup);
bool parse_compile_setup(const std::string& text, CompileSetup& setup);

// The baseline compiler, and the Debian package that brings it.
constexpr const char* BASELINE_COMPILER = "x86_64-w64-mingw32-gcc";
constexpr const char* BASELINE_PACKAGE = "gcc-mingw-w64-x86-64";
// Where the run writes the stubs of the headers Win32 lacks, in the private folder.
constexpr const char* STUB_FOLDER = "win32-stubs";
// The record's name in the private folder.
constexpr const char* COMPILE_RECORD = "compile";

// The words of --compile-check=COMMAND split on blanks, or the baseline's
// with `stub_folder` (absolute) hiding MinGW-w64's POSIX extras; then -D the
// run's define name.
std::vector<std::string> compile_words(const std::string& command, const std::string& stub_folder,
                                       const std::string& define_name);

// Whether the program takes gcc's options (-iquote, -MD -MF): all but cl
// and its look-alikes.
bool is_gcc_like(const std::string& program);

// The headers the baseline hides, from rules/win32-hidden-headers.txt (built
// in): the path below the stub folder and the stub's text.
std::vector<std::pair<std::string, std::string>> win32_stub_headers();

// The flags of a compilation database's command worth keeping for OUTDIR:
// include folders under SRCDIR (mapped to OUTDIR), -D, -U, -include, -std.
// `directory` is the entry's, for relative paths.
std::vector<std::string> kept_database_flags(const std::vector<std::string>& arguments, const std::string& directory,
                                             const std::string& source_dir, const std::string& output_dir);

// Reads a compilation database (a JSON array of {directory, file, command or
// arguments}) into flags per file relative to SRCDIR. False with `error`
// set when the file cannot be read or is no such array.
bool read_compile_database(const std::string& file, const std::string& source_dir, const std::string& output_dir,
                           std::map<std::string, std::vector<std::string>>& flags, std::string& error);

// A command line split as a POSIX shell would split it, without expanding
// anything: blanks separate, quotes and backslashes hold.
std::vector<std::string> split_command_line(const std::string& command);
