// portun-tree's command line.
#pragma once

#include <string>
#include <vector>

struct TreeOptions {
  // portun's own options, as given (later value options replace earlier ones).
  std::string defname;       // empty: portun's default
  std::string commentfile;   // empty when absent
  std::string histfile;
  std::string nkfabspath;
  bool convertio = false;
  bool convertmem = false;
  bool showstaff = false;

  unsigned jobs = 0;  // 0: one per processor
  std::vector<std::string> includes;  // empty: *.c and *.h
  std::vector<std::string> excludes;
  bool force = false;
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
std::vector<std::string> portun_arguments(const TreeOptions& options);
