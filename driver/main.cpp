// portun: runs the six-step conversion pipeline over one C source file.
#include "pipeline.h"

int main(int argc, char** argv) { return run_pipeline(argc, argv); }
