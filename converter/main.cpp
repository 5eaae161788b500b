// portunc: converts one C source file for Win32.
#include "converter_run.h"
#include "memory.h"
#include "platform.h"
#include "program_help.h"

int main(int argc, char** argv) {
  platform::open_closed_standard_streams();
  if (answer_help_or_version(Program::converter, argc, argv)) return 0;
  install_out_of_memory_handler();
  open_run(g_run, argc, argv);
  run_conversion();
  close_run(g_run);
  return 0;
}
