// portun: runs the six-step conversion pipeline over one C source file.
#include "messages.h"
#include "run_options.h"

int main(int argc, char** argv) {
  RunOptions options{};
  if (parse_run_options(options, argc, argv) != 1) {
    report_stderr(MessageId::KVR1001E, tag::fu2n);
    report_stderr(MessageId::USAGE);
    return 3;
  }
  return 0;
}
