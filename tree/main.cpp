// portun-tree: runs the portun pipeline over a whole source tree on Ninja.
#include <cstdio>

#include "file_job.h"
#include "platform.h"
#include "program_help.h"
#include "report_job.h"
#include "tree_messages.h"
#include "tree_options.h"
#include "tree_run.h"

namespace {

// SIGINT, SIGTERM or SIGHUP to this process alone reach the program it runs
// (Ninja, a job's portun, portun-report), which stops what it started; this
// one waits for it and then ends by the same signal. A closed standard
// output no longer ends it either: the tree is still done and reported.
int ended_as_requested(int status) {
  if (const int request = platform::termination_requested()) platform::end_by_termination(request);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::open_closed_standard_streams();
  const ParsedCommand parsed = parse_tree_command(argc, argv);
  if (parsed.command == TreeCommand::tree || parsed.command == TreeCommand::file_job ||
      parsed.command == TreeCommand::report_job)
    platform::catch_termination();
  switch (parsed.command) {
    case TreeCommand::help:
      print_help(Program::tree);
      return 0;
    case TreeCommand::version:
      print_version(Program::tree);
      return 0;
    case TreeCommand::file_job:
      return ended_as_requested(run_file_job(parsed.job_index));
    case TreeCommand::report_job:
      return ended_as_requested(run_report_job());
    case TreeCommand::tree:
      return ended_as_requested(run_tree(parsed.options));
    case TreeCommand::refused:
      break;
  }
  tree_message(stderr, TreeMessage::BAD_ARGUMENT, parsed.error.c_str());
  std::fputs(program_usage(Program::tree), stderr);
  return 3;
}
