/*
 * Compiles one converted file with the recorded compiler and turns what it printed into the file's
 * status. The setup record gives the command line, the run leaves a capture file and, for a
 * gcc-like compiler, a dependency file, and both are read back and then removed. Paths the
 * compiler named are mapped to paths below OUTDIR before marks are looked up or dependencies
 * stored. The status is written only after the run; an early return leaves it untouched.
 */
#include "compile_job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "compile_diagnostics.h"
#include "compile_setup.h"
#include "file_io.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// Compiler output beyond this is cut: a file of that many errors says all
// it has to say long before.
constexpr std::size_t LONGEST_OUTPUT = std::size_t{64} << 20;

// The path below OUTDIR of a file the compiler named (relative names are
// from OUTDIR, where it runs); empty for one outside the tree or in the
// private folder.
std::string tree_path_of(const std::string& named, const std::string& output_dir) {
  // Works on the text of the paths alone and resolves no links. With OUTDIR "/out",
  // "src/../inc/a.h" gives "inc/a.h", while "/usr/include/stdio.h" becomes
  // "../usr/include/stdio.h" and so yields the empty result.
  fs::path path(named);
  if (!path.is_absolute()) path = fs::path(output_dir) / path;
  const fs::path relative = path.lexically_normal().lexically_relative(fs::path(output_dir).lexically_normal());
  if (relative.empty() || *relative.begin() == ".." || *relative.begin() == PRIVATE_FOLDER) return {};
  return relative.generic_string();
}

// A file of the tree read below OUTDIR without following a link.
bool read_below(const platform::Folder& root, const std::string& relative, std::string& text) {
  return act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::open_file_in(parent, name), std::fclose);
    if (!in) return false;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text.append(buffer, got);
    // fread returns 0 both at the end and on an error; ferror tells them apart. On failure the
    // part already read stays in the text.
    return std::ferror(in.get()) == 0;
  });
}

// Swapping the option word alone is enough, because kept_database_flags stores an option and its
// folder as two words.
std::vector<std::string> compiler_flags(const CompileSetup& setup, const std::string& relative) {
  std::vector<std::string> flags = setup.flags_of(relative);
  // cl has no quote-only folders: its -I is the nearest.
  if (!setup.gcc_like)
    for (std::string& flag : flags)
      if (flag == "-iquote") flag = "-I";
  return flags;
}

}  // namespace

bool is_compiled(const ManifestEntry& entry) {
  return entry.kind == EntryKind::convert && entry.path.size() > 2 && entry.path.ends_with(".c");
}

void run_compile_check(const TreePaths& paths, const ManifestEntry& entry, FileStatus& status) {
  std::string record;
  CompileSetup setup;
  // Without a readable record, with one that does not parse, or for an entry that is not compiled,
  // nothing is run.
  if (read_record_file(paths.private_dir() + '/' + COMPILE_RECORD, record) != RecordRead::ok ||
      !parse_compile_setup(record, setup) || !is_compiled(entry))
    return;
  const std::string capture = paths.status(entry.index) + ".cc";
  const std::string depfile = paths.status(entry.index) + ".d";
  // A compiler that fails early may write no dependency file; one left from a former run would
  // then be read below as if it were new.
  remove_record_file(depfile);
  std::vector<std::string> args = setup.words;
  for (const std::string& flag : compiler_flags(setup, entry.path)) args.push_back(flag);
  if (setup.gcc_like) args.insert(args.end(), {"-MD", "-MF", depfile});
  args.push_back(entry.path);
  // The messages are read by their English words ("error:", "warning:").
  platform::set_environment("LC_MESSAGES", "C");
  // Runs in OUTDIR, which is why the entry's relative path can name the source and why relative
  // names in the messages are resolved from there.
  const int exit_status = platform::run_program(setup.program, args, capture.c_str(), paths.output_dir.c_str());
  std::string output;
  platform::read_regular_file(capture, LONGEST_OUTPUT, output);
  CompilerOutput found = read_compiler_output(output);

  platform::Folder root;
  const bool has_root = platform::open_folder(paths.output_dir, root);
  // Keeps the ranges by file, so a file with many messages is read and searched for marks once.
  std::map<std::string, std::vector<std::pair<unsigned long, unsigned long>>> marks;
  for (Diagnostic& d : found.diagnostics) {
    const std::string relative = tree_path_of(d.path, paths.output_dir);
    // A message about a file outside the tree keeps the compiler's own path and stays unmarked,
    // but still counts towards the result.
    if (relative.empty()) continue;
    d.path = relative;
    auto it = marks.find(relative);
    if (it == marks.end()) {
      std::string text;
      // If the folder could not be opened, the text stays empty and gives no ranges, so its lines
      // count as unmarked.
      if (has_root) read_below(root, relative, text);
      it = marks.emplace(relative, marked_ranges(text, setup.define_name)).first;
    }
    d.marked = is_marked(it->second, d.line);
  }
  const bool has_error =
      std::any_of(found.diagnostics.begin(), found.diagnostics.end(), [](const Diagnostic& d) { return d.error; });
  if (exit_status != 0 && !has_error) {
    // A compiler that failed without saying where: the file does not compile.
    std::string first = output.substr(0, output.find('\n'));
    if (exit_status < 0) first = "the compiler could not be started";
    found.diagnostics.push_back({true, entry.path, 0, first.empty() ? "the compiler ended with status " +
                                                                          std::to_string(exit_status)
                                                                    : first,
                                 false});
  }
  // A missing header wins over errors. An error message counts even when the compiler ended with
  // status 0.
  status.compile = found.missing_header ? CompileResult::missing_header
                   : exit_status != 0 || has_error ? CompileResult::errors
                                                   : CompileResult::compiles;
  status.diagnostics = std::move(found.diagnostics);
  status.depends.clear();
  std::string dependencies;
  if (setup.gcc_like && platform::read_regular_file(depfile, LONGEST_OUTPUT, dependencies) == platform::ReadStatus::ok)
    for (const std::string& named : read_dependency_file(dependencies)) {
      // System headers fall out here as they lie outside the tree, the source itself is left out,
      // and a name listed twice is stored once, in the order of first mention.
      const std::string relative = tree_path_of(named, paths.output_dir);
      if (!relative.empty() && relative != entry.path &&
          std::find(status.depends.begin(), status.depends.end(), relative) == status.depends.end())
        status.depends.push_back(relative);
    }
  remove_record_file(capture);
  remove_record_file(depfile);
}
