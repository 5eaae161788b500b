// The command line, the reading of every log into the store and the writing
// of the report: all three files under temporary names, renamed over the old
// ones only once all three are complete.
#include "report_run.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "compile_results.h"
#include "log_reader.h"
#include "messages.h"
#include "platform.h"
#include "printable_name.h"
#include "program_help.h"
#include "report_html.h"
#include "report_json.h"
#include "report_paths.h"
#include "report_sarif.h"
#include "report_store.h"

namespace {


// write_report() pairs these names with its writers by index, so both lists must keep the order
// json, sarif, html.
constexpr const char* OUTPUT_NAMES[] = {"report.json", "report.sarif", "report.html"};
constexpr const char* SPILL_FOLDER_PREFIX = ".portun-report-";
constexpr const char* SPILL_FILE = "entries";

// An empty string means the option was not given, which is why parse_arguments() refuses an empty
// value. Only the report's folder has a default, the current one.
struct Arguments {
  std::string directory = ".";
  std::string root;
  std::string source_root;
  std::string compile_results;
  std::vector<std::string> logs;
};

// A view promises no closing NUL, so the name is copied into a string before it is passed on as a
// C string.
void print_name(MessageId id, std::string_view name) {
  print_tagged_message(stderr, id, std::string(name).c_str());
}

// Appends one log name per line to `logs`. Names are taken as they stand: a line starting with '-'
// or '@' is no option and no further list. Empty lines are skipped, so "a\r\n\nb" adds "a" and
// "b". False when the file cannot be opened or a read fails; names read before the failure stay in
// `logs`.
bool read_list(const char* name, std::vector<std::string>& logs) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  std::string line;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      // The file is open in binary mode, so the "\r" of a CRLF line end arrives here on every
      // platform.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) logs.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // The last line may lack its newline.
  if (!line.empty()) logs.push_back(line);
  // fgetc() gives EOF for a read error as well as for the end of the file; only ferror() tells
  // them apart, and it must be asked before the close.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// 0 to go on, else the exit status.
int parse_arguments(int argc, const char* const* argv, Arguments& arguments) {
  // Once "--" was seen, each argument after it is a log name, even one such as "-o".
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && (arg == "--help" || arg == "-?")) {
      print_help(Program::report);
      // 0 would let the run go on, so a negative value stands for "done, successfully";
      // run_report() turns it into exit status 0.
      return -1;
    }
    if (!options_end && arg == "--version") {
      print_version(Program::report);
      return -1;
    }
    if (!options_end && arg == "--compile-results") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        print_name(MessageId::KVR7010E, arg);
        std::fputs(program_usage(Program::report), stderr);
        return 3;
      }
      arguments.compile_results = argv[++i];
    } else if (!options_end && (arg == "-o" || arg == "--root" || arg == "--source-root")) {
      // The next argument is the value whatever it looks like: "-o --root" names a folder called
      // "--root". When an option is repeated, the last value wins.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        print_name(MessageId::KVR7001E, arg);
        std::fputs(program_usage(Program::report), stderr);
        return 3;
      }
      (arg == "-o" ? arguments.directory : arg == "--root" ? arguments.root : arguments.source_root) = argv[++i];
    } else if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      print_name(MessageId::KVR7002E, arg);
      std::fputs(program_usage(Program::report), stderr);
      return 3;
    } else if (!options_end && arg.size() > 1 && arg[0] == '@') {
      if (!read_list(argv[i] + 1, arguments.logs)) {
        print_name(MessageId::KVR7003E, arg.substr(1));
        return 3;
      }
    } else {
      // A lone "-" or "@" gets here too, as the size tests above ask for more than one character.
      arguments.logs.emplace_back(arg);
    }
  }
  // Standard input can be read once only, named here or in a list.
  if (std::count(arguments.logs.begin(), arguments.logs.end(), report::STANDARD_INPUT_NAME) > 1) {
    print_tagged_message(stderr, MessageId::KVR7004E);
    std::fputs(program_usage(Program::report), stderr);
    return 3;
  }
  if (!arguments.source_root.empty() && arguments.root.empty()) {
    print_tagged_message(stderr, MessageId::KVR7009E);
    std::fputs(program_usage(Program::report), stderr);
    return 3;
  }
  // A tree without files has an empty report; one run names its log.
  if (arguments.logs.empty() && arguments.root.empty()) {
    print_tagged_message(stderr, MessageId::KVR7005E);
    std::fputs(program_usage(Program::report), stderr);
    return 3;
  }
  return 0;
}

