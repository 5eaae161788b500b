// Converter start-up, main loop, statistics and shutdown.
#include "converter_run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "memory.h"
#include "messages.h"
#include "include_line.h"
#include "input_ahead.h"
#include "platform.h"
#include "rule_registry.h"
#include "scan_context.h"
#include "statement.h"
#include "write_behind.h"

ConverterRun g_run;

namespace {

constexpr std::size_t STAGE_SIZE = OUTPUT_STAGE_SIZE;
static_assert(STAGE_SIZE == WriteBehind::BLOCK_SIZE);
constexpr std::size_t LOG_LINE_SIZE = 512;

[[noreturn]] void fail_file(MessageId id, const char* role, const char* path,
                            platform::SystemError error = platform::last_error()) {
  report_fatal_file(id, tag::mini, role, path, error);
}

WriteBehind output_writer;
WriteBehind log_writer;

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

// Read to its end, not by the size the file system gives: a pipe or a
// device has none, and a file may grow meanwhile. A regular file's size is
// only where the buffer starts.
void read_comment_file(ConverterRun& run) {
  const char* name = run.options.commentfile;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) fail_file(MessageId::KVR1003E, name, name);
  constexpr std::size_t FIRST_SIZE = 256;
  std::uint64_t file_size = 0;
  std::size_t capacity = FIRST_SIZE;
  if (platform::regular_file_size(file, file_size)) {
    // One byte more than the size, so that the read that finds the end
    // needs no growth.
    if (file_size >= SIZE_MAX - 1) report_fatal(MessageId::KVR1002E, tag::cmlc);
    capacity = std::max(capacity, static_cast<std::size_t>(file_size) + 2);
  }
  char* text = static_cast<char*>(alloc_zeroed(capacity));
  std::size_t length = 0;
  for (;;) {
    if (length == capacity - 1) {
      if (capacity > SIZE_MAX / 2) report_fatal(MessageId::KVR1002E, tag::crlc);
      capacity *= 2;
      text = static_cast<char*>(realloc_or_die(text, capacity));
    }
    const std::size_t got = std::fread(text + length, 1, capacity - 1 - length, file);
    length += got;
    if (got == 0) break;
  }
  run.comment_text = text;
  if (std::ferror(file)) fail_file(MessageId::KVR1004E, name, name);
  std::fclose(file);
  run.comment_length = platform::fold_line_ends(text, length);
  text[run.comment_length] = '\0';
}

// Output and log go through buffers of the converter's own instead of the
// streams': the block writer's and the conversion log's many small pieces
// cost a copy each instead of a stream call each. The buffers are blocks a
// thread of each stream's own writes out while the scan goes on (the
// writers above). Static, as the streams may be closed only by the exit
// after a fatal message.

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

// On a fatal error: what was written and what is held back goes out, in
// order, before the message; the run is ending anyway, so nothing is checked.
void write_stages_on_fatal() {
  if (g_run.output != nullptr) write_output_stage();
  output_writer.finish();
  // After all handed over: the held text comes later in the output.
  if (g_run.output != nullptr) write_held_unchecked();
  if (g_run.log != nullptr) write_log_stage();
  // The message goes to the log after all that waits for it.
  log_writer.finish();
}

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

void open_run(ConverterRun& run, int argc, const char* const* argv) {
  run = ConverterRun{};
  if (parse_run_options(run.options, argc, argv) != 1 || !is_define_name(run.options.defname) ||
      !names_distinct_files(run.options))
    report_fatal(MessageId::KVR1001E, tag::mini);
  run.log = std::fopen(run.options.logname, "a");
  if (run.log == nullptr) fail_file(MessageId::KVR1003E, "logfile", run.options.logname);
  std::setvbuf(run.log, nullptr, _IONBF, 0);
  log_writer.start();
  g_log_stage = log_writer.block();
  set_fatal_log(run.log);
  set_fatal_flush(write_stages_on_fatal);
  // Binary: a text-mode read may end at a 0x1A byte; line ends are folded by the reader.
  run.input = std::fopen(run.options.insrcname, "rb");
  if (run.input == nullptr) fail_file(MessageId::KVR1003E, "inputfile", run.options.insrcname);
  if (run.options.commentfile != nullptr) read_comment_file(run);
  run.input_lines = 0;
  run.output_lines = 0;
  run.converted_lines = 0;
  run.registry = nullptr;
  build_registry(run);
  // Last: whatever fails before leaves an existing output as it was.
  run.output = std::fopen(run.options.outsrcname, "w");
  if (run.output == nullptr) fail_file(MessageId::KVR1003E, "outputfile", run.options.outsrcname);
  std::setvbuf(run.output, nullptr, _IONBF, 0);
  output_writer.start();
  g_output_stage = output_writer.block();
  lent_count = 0;
  g_input_ahead.start(g_input_ahead_mode, run.input, *run.registry);
}

void run_conversion() {
  ScanContext context{};
  // The counters start at 0, but for tests that start them near a limit.
  context.held_counted_lines = g_run.input_lines;
  for (;;) {
    if (!include_line_follows(context)) pass_plain_statements(context);
    if (convert_include_run(context) || convert_include_statement(context)) continue;
    if (scan_statement(context) == 0) break;
    flush_statement(context);
  }
  release_main_context(context);
  flush_output();
  write_statistics();
}

void write_statistics() {
  const std::int64_t percent = g_run.output_lines == 0 ? 0 : g_run.converted_lines * 100 / g_run.output_lines;
  write_log("Input File : %8" PRId64 " lines\n", g_run.input_lines);
  write_log("Output File: %8" PRId64 " lines\n", g_run.output_lines);
  write_log("Converted  : %8" PRId64 " lines, %8" PRId64 "%%\n", g_run.converted_lines, percent);
}

void close_run(ConverterRun& run) {
  g_input_ahead.finish();
  free_block(run.comment_text);
  run.comment_text = nullptr;
  if (run.input != nullptr) std::fclose(run.input);
  run.input = nullptr;
  if (run.output != nullptr) {
    if (!write_output_stage() || !output_writer.finish()) fail_output_write();
    std::FILE* output = run.output;
    run.output = nullptr;
    if (std::fclose(output) != 0) fail_file(MessageId::KVR1005E, "outputfile", run.options.outsrcname);
  }
  if (run.log != nullptr) {
    if (!write_log_stage() || !log_writer.finish()) fail_log_write();
    std::FILE* log = run.log;
    run.log = nullptr;
    set_fatal_log(nullptr);
    if (std::fclose(log) != 0) fail_file(MessageId::KVR1005E, "logfile", run.options.logname);
  }
  release_registry(run);
}
