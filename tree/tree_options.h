// portun-tree's command line.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "run_options.h"

struct TreeOptions {
  // portun's own options, read by portun's parser (later value options
  // replace earlier ones); no file names, and defname null for portun's
  // default. The texts point into argv, or into owned_names once a name is
  // made absolute.
  RunOptions pipeline{};
  std::list<std::string> owned_names;

  unsigned jobs = 0;  // 0: one per processor
  std::vector<std::string> includes;  // empty: *.c and *.h
  std::vector<std::string> excludes;
  bool force = false;
  // --compile-check[=COMMAND]; empty command: the Win32 baseline's.
  bool compile_check = false;
  std::string compile_command;
  std::string compile_database;  // --compile-commands FILE
  std::string source_dir;
  std::string output_dir;
};

enum class TreeCommand { tree, help, version, file_job, report_job, refused };

struct ParsedCommand {
  TreeCommand command = TreeCommand::refused;
  TreeOptions options;
  unsigned long job_index = 0;  // file_job only
  std::string error;            // refused only
};

ParsedCommand parse_tree_command(int argc, const char* const* argv);

// The arguments every portun run gets before its three file names, in a fixed
// order, so that the same options always give the same record.
inline std::vector<std::string> portun_arguments(const TreeOptions& options) {
  return format_run_options(options.pipeline, CommandLineOf::portun);
}
