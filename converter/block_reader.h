// The input, read in blocks: the one reader of the converter's input,
// whether the scan takes the blocks at once or threads read them ahead.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform.h"

// A block of the input as the scan takes it.
struct InputBlock {
  std::size_t size;  // bytes, line ends folded
  bool last;         // the input ended with it
  bool failed;       // reading it failed: its bytes are not to be used
  platform::SystemError error;  // ...and why
};

class BlockReader {
 public:
  static constexpr std::size_t BLOCK_SIZE = 128 * 1024;

  // From the start of `input`.
  void start(std::FILE* input);

  // The next block to `block` (room for BLOCK_SIZE bytes). Where text
  // files end lines with CR LF, each pair is folded to its LF; a CR that
  // ends a block is held back for the next, where its LF may be.
  InputBlock read(char* block);

  // The bytes read so far, as folded.
  std::size_t position() const { return position_; }

 private:
  std::FILE* input_ = nullptr;
  std::size_t position_ = 0;
  bool held_cr_ = false;
};
