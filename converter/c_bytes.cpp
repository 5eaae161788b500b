#include "c_bytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vector_bytes.h"

namespace {

#if PORTUN_SSE2
// The sum of the sixteen bytes of `counts`.
std::size_t sum_bytes(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_extract_epi16(sums, 0) + _mm_extract_epi16(sums, 4));
}
#endif

std::uint64_t load_word(const char* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// The low bit of each newline byte of `word`, in place: a byte is a newline
// where its XOR with '\n' is zero, and the test marks exactly those bytes,
// without carries between them.
std::uint64_t newline_bytes(std::uint64_t word) {
  constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Full;
  word ^= 0x0A0A0A0A0A0A0A0Aull;
  return ~(((word & LOW_BITS) + LOW_BITS) | word | LOW_BITS) >> 7;
}

// The multiply sums the bytes (each 0 or 1) into the top one.
std::size_t count_marked_bytes(std::uint64_t marks) {
  return static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
}

}  // namespace

bool is_conditional_word(const char* word, std::size_t size) {
  static constexpr const char* WORDS[] = {"if", "ifdef", "ifndef", "elif", "else", "endif", "elifdef", "elifndef"};
  for (const char* candidate : WORDS)
    if (std::strlen(candidate) == size && std::memcmp(candidate, word, size) == 0) return true;
  return false;
}

std::size_t count_newlines(const char* from, const char* to) {
  std::size_t lines = 0;
#if PORTUN_SSE2
  if (to - from >= 16) {
    // Sixteen bytes at a time, counted bytewise for up to 255 blocks, then
    // summed. Held text is counted this way once more after it was scanned.
    const __m128i newline = _mm_set1_epi8('\n');
    while (to - from >= 16) {
      std::size_t blocks = std::min<std::size_t>(static_cast<std::size_t>(to - from) / 16, 255);
      __m128i counts = _mm_setzero_si128();
      for (; blocks != 0; --blocks, from += 16)
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), newline));
      lines += sum_bytes(counts);
    }
    if (from == to) return lines;
    // The last sixteen bytes once more, those counted already masked off.
    alignas(16) static constexpr unsigned char LAST_BYTES[32] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to - 16));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(LAST_BYTES + (to - from)));
    return lines + sum_bytes(_mm_sub_epi8(_mm_setzero_si128(), _mm_and_si128(_mm_cmpeq_epi8(last, newline), keep)));
  }
#endif
  // Fewer bytes (or no SSE2) a word at a time.
  const char* const start = from;
  for (; to - from >= 8; from += 8) lines += count_marked_bytes(newline_bytes(load_word(from)));
  const auto rest = static_cast<unsigned>(to - from);
  if constexpr (std::endian::native == std::endian::little) {
    // The last eight bytes once more, those counted already shifted out.
    if (rest != 0 && to - start >= 8)
      return lines + count_marked_bytes(newline_bytes(load_word(to - 8)) >> (8 * (8 - rest)));
  }
  for (; from != to; ++from) lines += *from == '\n';
  return lines;
}
