// portun-tree: runs the portun pipeline over a whole source tree on Ninja.
#include <cstdio>

#include "file_job.h"
#include "platform.h"
#include "report_job.h"
#include "tree_messages.h"
#include "tree_options.h"
#include "tree_run.h"

#ifndef PORTUN_VERSION
#define PORTUN_VERSION "?"
#endif

// Help and version give 0 and refused arguments give 3; the other commands hand on the result of
// their job.
int main(int argc, char** argv) {
  // Comes before anything opens a file: on POSIX a new file takes the lowest free descriptor, so
  // with standard error closed it could receive the messages printed there.
  platform::open_closed_standard_streams();
  const ParsedCommand parsed = parse_tree_command(argc, argv);
  switch (parsed.command) {
    case TreeCommand::help:
      tree_message(stdout, TreeMessage::USAGE);
      return 0;
    case TreeCommand::version:
      std::printf("portun-tree %s\n", PORTUN_VERSION);
      return 0;
    case TreeCommand::file_job:
      return run_file_job(parsed.job_index);
    case TreeCommand::report_job:
      return run_report_job();
    case TreeCommand::tree:
      return run_tree(parsed.options);
    case TreeCommand::refused:
      break;
  }
  tree_message(stderr, TreeMessage::BAD_ARGUMENT, parsed.error.c_str());
  tree_message(stderr, TreeMessage::USAGE);
  return 3;
}
