// The input buffer of the main context, its line-by-line refill, and the
// life of sub-contexts.
#include "scan_context.h"

#include <cstdio>
#include <cstring>

#include "converter_run.h"
#include "memory.h"
#include "messages.h"
#include "platform.h"

namespace {

constexpr std::size_t FIRST_INPUT_SIZE = 256;
constexpr std::size_t MIN_FREE_BEFORE_READ = 256;
constexpr std::size_t READ_BLOCK_SIZE = 64 * 1024;

}  // namespace

// The input is read in large blocks and handed to the buffer one line at a
// time: the stream is touched once per block, yet lines become visible (and
// are counted) exactly when a line-by-line read would deliver them. A read
// that reports its length also keeps NUL bytes.
struct InputReader {
  char* block;
  std::size_t begin;  // first byte not yet handed out
  std::size_t end;    // end of the bytes read into `block`
  bool exhausted;     // the stream reported its end
};

namespace {

// Makes unread bytes available in the reader's block; false at the end.
bool fill_block(InputReader& reader) {
  if (reader.begin < reader.end) return true;
  if (reader.exhausted) return false;
  const std::size_t got = std::fread(reader.block, 1, READ_BLOCK_SIZE, g_run.input);
  if (got < READ_BLOCK_SIZE) {
    // A failed read is not the end of the input: the output would be cut short.
    if (std::ferror(g_run.input)) report_fatal(MessageId::KVR1004E, tag::mtkg, "inputfile");
    reader.exhausted = true;
  }
  reader.begin = 0;
  reader.end = got;
  return got != 0;
}

InputReader& reader_of(ScanContext& context) {
  if (context.reader == nullptr) {
    context.reader = static_cast<InputReader*>(alloc_zeroed(sizeof(InputReader)));
    context.reader->block = static_cast<char*>(alloc_zeroed(READ_BLOCK_SIZE));
  }
  return *context.reader;
}

void make_room(ScanContext& context, std::size_t size) {
  while (context.input_limit - context.input_end < MIN_FREE_BEFORE_READ ||
         context.input_limit - context.input_end <= size)
    grow_input(context);
}

}  // namespace

std::size_t refill_input(ScanContext& context) {
  InputReader& reader = reader_of(context);
  const std::size_t held = context.input_end;
  while (fill_block(reader)) {
    const char* from = reader.block + reader.begin;
    const std::size_t available = reader.end - reader.begin;
    const void* newline = std::memchr(from, '\n', available);
    const std::size_t size =
        newline == nullptr ? available : static_cast<std::size_t>(static_cast<const char*>(newline) - from) + 1;
    make_room(context, size);
    std::memcpy(context.buffer + context.input_end, from, size);
    context.input_end += size;
    reader.begin += size;
    if (newline != nullptr) {
      ++g_run.input_lines;
      context.input_end = held + platform::fold_line_ends(context.buffer + held, context.input_end - held);
      break;
    }
  }
  return context.input_end - held;
}

void grow_input(ScanContext& context) {
  if (context.buffer == nullptr) {
    context.buffer = static_cast<char*>(alloc_zeroed(FIRST_INPUT_SIZE));
    context.input_limit = FIRST_INPUT_SIZE;
    return;
  }
  context.input_limit *= 2;
  context.buffer = static_cast<char*>(realloc_or_die(context.buffer, context.input_limit));
}

ScanContext* new_sub_context(const ScanContext& parent, std::size_t start, std::size_t end) {
  auto* context = static_cast<ScanContext*>(alloc_zeroed(sizeof(ScanContext)));
  context->flags = SCAN_SUB_CONTEXT;
  context->buffer = parent.buffer;
  context->input_start = start;
  context->copy_mark = start;
  context->token_start = start;
  context->cur = start;
  context->input_limit = end;
  context->input_end = end;
  return context;
}

void free_sub_contexts(ScanContext* first) {
  while (first != nullptr) {
    ScanContext* next = first->link;
    free_block(first->conv_start);
    free_block(first);
    first = next;
  }
}

void release_main_context(ScanContext& context) {
  if (context.reader != nullptr) free_block(context.reader->block);
  free_block(context.reader);
  free_block(context.buffer);
  free_block(context.conv_start);
  context = ScanContext{};
}
