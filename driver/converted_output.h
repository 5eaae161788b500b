// The converter's output as portun handles it: written in the run's folder
// and put in the place of the user's output only once the converter has
// given it, so that the output is always either the old file or the new one.
#pragma once

#include <string>

#include "platform.h"
#include "run_options.h"

struct ConvertedOutput {
  std::string name;  // in the run's folder
  std::string path;  // the same, as the converter is told it (-t)
  unsigned mode;     // the bits the user's output gets
};

// The bits of the user's output: an existing output's own (less set-user-ID,
// set-group-ID and sticky), else the source's as platform::creation_mode
// gives them.
unsigned output_mode(const RunOptions& options);

// Makes the empty file the converter writes into, in the run's folder
// (`run_folder`, named `run_folder_path`), with those bits from the start
// (and its owner's write bit until it is put in place). False, with the
// system's reason in platform::last_error(), when it cannot be made.
bool make_converted_output(const platform::Folder& run_folder, const std::string& run_folder_path,
                           const RunOptions& options, ConvertedOutput& out);

// Once the converter has ended with `status`: its output, when it gave one
// (status 0, or 1 with the file still there: a conversion error leaves its
// partial output, a failed write none), replaces the user's output with the
// bits it should have. A failure to do so is KVR1005E naming the user's
// output, in the log and on standard error, and fails the step. Returns the
// step's status.
int place_converted_output(const platform::Folder& run_folder, const ConvertedOutput& converted,
                           const RunOptions& options, int status);
