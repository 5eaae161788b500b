// portunc: converts one C source file for Win32.
#include "converter_run.h"
#include "memory.h"
#include "platform.h"

int main(int argc, char** argv) {
  platform::open_closed_standard_streams();
  install_out_of_memory_handler();
  open_run(g_run, argc, argv);
  run_conversion();
  close_run(g_run);
  return 0;
}
