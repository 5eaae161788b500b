// Allocation that ends the converter run on exhaustion.
#include "memory.h"

#include <cstdlib>
#include <new>

#include "messages.h"

void* alloc_zeroed(std::size_t size) {
  void* block = std::calloc(size == 0 ? 1 : size, 1);
  if (block == nullptr) report_fatal(MessageId::KVR1002E, tag::cmlc);
  return block;
}

void* realloc_or_die(void* block, std::size_t size) {
  void* resized = std::realloc(block, size);
  if (resized == nullptr) report_fatal(MessageId::KVR1002E, tag::crlc);
  return resized;
}

void free_block(void* block) { std::free(block); }

namespace {
void report_new_failure() { report_fatal(MessageId::KVR1002E, tag::cmlc); }
}  // namespace

void install_out_of_memory_handler() { std::set_new_handler(report_new_failure); }
