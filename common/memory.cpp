// Allocation that ends the converter run on exhaustion.
#include "memory.h"

#include <cstdlib>
#include <new>

#include "messages.h"

namespace {
// Wraps calloc, realloc and free so that exhaustion goes to report_fatal, and keeps the calling
// thread's BlockRecord, if one is set, in step with each call. The record is borrowed and belongs
// to one thread, so a recorded block must be resized and freed on that thread.
thread_local BlockRecord* recording = nullptr;
}  // namespace

void* alloc_zeroed(std::size_t size) {
  // calloc may return null for size 0, which would pass for exhaustion.
  void* block = std::calloc(size == 0 ? 1 : size, 1);
  if (block == nullptr) report_fatal(MessageId::KVR1002E, tag::cmlc);
  if (recording != nullptr) recording->add(block);
  return block;
}

void* realloc_or_die(void* block, std::size_t size) {
  // Found before it moves: the old address means nothing after.
  const std::size_t at = recording == nullptr || block == nullptr ? BlockRecord::NONE : recording->find(block);
  const bool taken = recording != nullptr && block == nullptr;
  void* resized = std::realloc(block, size);
  if (resized == nullptr) report_fatal(MessageId::KVR1002E, tag::crlc);
  // A block taken before recording began is in neither case and stays unrecorded.
  if (at != BlockRecord::NONE)
    recording->replace(at, resized);
  else if (taken)
    recording->add(resized);
  return resized;
}

void free_block(void* block) {
  if (recording != nullptr && block != nullptr) recording->remove(block);
  std::free(block);
}

std::size_t BlockRecord::find(const void* block) const {
  for (std::size_t at = blocks_.size(); at-- > 0;)
    if (blocks_[at] == block) return at;
  return NONE;
}

void BlockRecord::remove(void* block) {
  // Mostly the last one taken: looked for from the end.
  const std::size_t at = find(block);
  if (at != NONE) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at));
}

void record_blocks(BlockRecord* record) { recording = record; }

namespace {
// operator new calls its handler again if it returns; report_fatal does not.
void report_new_failure() { report_fatal(MessageId::KVR1002E, tag::cmlc); }
}  // namespace

void install_out_of_memory_handler() { std::set_new_handler(report_new_failure); }
