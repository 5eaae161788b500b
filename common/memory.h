// Converter memory operations: they never return an absent block.
#pragma once

#include <cstddef>
#include <vector>

// A zero-filled block of `size` bytes; ends the run with KVR1002E ("cmlc").
void* alloc_zeroed(std::size_t size);

// `block` resized to `size` (> 0) bytes, possibly moved, contents kept up to
// the smaller size; ends the run with KVR1002E ("crlc").
void* realloc_or_die(void* block, std::size_t size);

// Releases a block of the two operations above; null is ignored.
void free_block(void* block);

// The blocks the operations above hand to one thread while it records them,
// so that work it abandons halfway (by an exception) gives them all back.
class BlockRecord {
 public:
  BlockRecord() { blocks_.reserve(64); }
  BlockRecord(const BlockRecord&) = delete;
  BlockRecord& operator=(const BlockRecord&) = delete;
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  void add(void* block) { blocks_.push_back(block); }
  // Where `block` stands in the record, or NONE.
  std::size_t find(const void* block) const;
  void replace(std::size_t at, void* moved) { blocks_[at] = moved; }
  void remove(void* block);
  // The blocks still held, for the caller to free once it stopped recording.
  std::vector<void*>& held() { return blocks_; }

 private:
  std::vector<void*> blocks_;
};

// This thread's record from now on; null stops recording.
void record_blocks(BlockRecord* record);

// Makes a failed operator new (inside standard containers too) end the run
// with KVR1002E ("cmlc") instead of throwing.
void install_out_of_memory_handler();
