// What a judge tells of text the token loop would only copy, line by line.
#pragma once

#include <cstddef>
#include <cstdint>

// Passing the text ends at `end` and hands the scan the bytes read up to
// `input_end`: `lines` newline-terminated lines more than it had. The
// scanner applies it in one place (apply_pass, statement.cpp).
struct PassVerdict {
  std::size_t end;
  std::size_t input_end;
  std::int64_t lines;
};
