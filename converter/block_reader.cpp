#include "block_reader.h"

#include "platform.h"

void BlockReader::start(std::FILE* input) {
  input_ = input;
  position_ = 0;
  held_cr_ = false;
}

InputBlock BlockReader::read(char* block) {
  std::size_t size = 0;
  if (held_cr_) block[size++] = '\r';
  const std::size_t wanted = BLOCK_SIZE - size;
  const std::size_t got = std::fread(block + size, 1, wanted, input_);
  // A failed read is not the end of the input: the output would be cut short.
  const bool failed = got < wanted && std::ferror(input_) != 0;
  const platform::SystemError error = failed ? platform::last_error() : platform::SystemError{};
  const bool last = got < wanted;
  size += got;
  held_cr_ = !last && block[size - 1] == '\r';
  if (held_cr_) --size;
  size = platform::fold_line_ends(block, size);
  position_ += size;
  return InputBlock{size, last, failed, error};
}
