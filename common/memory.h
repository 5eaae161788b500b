// Converter memory operations: they never return an absent block.
#pragma once

#include <cstddef>

// A zero-filled block of `size` bytes; ends the run with KVR1002E ("cmlc").
void* alloc_zeroed(std::size_t size);

// `block` resized to `size` (> 0) bytes, possibly moved, contents kept up to
// the smaller size; ends the run with KVR1002E ("crlc").
void* realloc_or_die(void* block, std::size_t size);

// Releases a block of the two operations above; null is ignored.
void free_block(void* block);

// Makes a failed operator new (inside standard containers too) end the run
// with KVR1002E ("cmlc") instead of throwing.
void install_out_of_memory_handler();
