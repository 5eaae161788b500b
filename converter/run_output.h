// The checked writes every module uses for the output and the log.
#pragma once

#include <cstddef>
#include <cstring>

#include "messages.h"
#include "platform.h"
#include "run_record.h"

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

// Writes go to the writing threads from here on: the log's once it is
// open, the output's once it is.
void start_log_writes();
void start_output_writes();
// At the end: what waits goes out and the thread ends; false when a write failed.
bool finish_output_writes();
bool finish_log_writes();
// On a fatal error: the same, unchecked.
void write_output_on_fatal();
void write_log_on_fatal();
// A failed open, read or write of the file at `path` (its role for the
// message, "outputfile" and the like), with the system's reason.
[[noreturn]] void fail_file(MessageId id, const char* role, const char* path,
                            platform::SystemError error = platform::last_error());
[[noreturn]] void fail_output_write();
[[noreturn]] void fail_log_write();
