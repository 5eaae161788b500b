/*
 * Turns argv into a ParsedCommand in one pass from left to right, printing nothing: a refusal
 * carries its reason back in error. The two internal modes are matched first, on the exact
 * argument count. Each other argument is tried as a folder name, then as an option of this
 * program, and only then handed to the pipeline's own parsers. Checks that need the whole line,
 * such as the number of folders, wait until the loop has ended.
 */
#include "tree_options.h"

#include <cstdlib>
#include <cstring>

namespace {

// The first character must be a digit because strtoul would also skip blanks and take a sign,
// turning "-1" into a huge value. "12x" stops at the x and is refused, and an overflow yields
// ULONG_MAX, which is above the limit.
bool parse_count(const char* text, unsigned long& value) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return *end == '\0' && value <= 1000000;
}

}  // namespace

ParsedCommand parse_tree_command(int argc, const char* const* argv) {
  ParsedCommand parsed;
  TreeOptions& o = parsed.options;
  // The internal modes Ninja's edges start: exactly one argument after them.
  if (argc == 3 && std::strcmp(argv[1], "--file-job") == 0) {
    parsed.command = parse_count(argv[2], parsed.job_index) ? TreeCommand::file_job : TreeCommand::refused;
    parsed.error = "bad job index";
    return parsed;
  }
  if (argc == 2 && std::strcmp(argv[1], "--report-job") == 0) {
    parsed.command = TreeCommand::report_job;
    return parsed;
  }
  std::vector<const char*> positional;
  auto refuse = [&](std::string why) {
    parsed.command = TreeCommand::refused;
    parsed.error = std::move(why);
    return parsed;
  };
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument and a lone "-" are too short for an option and count as folder names.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help") {
      parsed.command = TreeCommand::help;
      return parsed;
    }
    if (arg == "--version") {
      parsed.command = TreeCommand::version;
      return parsed;
    }
    if (arg == "--force") {
      o.force = true;
      continue;
    }
    // Options with a value take the next argument whatever it looks like, or
    // the rest after '=' for the long ones.
    auto value_of = [&](const std::string& name, std::string& into) {
      // "--include=*.c" yields "*.c", while "--include=" succeeds with an empty value, which the
      // caller refuses. A longer word such as "--includes" matches neither form, so it is refused
      // as lacking its glob.
      if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        into = arg.substr(name.size() + 1);
        return true;
      }
      if (arg != name || i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string value;
    if (arg.starts_with("--include")) {
      if (!value_of("--include", value) || value.empty()) return refuse("--include needs a glob");
      o.includes.push_back(value);
      continue;
    }
    if (arg.starts_with("--exclude")) {
      if (!value_of("--exclude", value) || value.empty()) return refuse("--exclude needs a glob");
      o.excludes.push_back(value);
      continue;
    }
    if (arg == "--compile-check" || arg.starts_with("--compile-check=")) {
      o.compile_check = true;
      // "--compile-check" has 15 characters, so a command starts at 16, after the '='. The bare
      // form leaves the command empty and never takes the next argument, which may be SRCDIR.
      o.compile_command = arg.size() > 15 ? arg.substr(16) : std::string();
      if (arg.size() > 15 && o.compile_command.find_first_not_of(" \t") == std::string::npos)
        return refuse("--compile-check= needs a command");
      continue;
    }
    if (arg.starts_with("--compile-commands")) {
      if (!value_of("--compile-commands", value) || value.empty()) return refuse("--compile-commands needs a file");
      o.compile_database = value;
      continue;
    }
    if (arg == "--own-names" || arg.starts_with("--own-names="))
      return refuse("--own-names: portun-tree lists the names the tree defines itself");
    switch (take_long_option(o.pipeline, i, argc, argv)) {
      case LongOption::taken: continue;
      case LongOption::value_missing: return refuse(arg.substr(0, arg.find('=')) + " needs a value");
      case LongOption::not_one: break;
    }
    if (arg.size() != 2) return refuse("unknown option " + arg);
    // Setting bit 0x20 makes -J the same as -j. The count must be a separate word, since only
    // two-character arguments get this far.
    if ((arg[1] | 0x20) == 'j') {
      if (i + 1 >= argc) return refuse(arg + " needs a value");
      unsigned long jobs = 0;
      if (!parse_count(argv[++i], jobs) || jobs == 0) return refuse("-j needs a positive number");
      o.jobs = static_cast<unsigned>(jobs);
      continue;
    }
    // Unlike portun, an empty value is refused here: it would reach every
    // job's portun and fail each file alike.
    const int at = i;
    switch (take_pipeline_option(o.pipeline, i, argc, argv)) {
      case PipelineOption::not_one: return refuse("unknown option " + arg);
      case PipelineOption::value_missing: return refuse(arg + " needs a value");
      case PipelineOption::taken:
        // i has moved only if a separate word was taken as the value; an option without one skips
        // this test.
        if (i != at && argv[i][0] == '\0') return refuse(arg + " needs a value");
        break;
    }
  }
  if (positional.size() != 2) return refuse("SRCDIR and OUTDIR are needed, and nothing more");
  o.source_dir = positional[0];
  o.output_dir = positional[1];
  if (o.includes.empty()) o.includes = {"*.c", "*.h"};
  // Tested after the loop so that the two options may come in either order.
  if (!o.compile_database.empty() && !o.compile_check) return refuse("--compile-commands needs --compile-check");
  parsed.command = TreeCommand::tree;
  return parsed;
}
