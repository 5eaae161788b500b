// The driver's part of the conversion log: the header, the start, end and
// error records around each step, the end-time line; and the converter's
// command line, which is built from the same record.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "run_options.h"

// A program and its whole argument vector (args[0] is the name it sees).
struct StepCommand {
  std::string program;
  std::vector<std::string> args;
};

// Local time now; the start of the epoch when the clock cannot be read.
std::tm local_now();

// "Tue Sep 08 04:33:30 1998\n": the header's and the end line's form, newline
// included.
std::string format_full_date(const std::tm& time);

// "04:33:30": the step records' form.
std::string format_clock(const std::tm& time);

// Writes the header: its first line with `mode` ("w" starts a new log) and to
// standard output as well, the rest appended to the log only. Ends the
// process with status 1 when the log cannot be written. Returns 0.
int write_log_header(const RunOptions& options, const char* mode);

// What a step does once its program has ended, before its records: turns
// the program's status into the step's.
using StepFinish = std::function<int(int program_status)>;

// Writes the start record, runs the command and waits for it, then `finish`
// when given, then writes the end record, or on a status other than 0 the
// two error records naming `program_name`. Records go to the log (with
// `mode`) and standard output; when the step left the log in mid-line, a
// newline comes first. Returns the step's status; -1 when it could not be
// started.
int run_step(const RunOptions& options, const char* mode, const StepCommand& command,
             const char* program_name, const char* title, const StepFinish& finish = {});

// Appends the end-time line to the log only. Returns 0.
int write_end_time(const RunOptions& options);
