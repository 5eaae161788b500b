// portunc: converts one C source file for Win32.
#include "converter_run.h"
#include "memory.h"
#include "platform.h"
#include "program_help.h"

int main(int argc, char** argv) {
  platform::open_closed_standard_streams();
  if (answer_help_or_version(Program::converter, argc, argv)) return 0;
  install_out_of_memory_handler();
  // Static: a fatal error ends the process from inside the run, and the
  // exit then ends their threads.
  static ConverterWorkers workers;
  ConverterRun run;
  open_run(run, workers, argc, argv);
  run_conversion(run);
  close_run(run);
  return 0;
}
