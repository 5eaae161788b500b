// The checked writes every module uses for the output and the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "messages.h"
#include "platform.h"
#include "run_record.h"
#include "write_behind.h"

// Checked writes: a failure ends the run with KVR1005E naming the stream's
// role ("outputfile", "logfile"). Both wait in buffers of the converter's
// own until these are full or flushed, and are written out on a thread of
// their own; a fatal error writes them out too. A failure may show at a
// later write than the one that failed.
inline constexpr std::size_t OUTPUT_STAGE_SIZE = 256 * 1024;

// Bytes lent to the output and not known to be written yet, oldest first,
// each with the count of writes handed over up to its own.
struct LentBytes {
  const char* from;
  const char* to;
  std::uint64_t written_with;
};

// The threads that write the output and the log, and the bytes lent to the
// output's. Kept by the caller across runs (a test makes many in one
// process); a run reaches them through ConverterRun::writes.
struct RunWrites {
  static constexpr std::size_t MOST_LENT = 16;
  WriteBehind output_writer;
  WriteBehind log_writer;
  LentBytes lent[MOST_LENT];
  std::size_t lent_count = 0;
};

// A run ahead (ConverterRun::ahead) at the end of its bytes or buffers
// leaves the statement it converts.
[[noreturn]] void give_up_ahead();

// write_output's way when the bytes do not fit the buffer.
void write_output_through(ConverterRun& run, const char* bytes, std::size_t size);

inline void write_output(ConverterRun& run, const char* bytes, std::size_t size) {
  if (size <= OUTPUT_STAGE_SIZE - run.output_staged) {
    std::memcpy(run.output_stage + run.output_staged, bytes, size);
    run.output_staged += size;
    return;
  }
  write_output_through(run, bytes, size);
}
// As write_output, for bytes that stay as they are until settle_output():
// long runs are then written without a copy.
void write_output_lent(ConverterRun& run, const char* bytes, std::size_t size);
// Waits until bytes lent to the output are written.
void settle_output(ConverterRun& run);
// Waits until the bytes lent to the output in [from, to) are written.
void settle_output_over(ConverterRun& run, const char* from, const char* to);
void flush_output(ConverterRun& run);
void write_log(ConverterRun& run, const char* format, ...);
void write_log_bytes(ConverterRun& run, const char* bytes, std::size_t size);
void flush_log(ConverterRun& run);

// Where `size` bytes of the log may be put straight into its buffer, to be
// taken with log_room_used(size); null when they do not fit there now.
inline char* log_room(ConverterRun& run, std::size_t size) {
  return size <= OUTPUT_STAGE_SIZE - run.log_staged ? run.log_stage + run.log_staged : nullptr;
}
inline void log_room_used(ConverterRun& run, std::size_t size) { run.log_staged += size; }

// Writes go to the writing threads of `writes` from here on: the log's once
// it is open, the output's once it is.
void start_log_writes(ConverterRun& run, RunWrites& writes);
void start_output_writes(ConverterRun& run);
// At the end: what waits goes out and the thread ends; false when a write failed.
bool finish_output_writes(ConverterRun& run);
bool finish_log_writes(ConverterRun& run);
// On a fatal error: the same, reporting nothing; false when a write of
// the output failed.
bool write_output_on_fatal(ConverterRun& run);
void write_log_on_fatal(ConverterRun& run);
// A failed open, read or write of the file at `path` (its role for the
// message, "outputfile" and the like), with the system's reason.
[[noreturn]] void fail_file(MessageId id, const char* role, const char* path,
                            platform::SystemError error = platform::last_error());
// The same with the converter's own reason, "larger than 1 MiB" and the like.
[[noreturn]] void fail_file_because(MessageId id, const char* role, const char* path, const char* reason);
[[noreturn]] void fail_output_write(ConverterRun& run);
[[noreturn]] void fail_log_write(ConverterRun& run);