// '/' counts on every platform, so where the platform's own separator is '\', a mixed path such as
// "out/a\b" is split at both.
bool is_separator(char c) { return c == '/' || c == platform::DIRECTORY_SEPARATOR; }

// Makes `path` and every missing folder above it.
bool make_folders(std::string path) {
  while (path.size() > 1 && is_separator(path.back())) path.pop_back();
  // Ends the recursion. For a missing "out/a" the parent is "out/", whose own parent is "."; the
  // folders are then made from the top down as the calls return.
  if (platform::path_kind(path.c_str()) == platform::PathKind::directory) return true;
  std::size_t last = path.size();
  while (last > 0 && !is_separator(path[last - 1])) --last;
  const std::string name = path.substr(last);
  std::string parent = last == 0 ? "." : path.substr(0, last);
  // None of these is a name that can be made: a root leaves an empty name, and "C:" is a drive.
  // Refusing "." also keeps the recursion finite, since the parent of "." is "." again.
  if (name.empty() || name == "." || name == ".." || (name.size() == 2 && name[1] == ':')) return false;
  if (!make_folders(parent)) return false;
  platform::Folder folder;
  if (!platform::open_folder(parent, folder)) return false;
  // Another run may have made it meanwhile.
  return platform::make_folder_in(folder, name, 0777) ||
         platform::path_kind(path.c_str()) == platform::PathKind::directory;
}

// A private folder inside the report's folder for the store's spill,
// removed with all it holds when the run ends, however it ends.
class SpillFolder {
 public:
  // `name_` is set last, once the folder exists, so after a failure the destructor has nothing to
  // remove.
  bool make(const std::string& directory) {
    if (!platform::open_folder(directory, parent_) ||
        !platform::make_private_folder(directory, SPILL_FOLDER_PREFIX, folder_))
      return false;
    const std::string& path = folder_.path();
    std::size_t last = path.size();
    while (last > 0 && !is_separator(path[last - 1])) --last;
    // The destructor removes the folder by this last part of its path, looked up in the open
    // parent.
    name_ = path.substr(last);
    return true;
  }
  const platform::Folder& folder() const { return folder_; }
  ~SpillFolder() {
    // Windows removes no folder that is held open.
    folder_.close();
    if (!name_.empty()) platform::remove_tree_in(parent_, name_);
  }

 private:
  platform::Folder parent_;
  platform::Folder folder_;
  std::string name_;
};

// Adds a separator only where one is missing: "out" and "out/" both lead to a file directly in
// "out".
std::string output_path(const std::string& directory, const char* name) {
  if (directory.empty() || is_separator(directory.back())) return directory + name;
  return directory + platform::DIRECTORY_SEPARATOR + name;
}

