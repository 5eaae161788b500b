// The output's and the log's buffers and the threads that write them.
#include "run_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "messages.h"
#include "write_behind.h"

namespace {

constexpr std::size_t STAGE_SIZE = OUTPUT_STAGE_SIZE;
static_assert(STAGE_SIZE == WriteBehind::BLOCK_SIZE);
constexpr std::size_t LOG_LINE_SIZE = 512;

// Output and log go through buffers of the converter's own instead of the
// streams': the block writer's and the conversion log's many small pieces
// cost a copy each instead of a stream call each. The buffers are blocks a
// thread of each stream's own writes out while the scan goes on. Static, as
// the streams may be closed only by the exit after a fatal message.
WriteBehind output_writer;
WriteBehind log_writer;

}  // namespace

[[noreturn]] void fail_file(MessageId id, const char* role, const char* path, platform::SystemError error) {
  report_fatal_file(id, tag::mini, role, path, error);
}

// A failed write may have been the writing thread's, which kept its reason.
[[noreturn]] void fail_output_write() {
  const platform::SystemError error = output_writer.failed() ? output_writer.error() : platform::last_error();
  fail_file(MessageId::KVR1005E, "outputfile", g_run.options.outsrcname, error);
}

[[noreturn]] void fail_log_write() {
  const platform::SystemError error = log_writer.failed() ? log_writer.error() : platform::last_error();
  // The log is broken: the message may reach standard error only.
  set_fatal_log(nullptr);
  g_run.log = nullptr;
  fail_file(MessageId::KVR1005E, "logfile", g_run.options.logname, error);
}

namespace {


// Hands what waits in `stage` over to be written; false when a write failed.
bool write_stage(WriteBehind& writer, std::FILE* stream, char*& stage, std::size_t& staged) {
  const std::size_t size = staged;
  staged = 0;
  const bool written = writer.hand_over(stream, size);
  stage = writer.block();
  return written;
}

bool put_staged(WriteBehind& writer, std::FILE* stream, char*& stage, std::size_t& staged, const char* bytes,
                std::size_t size) {
  // Long runs too go through the blocks: the writing thread reads them
  // later, and the caller may reuse `bytes` as soon as this returns.
  while (size > STAGE_SIZE - staged) {
    const std::size_t part = STAGE_SIZE - staged;
    std::memcpy(stage + staged, bytes, part);
    staged += part;
    bytes += part;
    size -= part;
    if (!write_stage(writer, stream, stage, staged)) return false;
  }
  std::memcpy(stage + staged, bytes, size);
  staged += size;
  return true;
}

// Bytes lent to the output and not known to be written yet, oldest first,
// each with the count of writes handed over up to its own. Waiting only for
// those a change of the bytes would reach, the scan mostly waits for none:
// the input buffer is moved to its front and read into behind what is lent
// last.
struct LentBytes {
  const char* from;
  const char* to;
  std::uint64_t written_with;
};
constexpr std::size_t MOST_LENT = 16;
LentBytes lent_bytes[MOST_LENT];
std::size_t lent_count = 0;

// The first `count` lent bytes are written: they are forgotten.
void forget_lent(std::size_t count) {
  std::copy(lent_bytes + count, lent_bytes + lent_count, lent_bytes);
  lent_count -= count;
}

bool write_output_stage() { return write_stage(output_writer, g_run.output, g_output_stage, g_run.output_staged); }
bool write_log_stage() { return write_stage(log_writer, g_run.log, g_log_stage, g_run.log_staged); }

}  // namespace

char* g_output_stage = output_writer.block();
char* g_log_stage = log_writer.block();

void write_output_through(const char* bytes, std::size_t size) {
  if (!put_staged(output_writer, g_run.output, g_output_stage, g_run.output_staged, bytes, size))
    fail_output_write();
}

void write_output_lent(const char* bytes, std::size_t size) {
  if (size < STAGE_SIZE / 4) {
    write_output(bytes, size);
    return;
  }
  if (lent_count == MOST_LENT) {
    if (!output_writer.wait_written(lent_bytes[0].written_with)) fail_output_write();
    forget_lent(1);
  }
  // What waits in the buffer comes first; the buffer fills on after it.
  if (!output_writer.send_part(g_run.output, g_run.output_staged) || !output_writer.lend(g_run.output, bytes, size))
    fail_output_write();
  lent_bytes[lent_count++] = LentBytes{bytes, bytes + size, output_writer.handed_over_count()};
}

void settle_output() {
  if (!output_writer.drain()) fail_output_write();
  lent_count = 0;
}

void settle_output_over(const char* from, const char* to) {
  std::size_t reached = 0;
  for (std::size_t i = 0; i < lent_count; ++i)
    if (lent_bytes[i].from < to && from < lent_bytes[i].to) reached = i + 1;
  if (reached == 0) return;
  // Written in order: with the last one reached, those before it are written.
  if (!output_writer.wait_written(lent_bytes[reached - 1].written_with)) fail_output_write();
  forget_lent(reached);
}

void flush_output() {
  if (!write_output_stage() || !output_writer.drain()) fail_output_write();
  if (std::fflush(g_run.output) != 0 || std::ferror(g_run.output)) fail_output_write();
}

void write_log(const char* format, ...) {
  char line[LOG_LINE_SIZE];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) fail_log_write();
  if (static_cast<std::size_t>(length) < sizeof line) {
    write_log_bytes(line, static_cast<std::size_t>(length));
    return;
  }
  // Longer than any line the converter writes: straight to the stream,
  // after what waits for it.
  if (!write_log_stage() || !log_writer.drain()) fail_log_write();
  va_start(args, format);
  const int written = std::vfprintf(g_run.log, format, args);
  va_end(args);
  if (written < 0) fail_log_write();
}

void write_log_bytes(const char* bytes, std::size_t size) {
  if (!put_staged(log_writer, g_run.log, g_log_stage, g_run.log_staged, bytes, size)) fail_log_write();
}

void flush_log() {
  if (!write_log_stage() || !log_writer.drain()) fail_log_write();
}

void start_log_writes() {
  log_writer.start();
  g_log_stage = log_writer.block();
}

void start_output_writes() {
  output_writer.start();
  g_output_stage = output_writer.block();
  lent_count = 0;
}

bool finish_output_writes() { return write_output_stage() && output_writer.finish(); }
bool finish_log_writes() { return write_log_stage() && log_writer.finish(); }

void write_output_on_fatal() {
  if (g_run.output != nullptr) write_output_stage();
  output_writer.finish();
}

void write_log_on_fatal() {
  if (g_run.log != nullptr) write_log_stage();
  log_writer.finish();
}
