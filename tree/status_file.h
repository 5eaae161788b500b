// A file's status: what its edge did, and what the next run checks against.
//
//   portun-tree status 1
//   result converted|failed|copied|kept-edited|kept-unowned|changed
//   status N            portun's exit status (0 for a copy)
//   step NAME           the failing step's program, "-" when none
//   message TEXT        the first error line of its log, or of portun's output
//   source-size N       the source as the edge read it
//   source-time N
//   source-hash H
//   output-hash H       of the output the edge wrote; "-" when none
// then, when the run checks the Win32 compile:
//   compile compiles|errors|missing-header
//   diagnostic error|warning LINE marked|unmarked L:PATH MESSAGE   (any number)
//   depends PATH        a file of the tree the compile read (any number)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile_diagnostics.h"

#include "file_io.h"

// changed: the source was not the file the scan saw, or changed while read;
// nothing made from it was kept.
enum class JobResult { converted, failed, copied, kept_edited, kept_unowned, changed };

// none: not checked. missing_header: stopped by an include it could not
// find, or one Win32 lacks.
enum class CompileResult { none, compiles, errors, missing_header };

struct FileStatus {
  JobResult result = JobResult::copied;
  int status = 0;
  std::string step = "-";
  std::string message;
  std::uint64_t source_size = 0;
  std::int64_t source_time = 0;
  std::uint64_t source_hash = 0;
  bool has_output_hash = false;
  std::uint64_t output_hash = 0;
  CompileResult compile = CompileResult::none;
  // Paths relative to OUTDIR where the file is the tree's, else as the
  // compiler named them.
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> depends;
};

std::string format_status(const FileStatus& status);

// False for anything but a whole record as format_status writes it.
bool parse_status(const std::string& text, FileStatus& status);

RecordRead read_status_record(const std::string& path, FileStatus& status);
// True only for a sound record: a missing or damaged one is no record.
bool read_status_file(const std::string& path, FileStatus& status);
bool write_status_file(const std::string& path, const FileStatus& status);
