// Compiling a user table library.
#include "library_build.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library_source.h"
#include "platform.h"
#include "messages.h"
#include "rule_vocabulary.h"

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

bool is_msvc(const std::string& compiler) {
  const std::size_t cut = compiler.find_last_of(std::string("/") + platform::DIRECTORY_SEPARATOR);
  const std::string base = cut == std::string::npos ? compiler : compiler.substr(cut + 1);
  return base == "cl" || base == "cl.exe" || base == "clang-cl" || base == "clang-cl.exe";
}

// A new file in the work folder; false when it cannot be written whole.
bool write_file(const platform::Folder& folder, const char* name, const std::string& text) {
  std::FILE* out = platform::create_file_in(folder, name, 0600);
  if (out == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written;
}

std::string in_folder(const platform::Folder& folder, const char* name) {
  return folder.path() + platform::DIRECTORY_SEPARATOR + name;
}

// The compiler's input and output lie in a private folder of the run's own;
// the library reaches its place by rename (or a copy beside it renamed), so
// no name next to the output is ever predictable.
constexpr const char* SOURCE_NAME = "kvrtusrt.c";
constexpr const char* EXPORTS_NAME = "kvrtusrt.def";
constexpr const char* OBJECT_NAME = "kvrtusrt.obj";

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

bool build_library(const std::string& source, const std::string& exports, const std::string& output) {
  std::vector<std::string> command = compiler_words();
  const std::string compiler = compiler_path(command[0]);
  if (compiler.empty()) {
    print_tagged_message(stderr, MessageId::KVR8051E, command[0].c_str());
    return false;
  }
  const bool windows_library = ends_with(output, ".dll");
  const std::string temp_directory = platform::temp_directory();
  platform::Folder parent;
  platform::Folder work;
  if (!platform::open_folder(temp_directory, parent) || !platform::make_private_folder(parent, "portun-rules-", work)) {
    print_tagged_message(stderr, MessageId::KVR8052E, temp_directory.c_str());
    return false;
  }
  const std::string source_file = in_folder(work, SOURCE_NAME);
  const std::string exports_file = in_folder(work, EXPORTS_NAME);
  // Named as it will be, so that a compiler that derives names of its own
  // (an import library beside a DLL) keeps them apart.
  const char* const LIBRARY_NAME = windows_library ? "kvrtusrt.dll" : "libkvrtusrt.so";
  const std::string library_file = in_folder(work, LIBRARY_NAME);
  bool built = write_file(work, SOURCE_NAME, source) &&
               (!windows_library || write_file(work, EXPORTS_NAME, exports));
  if (!built)
    print_tagged_message(stderr, MessageId::KVR8053E, work.path().c_str());

  if (built) {
    if (is_msvc(compiler)) {
      command.insert(command.end(), {"/nologo", "/LD", "/Fo" + in_folder(work, OBJECT_NAME), source_file,
                                     "/Fe" + library_file, "/link", "/DEF:" + exports_file});
    } else {
      command.insert(command.end(), {"-shared", "-o", library_file, source_file});
      if (windows_library) command.push_back(exports_file);
      else command.push_back("-fPIC");
    }
    const int status = platform::run_program(compiler, command);
    if (status != 0) {
      if (status < 0)
        print_tagged_message(stderr, MessageId::KVR8054E, command[0].c_str());
      else
        print_tagged_message(stderr, MessageId::KVR8055E, command[0].c_str(), status, output.c_str());
      built = false;
    } else if (!exports_all_tables(library_file, windows_library)) {
      print_tagged_message(stderr, MessageId::KVR8056E, command[0].c_str());
      built = false;
    }
  }
  if (built) {
    platform::FileIdentity made;
    const unsigned mode = platform::identity_in(work, LIBRARY_NAME, made) ? made.mode : 0755;
    if (!platform::move_file_into_place(work, LIBRARY_NAME, output, platform::creation_mode(mode))) {
      const platform::SystemError error = platform::last_error();
      print_tagged_message(stderr, MessageId::KVR8004E, output.c_str(), platform::error_text(error).c_str());
      built = false;
    }
  }
  platform::remove_held_folder(parent, work);
  return built;
}
