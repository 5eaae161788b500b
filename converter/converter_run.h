// The converter's run from start-up to statistics.
#pragma once

#include "read_ahead_judges.h"
#include "run_output.h"
#include "run_record.h"

// The threads a run works with: kept by the caller, and may serve one run
// after another.
struct ConverterWorkers {
  RunWrites writes;
  ReadAheadJudges judges;
};

// Parses the command line, opens log, input and output in that order, reads
// the comment file and builds the registry; the input is read ahead as
// `read_ahead` says (on threads, unless a test wants another way), with
// `workers`, which must outlive the run. Returns only on success.
void open_run(ConverterRun& run, ConverterWorkers& workers, int argc, const char* const* argv,
              ReadAheadJudges::Mode read_ahead = ReadAheadJudges::Mode::threads);

// Converts the whole input, then writes the statistics.
void run_conversion(ConverterRun& run);

// Writes the three statistics lines to the log.
void write_statistics(ConverterRun& run);

// Releases what the run owns; a failed close of output or log is fatal.
void close_run(ConverterRun& run);
