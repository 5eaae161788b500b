// The converter's one run record, its life from start-up to statistics, and
// the checked writes every module uses for the output and the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "run_options.h"

struct RuleRegistry;
struct ScanContext;

struct ConverterRun {
  RunOptions options;
  char* comment_text;          // whole comment file, NUL-terminated; null without -c
  std::size_t comment_length;  // bytes of comment_text before its terminator (NULs kept)
  std::FILE* input;
  std::FILE* output;
  std::FILE* log;
  // 64 bits: an input of more than 2^31 lines is a big file, not a broken one.
  std::int64_t input_lines;      // newline-terminated lines read
  std::int64_t output_lines;     // lines written to output
  std::int64_t converted_lines;  // of those, lines inside conditional blocks
  RuleRegistry* registry;
  void* user_library;
  // Calls with argument templates whose arguments are being captured now.
  // Kept here so that the start of a run resets it with everything else.
  int capture_depth;
  std::size_t output_staged;  // bytes written to the output that still wait in the converter's buffer
  std::size_t log_staged;     // the same for the log
  // The main context while it holds plain statements back (statement.cpp),
  // for a fatal error's flush, which has no context to hand.
  ScanContext* holder;
  // Every statement through the token loop, none through the plain passes,
  // which must give the same result: set by tests that compare the two.
  bool token_loop_only;
  // Tests only: the fast paths take this name for one without rules, a
  // fault on purpose that the comparison with the token loop must catch.
  const char* fast_paths_blind_to;
};

// The one run of this process.
extern ConverterRun g_run;

// Parses the command line, opens log, input and output in that order, reads
// the comment file and builds the registry. Returns only on success.
void open_run(ConverterRun& run, int argc, const char* const* argv);

// Converts the whole input, then writes the statistics.
void run_conversion();

// Writes the three statistics lines to the log.
void write_statistics();

// Releases what the run owns; a failed close of output or log is fatal.
void close_run(ConverterRun& run);

// Checked writes: a failure ends the run with KVR1005E naming the stream's
// role ("outputfile", "logfile"). Both wait in buffers of the converter's
// own until these are full or flushed, and are written out on a thread of
// their own; a fatal error writes them out too. A failure may show at a
// later write than the one that failed.
inline constexpr std::size_t OUTPUT_STAGE_SIZE = 256 * 1024;
extern char* g_output_stage;  // the output's buffer, OUTPUT_STAGE_SIZE bytes; see write_output

// write_output's way when the bytes do not fit the buffer.
void write_output_through(const char* bytes, std::size_t size);

inline void write_output(const char* bytes, std::size_t size) {
  if (size <= OUTPUT_STAGE_SIZE - g_run.output_staged) {
    std::memcpy(g_output_stage + g_run.output_staged, bytes, size);
    g_run.output_staged += size;
    return;
  }
  write_output_through(bytes, size);
}
// As write_output, for bytes that stay as they are until settle_output():
// long runs are then written without a copy.
void write_output_lent(const char* bytes, std::size_t size);
// Waits until bytes lent to the output are written.
void settle_output();
// Waits until the bytes lent to the output in [from, to) are written.
void settle_output_over(const char* from, const char* to);
void flush_output();
void write_log(const char* format, ...);
void write_log_bytes(const char* bytes, std::size_t size);
void flush_log();

extern char* g_log_stage;  // the log's buffer, OUTPUT_STAGE_SIZE bytes
// Where `size` bytes of the log may be put straight into its buffer, to be
// taken with log_room_used(size); null when they do not fit there now.
inline char* log_room(std::size_t size) {
  return size <= OUTPUT_STAGE_SIZE - g_run.log_staged ? g_log_stage + g_run.log_staged : nullptr;
}
inline void log_room_used(std::size_t size) { g_run.log_staged += size; }
