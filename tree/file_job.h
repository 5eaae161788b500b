// One edge of the Ninja file: one source through portun, or one copy.
#pragma once

#include <string>

#include "status_file.h"

// Runs the edge of manifest entry `index` (the manifest in the current
// folder) and writes its status file. Returns 0 whenever the status file was
// written, so that Ninja goes on; 2 when the manifest or the entry is unusable.
int run_file_job(unsigned long index);

// The failing step's program and its first error, as the report reads them
// (the first E line within the failing step, else its error record); the
// step is "-" when no step failed, and the error the last step's first E
// line, if any. False when the log cannot be read.
bool read_log_failure(const std::string& log, std::string& step, std::string& first_error);
