// The text a statement scan builds: its conversion buffer, and the count of
// the plain statements held back, which come before a conversion's lines.
#include "statement_text.h"

#include <cstring>

#include "c_bytes.h"
#include "code_scan.h"
#include "memory.h"
#include "run_record.h"

namespace {

constexpr std::size_t FIRST_CONVERTED_SIZE = 256;
constexpr std::size_t SHORT_STRETCH = 16;
static_assert(SHORT_STRETCH <= CODE_SCAN_OVERRUN && SHORT_STRETCH <= FIRST_CONVERTED_SIZE);

}  // namespace

void add_output_lines(ConverterRun& run, std::size_t lines, bool converted) {
  run.output_lines += static_cast<std::int64_t>(lines);
  if (converted) run.converted_lines += static_cast<std::int64_t>(lines);
}

// The input's lines before `position`, which is at or after held_counted.
// Those handed out are counted already, and what lies between `position`
// and their end is mostly a line or none: counted from there back, the held
// text is not read again.
std::int64_t input_lines_before(const ScanContext& context, std::size_t position) {
  const char* text = context.buffer;
  if (position <= context.input_end && context.input_end - position < position - context.held_counted)
    return context.run->input_lines -
           static_cast<std::int64_t>(count_newlines(text + position, text + context.input_end));
  return context.held_counted_lines +
         static_cast<std::int64_t>(count_newlines(text + context.held_counted, text + position));
}

void set_held_counted(ScanContext& context, std::size_t position) {
  context.held_counted_lines = input_lines_before(context, position);
  context.held_counted = position;
}

void count_held_up_to(ScanContext& context, std::size_t end) {
  // Mostly called with nothing new held: each conversion logged asks.
  if (end == context.held_counted) return;
  const std::int64_t before = context.held_counted_lines;
  set_held_counted(context, end);
  add_output_lines(*context.run, static_cast<std::size_t>(context.held_counted_lines - before), false);
}

void append_converted(ScanContext& context, std::size_t from, std::size_t to) {
  // The bytes around a converted name are mostly few: copied as one chunk of
  // fixed size, which the input buffer always has (newlines that are not
  // input follow the bytes read), into a conversion buffer with room for it.
  if (to - from <= SHORT_STRETCH && context.conv_limit - context.conv_end >= SHORT_STRETCH) {
    char chunk[SHORT_STRETCH];
    std::memcpy(chunk, context.buffer + from, SHORT_STRETCH);
    std::memcpy(context.conv_start + context.conv_end, chunk, SHORT_STRETCH);
    context.conv_end += to - from;
    return;
  }
  append_converted(context, context.buffer + from, context.buffer + to);
}

void append_converted(ScanContext& context, const char* from, const char* to) {
  const auto size = static_cast<std::size_t>(to - from);
  if (size == 0) return;
  while (context.conv_limit - context.conv_end < size) grow_converted(context);
  std::memcpy(context.conv_start + context.conv_end, from, size);
  context.conv_end += size;
}

void grow_converted(ScanContext& context) {
  if (context.conv_start == nullptr) {
    context.conv_start = static_cast<char*>(alloc_zeroed(FIRST_CONVERTED_SIZE));
    context.conv_limit = FIRST_CONVERTED_SIZE;
    return;
  }
  context.conv_limit *= 2;
  context.conv_start = static_cast<char*>(realloc_or_die(context.conv_start, context.conv_limit));
}

void count_held_lines(ScanContext& context) {
  if ((context.flags & SCAN_SUB_CONTEXT) == 0) count_held_up_to(context, context.input_start);
}
