// The command line, the reading of every log and the writing of the report,
// each file first under a temporary name so that no half-written report
// replaces a whole one.
#include "report_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "log_reader.h"
#include "report_html.h"
#include "report_json.h"
#include "report_model.h"
#include "report_paths.h"
#include "report_sarif.h"

namespace {

// Runs the program from command line to written files. parse_arguments fills an Arguments, each
// log is read into a FileReport, and only when the whole list is there are the roots and totals
// computed, since both look across files. Three writers then turn the same data into text, which
// write_file passes through a temporary file to its final name. An unreadable log is reported and
// remembered in the exit status but does not stop the run, while an output that cannot be written
// does.
constexpr const char* USAGE = "usage: portun-report [-o DIR] [--root OUTDIR] LOG... (or @FILE: one LOG a line)\n";

constexpr const char* HELP =
    "Reads PORTUN logs and writes report.json, report.sarif and report.html.\n"
    "  -o DIR          folder for the three files (default: the current folder)\n"
    "  --root OUTDIR   the converted tree's root: paths are given relative to it\n"
    "                  and to the source tree it was converted from\n"
    "  @FILE           the names of further logs, one a line\n"
    "Exit status: 0 written; 1 written, but a log could not be read; 2 a file\n"
    "could not be written; 3 command line refused.\n";

// An empty root means a single run, for which paths are reported as written.
struct Arguments {
  std::string directory = ".";
  std::string root;
  std::vector<std::string> logs;
};

// Appends the names to logs, skipping empty lines and accepting a last line without a newline.
// Names are taken as they stand, so a line starting with '@' does not open another list.
bool read_list(const char* name, std::vector<std::string>& logs) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  std::string line;
  // An int, so that EOF stays distinct from a byte 0xFF in a name.
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      // The file is opened in binary mode, so the CR of a CR LF line end is still there and would
      // become part of the name.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) logs.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) logs.push_back(line);
  // fgetc returns EOF for the end and for a read error alike; ferror tells them apart and has to
  // be asked before fclose.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// 0 to go on, else the exit status.
int parse_arguments(int argc, const char* const* argv, Arguments& arguments) {
  // Set by "--": from then on names that begin with '-' or '@' are taken as logs.
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && (arg == "--help" || arg == "-?")) {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      // Negative means the request was answered and nothing is left to do; run_report turns it
      // into exit status 0.
      return -1;
    }
    if (!options_end && arg == "--version") {
      std::printf("portun-report %s\n", PORTUN_VERSION);
      return -1;
    }
    if (!options_end && (arg == "-o" || arg == "--root")) {
      // An empty folder name is refused like a missing one; an empty root in particular would read
      // as no --root at all.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "portun-report: %s needs a folder\n%s", argv[i], USAGE);
        return 3;
      }
      (arg == "-o" ? arguments.directory : arguments.root) = argv[++i];
    } else if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "portun-report: unknown option %s\n%s", argv[i], USAGE);
      return 3;
    } else if (!options_end && arg.size() > 1 && arg[0] == '@') {
      if (!read_list(argv[i] + 1, arguments.logs)) {
        std::fprintf(stderr, "portun-report: cannot read the list of logs %s\n", argv[i] + 1);
        return 3;
      }
    } else {
      arguments.logs.emplace_back(arg);
    }
  }
  // A tree without files has an empty report; one run names its log.
  if (arguments.logs.empty() && arguments.root.empty()) {
    std::fprintf(stderr, "portun-report: no log given\n%s", USAGE);
    return 3;
  }
  return 0;
}

// Writes what `write` drains into `path`, through a temporary file renamed
// over it once complete.
bool write_file(const std::filesystem::path& path, const std::function<void(const report::Drain&)>& write) {
  // The temporary name lies beside the target, so the rename stays within one folder and need not
  // copy between file systems.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  write([&](std::string& text) {
    // Once a write has failed the later pieces are skipped, but the text is still cleared so that
    // the writer's buffer does not grow.
    written = written && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    text.clear();
  });
  // Buffered bytes may reach the disk only here, so a full disk can show first in fclose. The file
  // also has to be closed before it is renamed or removed, which Windows can refuse for an open
  // file.
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (written && closed) std::filesystem::rename(temporary, path, error);
  if (!written || !closed || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

int run_report(int argc, const char* const* argv) {
  Arguments arguments;
  if (const int status = parse_arguments(argc, argv, arguments); status != 0) return status < 0 ? 0 : status;

  int status = 0;
  std::vector<report::FileReport> files;
  files.reserve(arguments.logs.size());
  for (const std::string& log : arguments.logs) {
    files.push_back(report::read_log(log));
    // An unreadable log keeps its entry in files, so it appears in the report and is counted in
    // the totals.
    if (files.back().status == report::RunStatus::unreadable) {
      std::fprintf(stderr, "portun-report: %s: %s\n", log.c_str(), files.back().failure_message.c_str());
      status = 1;
    }
  }
  std::error_code error;
  const std::string current = std::filesystem::current_path(error).generic_string();
  const report::Roots roots = report::find_roots(arguments.root, current, files);
  const report::Totals totals = report::compute_totals(files);

  const std::filesystem::path directory(arguments.directory);
  // The result is not looked at: if the folder could not be made, write_file fails to open its
  // file below and the run ends with 2.
  std::filesystem::create_directories(directory, error);
  const struct {
    const char* name;
    std::function<void(const report::Drain&)> write;
  } outputs[] = {
      {"report.json", [&](const report::Drain& drain) { report::write_report_json(files, totals, roots, drain); }},
      {"report.sarif", [&](const report::Drain& drain) { report::write_report_sarif(files, roots, PORTUN_VERSION, drain); }},
      {"report.html", [&](const report::Drain& drain) { report::write_report_html(files, totals, roots, drain); }},
  };
  for (const auto& output : outputs) {
    const std::filesystem::path path = directory / output.name;
    if (!write_file(path, output.write)) {
      std::fprintf(stderr, "portun-report: cannot write %s\n", path.string().c_str());
      // Stops at the first failure, and 2 takes the place of a 1 from an unreadable log. Reports
      // written earlier in the loop have already replaced the older ones.
      return 2;
    }
  }
  return status;
}
