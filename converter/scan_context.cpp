// The input buffer of the main context, its line-by-line refill, and the
// life of sub-contexts.
#include "scan_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "c_bytes.h"
#include "code_scan.h"
#include "read_ahead_judges.h"
#include "memory.h"
#include "messages.h"
#include "run_output.h"

namespace {

constexpr std::size_t FIRST_INPUT_SIZE = 256;
constexpr std::size_t READ_BLOCK_SIZE = BlockReader::BLOCK_SIZE;
// The buffer grows to this at its first read, so that it holds many blocks
// and the bytes left to move when it fills up (see input_is_full) are few
// beside those read in between.
constexpr std::size_t WORKING_SIZE = 1024 * 1024;
constexpr std::size_t CHEAP_COMPACTION_FROM = WORKING_SIZE / 2;
constexpr std::size_t CHEAP_COMPACTION_SIZE = 4 * 1024;

// The bytes after the read data are always newlines that are not part of
// the input, so that loops over a line need no bounds and may read a word
// at a time.
constexpr std::size_t READ_END_MARK = CODE_SCAN_OVERRUN;

void mark_read_end(ScanContext& context) { std::memset(context.buffer + context.read_end, '\n', READ_END_MARK); }

// Reads the next block of the input into the buffer behind the bytes read
// before; false at the end of the input.
bool read_block(ScanContext& context) {
  // A run ahead has only the bytes it was given.
  if (context.run->ahead) give_up_ahead();
  if (context.input_exhausted) return false;
  while (context.input_limit < WORKING_SIZE || input_is_full(context)) grow_input(context);
  const std::size_t start = context.read_end;
  settle_output_over(*context.run, context.buffer + start, context.buffer + start + READ_BLOCK_SIZE + READ_END_MARK);
  const InputBlock block = context.run->judges->take_block(context.buffer + start);
  if (block.failed)
    report_fatal_file(MessageId::KVR1004E, tag::mtkg, "inputfile", context.run->options.insrcname, block.error);
  context.input_exhausted = block.last;
  context.read_end += block.size;
  mark_read_end(context);
  return block.size != 0;
}

}  // namespace

// The input is read in large blocks straight into the buffer and handed to
// the scan one line at a time: the stream is touched once per block and no
// byte is copied, yet lines become visible (and are counted) exactly when a
// line-by-line read would deliver them. A read that reports its length also
// keeps NUL bytes.
std::size_t refill_input(ScanContext& context) {
  const std::size_t held = context.input_end;
  for (;;) {
    const std::size_t available = context.read_end - context.input_end;
    const void* newline = available == 0 ? nullptr : std::memchr(context.buffer + context.input_end, '\n', available);
    if (newline != nullptr) {
      hand_out_input(context, static_cast<std::size_t>(static_cast<const char*>(newline) - context.buffer) + 1, 1);
      break;
    }
    hand_out_input(context, context.read_end, 0);
    if (!read_block(context)) break;
  }
  return context.input_end - held;
}

bool input_is_full(const ScanContext& context) {
  return context.input_limit - context.read_end < READ_BLOCK_SIZE + READ_END_MARK;
}

bool input_is_cheap_to_compact(const ScanContext& context) {
  // When the buffer is full, what is left to move is half a block on
  // average; a statement start that leaves only a few lines comes soon
  // before.
  return context.input_start >= CHEAP_COMPACTION_FROM && context.read_end - context.input_start <= CHEAP_COMPACTION_SIZE;
}

void hand_out_lines_through(ScanContext& context, std::size_t position) {
  if (position < context.input_end) return;
  const char* text = context.buffer;
  const void* newline = std::memchr(text + position, '\n', context.read_end - position);
  if (newline == nullptr) {
    // The line is not wholly read yet.
    while (context.input_end <= position && refill_input(context) != 0) {
    }
    return;
  }
  const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1;
  hand_out_input(context, end, static_cast<std::int64_t>(count_newlines(text + context.input_end, text + end)));
}

void discard_input_before(ScanContext& context, std::size_t keep) {
  settle_output_over(*context.run, context.buffer, context.buffer + (context.read_end - keep) + READ_END_MARK);
  std::memmove(context.buffer, context.buffer + keep, context.read_end - keep);
  context.run->judges->moved(keep);
  for (std::size_t* position : {&context.input_start, &context.input_end, &context.read_end, &context.copy_mark,
                                &context.item_start, &context.item_end, &context.saved, &context.token_start,
                                &context.cur, &context.held_start, &context.held_counted})
    *position -= keep;
  mark_read_end(context);
}

void grow_input(ScanContext& context) {
  if (context.buffer == nullptr) {
    context.buffer = static_cast<char*>(alloc_zeroed(FIRST_INPUT_SIZE));
    context.input_limit = FIRST_INPUT_SIZE;
    return;
  }
  // Straight to the working size, the first time: no copies on the way.
  context.input_limit = std::max(context.input_limit * 2, WORKING_SIZE);
  settle_output(*context.run);
  context.buffer = static_cast<char*>(realloc_or_die(context.buffer, context.input_limit));
}

ScanContext* new_sub_context(const ScanContext& parent, std::size_t start, std::size_t end) {
  auto* context = static_cast<ScanContext*>(alloc_zeroed(sizeof(ScanContext)));
  context->run = parent.run;
  context->main_context = parent.main_context != nullptr ? parent.main_context : &parent;
  context->flags = SCAN_SUB_CONTEXT;
  context->detection = parent.detection;
  context->buffer = parent.buffer;
  context->input_start = start;
  context->copy_mark = start;
  context->token_start = start;
  context->cur = start;
  context->input_limit = end;
  context->input_end = end;
  context->read_end = end;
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
