// portun: runs the six-step conversion pipeline over one C source file.
#include "pipeline.h"
#include "platform.h"

int main(int argc, char** argv) {
  platform::open_closed_standard_streams();
  return run_pipeline(argc, argv);
}