int write_report(const Arguments& arguments) {
  // Becomes 1 when an input could not be read, and the report is still written; failures to write
  // return 2 at once.
  int status = 0;
  if (!make_folders(arguments.directory)) {
    print_name(MessageId::KVR7007E, arguments.directory);
    return 2;
  }
  // Must be declared before the store: locals are destroyed in reverse order, so the store closes
  // its stream on the spill file before the folder is removed.
  SpillFolder spill;
  std::FILE* spill_stream = nullptr;
  if (!spill.make(arguments.directory) ||
      (spill_stream = platform::create_file_in(spill.folder(), SPILL_FILE, 0600)) == nullptr) {
    print_name(MessageId::KVR7007E, arguments.directory);
    return 2;
  }
  report::ReportStore store(spill_stream);
  for (const std::string& log : arguments.logs) {
    const std::string reason = store.add_log(log);
    if (!reason.empty()) {
      print_tagged_message(stderr, MessageId::KVR7006E, log.c_str(), reason.c_str());
      status = 1;
    }
  }
  // end_writing() closes the stream, so buffered bytes that could not be written are noticed
  // before anything is read back. The file is then opened anew for reading.
  std::FILE* read_back = nullptr;
  if (!store.end_writing() || (read_back = platform::open_file_in(spill.folder(), SPILL_FILE)) == nullptr) {
    print_name(MessageId::KVR7007E, arguments.directory);
    return 2;
  }
  store.begin_reading(read_back);

  report::CompileResults compile;
  if (!arguments.compile_results.empty()) {
    std::string reason;
    if (!report::read_compile_results(arguments.compile_results, compile, reason)) {
      print_tagged_message(stderr, MessageId::KVR7006E, arguments.compile_results.c_str(), reason.c_str());
      status = 1;
    }
  }
  const report::CompileResults* with_compile = compile.present ? &compile : nullptr;
  const report::Roots roots = report::find_roots(arguments.root, arguments.source_root, platform::current_folder(), store.files());
  // In the order of OUTPUT_NAMES. Each writer goes through the same store again, one after the
  // other.
  const std::function<void(report::ReportStore&, const report::Drain&)> writers[] = {
      [&](report::ReportStore& from, const report::Drain& drain) { report::write_report_json(from, roots, drain, with_compile); },
      [&](report::ReportStore& from, const report::Drain& drain) {
        report::write_report_sarif(from, roots, product_version(), drain, with_compile);
      },
      [&](report::ReportStore& from, const report::Drain& drain) { report::write_report_html(from, roots, drain, with_compile); },
  };
  // Declared outside the loop so that finished files stay under their temporary names until the
  // last one is written.
  platform::AtomicFile outputs[3];
  std::string paths[3];
  for (std::size_t i = 0; i < 3; ++i) paths[i] = output_path(arguments.directory, OUTPUT_NAMES[i]);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& path = paths[i];
    bool written = outputs[i].begin(path, 0666);
    if (written) {
      std::FILE* stream = outputs[i].stream();
      writers[i](store, [&](std::string& text) {
        // The first short write makes `written` false for good and later text is dropped. The text
        // is cleared either way, so the writer's buffer does not grow after a failure.
        written = written && std::fwrite(text.data(), 1, text.size(), stream) == text.size();
        text.clear();
      });
      // A failed read from the spill only ends the store's loops early, and the file would look
      // complete but lack entries. The store is therefore asked before the file counts as written.
      written = written && store.read_back_ok() && std::fflush(stream) == 0 && !std::ferror(stream);
    }
    if (!written) {
      print_name(MessageId::KVR7007E, path);
      return 2;  // the temporaries go with `outputs`
    }
  }
  // All three are complete and flushed: only the renames remain.
  for (std::size_t i = 0; i < 3; ++i) {
    if (!outputs[i].commit()) {
      print_name(MessageId::KVR7007E, paths[i]);
      return 2;
    }
  }
  return status;
}

}  // namespace

int run_report(int argc, const char* const* argv) {
  try {
    Arguments arguments;
    // Only the negative value for help and version turns into 0; a refused command line keeps its
    // 3.
    if (const int status = parse_arguments(argc, argv, arguments); status != 0) return status < 0 ? 0 : status;
    return write_report(arguments);
  } catch (const std::bad_alloc&) {
    // Everything the run made is gone by now, its temporaries included.
    print_tagged_message(stderr, MessageId::KVR7008E);
    return 2;
  }
}
