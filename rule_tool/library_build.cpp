// Compiling a user table library.
#include "library_build.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "library_source.h"
#include "platform.h"
#include "rule_vocabulary.h"

namespace fs = std::filesystem;

namespace {

// Turns generated C source into a shared library by running the user's C compiler. The words of CC
// are split and the first is resolved to a program; the source, and for a Windows library its
// export list, then go into a fresh work folder. The result appears under a partial name next to
// the target, is opened to look for the tables where this platform can do that, and is renamed
// last. Once the work folder exists, a failure only clears a flag, so that control still reaches
// the clean-up at the end.
bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// CC split at blanks, as a command and its leading arguments ("ccache cc",
// "gcc -m32"); no shell reads it.
std::vector<std::string> compiler_words() {
  const char* cc = std::getenv("CC");
  std::vector<std::string> words;
  std::string word;
  for (const char* p = cc != nullptr && *cc != '\0' ? cc : "cc";; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

// The compiler's full name: as given when it names a folder, else along PATH.
std::string compiler_path(const std::string& name) {
  if (name.find('/') != std::string::npos || name.find(platform::DIRECTORY_SEPARATOR) != std::string::npos)
    return name;
  std::string found = platform::find_program_on_path(name.c_str());
  // Where programs carry a suffix, a bare name gets a second search: with the suffix .exe, "gcc"
  // is tried first and then "gcc.exe". An empty result tells the caller that neither was found.
  if (found.empty() && !ends_with(name, ".exe") && platform::PROGRAM_SUFFIX[0] != '\0')
    found = platform::find_program_on_path((name + platform::PROGRAM_SUFFIX).c_str());
  return found;
}

// Chooses between two command-line styles by file name alone; clang-cl is listed because it takes
// cl's options, while plain clang takes the other style.
bool is_msvc(const std::string& compiler) {
  const std::string base = fs::path(compiler).filename().string();
  return base == "cl" || base == "cl.exe" || base == "clang-cl" || base == "clang-cl.exe";
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so the state is read after it: a full disk may show only here. A
  // failed open also leaves the stream failed.
  out.close();
  return !out.fail();
}

// A new private folder for the compiler's input.
bool make_work_folder(fs::path& folder) {
  std::random_device random;
  const fs::path base = platform::temp_directory();
  for (int attempt = 0; attempt < 100; ++attempt) {
    folder = base / ("portun-rules-" + std::to_string(random() % 1000000000u));
    std::error_code error;
    // create_directory gives false, without an error, for a folder that is already there, so a
    // name in use leads to another draw and the folder returned is one this call made.
    if (fs::create_directory(folder, error)) return true;
  }
  return false;
}

// Whether a library built for this platform exports the five tables; a
// library for another platform cannot be opened here and is taken as built.
bool exports_all_tables(const std::string& library, bool windows_library) {
  const bool native = windows_library == (std::string(platform::USER_LIBRARY_FILE) == "kvrtusrt.dll");
  if (!native) return true;
  platform::LibraryHandle handle = platform::open_library(library.c_str());
  if (handle == nullptr) return true;
  bool all = true;
  for (int t = 0; t < RULE_TABLE_COUNT; ++t)
    all = all && platform::find_symbol(handle, user_export(static_cast<RuleTable>(t))) != nullptr;
  platform::close_library(handle);
  return all;
}

}  // namespace

bool build_library(const std::string& source, const std::string& output) {
  std::vector<std::string> command = compiler_words();
  const std::string compiler = compiler_path(command[0]);
  if (compiler.empty()) {
    std::fprintf(stderr, "portun-rules: no C compiler '%s' along PATH (name one with CC)\n", command[0].c_str());
    return false;
  }
  const bool windows_library = ends_with(output, ".dll");
  fs::path work;
  if (!make_work_folder(work)) {
    std::fprintf(stderr, "portun-rules: cannot make a folder for the compiler's input under %s\n",
                 platform::temp_directory().c_str());
    return false;
  }
  const fs::path source_file = work / "kvrtusrt.c";
  const fs::path exports_file = work / "kvrtusrt.def";
  // sizeof counts the closing NUL, hence the - 1: 13 characters are cut, and a folder
  // portun-rules-4821 gives the ending ".partial-4821". Standing beside the output keeps the later
  // rename within one folder.
  const std::string partial = output + ".partial-" + work.filename().string().substr(sizeof "portun-rules-" - 1);
  bool built = write_file(source_file, source) && (!windows_library || write_file(exports_file, library_exports()));
  if (!built) std::fprintf(stderr, "portun-rules: cannot write the library's source in %s\n", work.string().c_str());

  if (built) {
    if (is_msvc(compiler)) {
      // /link hands the rest of the line to the linker, so /DEF: has to come after it; /Fo keeps
      // the object file in the work folder.
      command.insert(command.end(), {"/nologo", "/LD", "/Fo" + (work / "kvrtusrt.obj").string(), source_file.string(),
                                     "/Fe" + partial, "/link", "/DEF:" + exports_file.string()});
    } else {
      command.insert(command.end(), {"-shared", "-o", partial, source_file.string()});
      if (windows_library) command.push_back(exports_file.string());
      else command.push_back("-fPIC");
    }
    const int status = platform::run_program(compiler, command);
    if (status != 0) {
      if (status < 0)
        std::fprintf(stderr, "portun-rules: cannot start the C compiler %s\n", command[0].c_str());
      else
        std::fprintf(stderr, "portun-rules: the C compiler %s failed (status %d); %s is left as it was\n",
                     command[0].c_str(), status, output.c_str());
      built = false;
    } else if (!exports_all_tables(partial, windows_library)) {
      std::fprintf(stderr, "portun-rules: the library that %s made does not export the five tables\n",
                   command[0].c_str());
      built = false;
    }
  }
  std::error_code error;
  if (built) {
    fs::rename(partial, output, error);
    if (error) {
      std::fprintf(stderr, "portun-rules: cannot write %s: %s\n", output.c_str(), error.message().c_str());
      built = false;
    }
  }
  // A compiler that failed may have left a partial file or none; removing a missing file is no
  // error, and the result of both removals is ignored since the outcome is settled.
  if (!built) fs::remove(partial, error);
  fs::remove_all(work, error);
  return built;
}
