// The output's and the log's buffers and the threads that write them.
#include "run_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "messages.h"

// Output and log go through buffers of the converter's own instead of the
// streams': the block writer's and the conversion log's many small pieces
// cost a copy each instead of a stream call each. The buffers are blocks a
// thread of each stream's own writes out while the scan goes on.

namespace {

constexpr std::size_t STAGE_SIZE = OUTPUT_STAGE_SIZE;
static_assert(STAGE_SIZE == WriteBehind::BLOCK_SIZE);
constexpr std::size_t LOG_LINE_SIZE = 512;

}  // namespace

[[noreturn]] void fail_file(MessageId id, const char* role, const char* path, platform::SystemError error) {
  report_fatal_file(id, tag::mini, role, path, error);
}

[[noreturn]] void fail_file_because(MessageId id, const char* role, const char* path, const char* reason) {
  report_fatal_file_because(id, tag::mini, role, path, reason);
}

// A failed write may have been the writing thread's, which kept its reason.
[[noreturn]] void fail_output_write(ConverterRun& run) {
  run.output_given = false;
  WriteBehind& writer = run.writes->output_writer;
  const platform::SystemError error = writer.failed() ? writer.error() : platform::last_error();
  fail_file(MessageId::KVR1005E, "outputfile", run.options.outsrcname, error);
}

[[noreturn]] void fail_log_write(ConverterRun& run) {
  WriteBehind& writer = run.writes->log_writer;
  const platform::SystemError error = writer.failed() ? writer.error() : platform::last_error();
  // The log is broken: the message may reach standard error only.
  set_fatal_log(nullptr);
  run.log = nullptr;
  fail_file(MessageId::KVR1005E, "logfile", run.options.logname, error);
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

// Waiting only for the lent bytes a change of the bytes would reach, the
// scan mostly waits for none: the input buffer is moved to its front and
// read into behind what is lent last.

// The first `count` lent bytes are written: they are forgotten.
void forget_lent(RunWrites& writes, std::size_t count) {
  std::copy(writes.lent + count, writes.lent + writes.lent_count, writes.lent);
  writes.lent_count -= count;
}

bool write_output_stage(ConverterRun& run) {
  return write_stage(run.writes->output_writer, run.output, run.output_stage, run.output_staged);
}
bool write_log_stage(ConverterRun& run) {
  return write_stage(run.writes->log_writer, run.log, run.log_stage, run.log_staged);
}

}  // namespace

void give_up_ahead() { throw GaveUpAhead{true}; }

void write_output_through(ConverterRun& run, const char* bytes, std::size_t size) {
  if (run.ahead) give_up_ahead();
  if (!put_staged(run.writes->output_writer, run.output, run.output_stage, run.output_staged, bytes, size))
    fail_output_write(run);
}

void write_output_lent(ConverterRun& run, const char* bytes, std::size_t size) {
  if (size < STAGE_SIZE / 4 || run.ahead) {
    write_output(run, bytes, size);
    return;
  }
  RunWrites& writes = *run.writes;
  WriteBehind& writer = writes.output_writer;
  if (writes.lent_count == RunWrites::MOST_LENT) {
    if (!writer.wait_written(writes.lent[0].written_with)) fail_output_write(run);
    forget_lent(writes, 1);
  }
  // What waits in the buffer comes first; the buffer fills on after it.
  if (!writer.send_part(run.output, run.output_staged) || !writer.lend(run.output, bytes, size))
    fail_output_write(run);
  writes.lent[writes.lent_count++] = LentBytes{bytes, bytes + size, writer.handed_over_count()};
}

void settle_output(ConverterRun& run) {
  if (run.ahead) give_up_ahead();
  if (!run.writes->output_writer.drain()) fail_output_write(run);
  run.writes->lent_count = 0;
}

void settle_output_over(ConverterRun& run, const char* from, const char* to) {
  if (run.ahead) give_up_ahead();
  RunWrites& writes = *run.writes;
  std::size_t reached = 0;
  for (std::size_t i = 0; i < writes.lent_count; ++i)
    if (writes.lent[i].from < to && from < writes.lent[i].to) reached = i + 1;
  if (reached == 0) return;
  // Written in order: with the last one reached, those before it are written.
  if (!writes.output_writer.wait_written(writes.lent[reached - 1].written_with)) fail_output_write(run);
  forget_lent(writes, reached);
}

void flush_output(ConverterRun& run) {
  if (!write_output_stage(run) || !run.writes->output_writer.drain()) fail_output_write(run);
  if (std::fflush(run.output) != 0 || std::ferror(run.output)) fail_output_write(run);
}

void write_log(ConverterRun& run, const char* format, ...) {
  char line[LOG_LINE_SIZE];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) fail_log_write(run);
  if (static_cast<std::size_t>(length) < sizeof line) {
    write_log_bytes(run, line, static_cast<std::size_t>(length));
    return;
  }
  // Longer than any line the converter writes: straight to the stream,
  // after what waits for it.
  if (run.ahead) give_up_ahead();
  if (!write_log_stage(run) || !run.writes->log_writer.drain()) fail_log_write(run);
  va_start(args, format);
  const int written = std::vfprintf(run.log, format, args);
  va_end(args);
  if (written < 0) fail_log_write(run);
}

void write_log_bytes(ConverterRun& run, const char* bytes, std::size_t size) {
  if (run.ahead && size > STAGE_SIZE - run.log_staged) give_up_ahead();
  if (!put_staged(run.writes->log_writer, run.log, run.log_stage, run.log_staged, bytes, size)) fail_log_write(run);
}

void flush_log(ConverterRun& run) {
  if (!write_log_stage(run) || !run.writes->log_writer.drain()) fail_log_write(run);
}

void start_log_writes(ConverterRun& run, RunWrites& writes) {
  run.writes = &writes;
  writes.log_writer.start();
  run.log_stage = writes.log_writer.block();
}

void start_output_writes(ConverterRun& run) {
  run.writes->output_writer.start();
  run.output_stage = run.writes->output_writer.block();
  run.writes->lent_count = 0;
}

bool finish_output_writes(ConverterRun& run) {
  return write_output_stage(run) && run.writes->output_writer.finish();
}
bool finish_log_writes(ConverterRun& run) { return write_log_stage(run) && run.writes->log_writer.finish(); }

bool write_output_on_fatal(ConverterRun& run) {
  if (run.writes == nullptr) return true;
  const bool written = run.output == nullptr || write_output_stage(run);
  return run.writes->output_writer.finish() && written;
}

void write_log_on_fatal(ConverterRun& run) {
  if (run.writes == nullptr) return;
  if (run.log != nullptr) write_log_stage(run);
  run.writes->log_writer.finish();
}
