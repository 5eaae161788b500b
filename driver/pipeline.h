// portun's main flow: the six steps over one source file.
#pragma once

// Runs the whole pipeline for the command line and returns the exit status:
// 0 when every step succeeded; 1 (log or temporary directory unusable), 2 (no
// temporary file), 3 (command line refused), 5 (install directory not found);
// else the first failing step's status as the platform can carry it.
int run_pipeline(int argc, const char* const* argv);
