// Byte classes of C code as the plain-text passes see them, and the scan
// over code that finds its identifiers and its first literal, comment or
// newline. The scans need no bounds: they run in the main context's buffer,
// where newlines that are not input follow the bytes read (at least
// CODE_SCAN_OVERRUN of them).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t CODE_SCAN_OVERRUN = 16;

enum CodeClass : unsigned char { CODE_PLAIN, CODE_BLANK, CODE_IDENT, CODE_STOP };

struct CodeClasses {
  CodeClass of[256];
};

// Identifier bytes as in the C locale; blanks are the white space other
// than newline; literals, comments and newlines stop a scan.
constexpr CodeClasses make_code_classes() {
  CodeClasses table{};
  for (int c = 'a'; c <= 'z'; ++c) table.of[c] = CODE_IDENT;
  for (int c = 'A'; c <= 'Z'; ++c) table.of[c] = CODE_IDENT;
  for (int c = '0'; c <= '9'; ++c) table.of[c] = CODE_IDENT;
  table.of[static_cast<unsigned char>('_')] = CODE_IDENT;
  for (int c : {' ', '\t', '\v', '\f', '\r'}) table.of[c] = CODE_BLANK;
  for (int c : {'"', '\'', '/', '\n'}) table.of[c] = CODE_STOP;
  return table;
}

inline constexpr CodeClasses CODE_CLASSES = make_code_classes();

inline CodeClass code_class(const char* text, std::size_t at) {
  return CODE_CLASSES.of[static_cast<unsigned char>(text[at])];
}

// The first byte from `at` on that is no blank.
inline std::size_t skip_blanks(const char* text, std::size_t at) {
  // Indentation is mostly runs of spaces or of tabs, taken a word at a time.
  constexpr std::uint64_t SPACES = 0x2020202020202020u;
  constexpr std::uint64_t TABS = 0x0909090909090909u;
  for (std::uint64_t word;; at += sizeof word) {
    std::memcpy(&word, text + at, sizeof word);
    if (word != SPACES && word != TABS) break;
  }
  while (code_class(text, at) == CODE_BLANK) ++at;
  return at;
}

// Scans code from `at` (not inside an identifier) up to the first quote,
// slash or newline, and calls `visit(start, end)` for each identifier on the
// way, in order; when `visit` returns false the scan ends there. Returns the
// position of the stopping byte, or the start of the identifier `visit`
// stopped at.
template <class Visit>
std::size_t scan_code(const char* text, std::size_t at, Visit&& visit) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: masks of identifier and stopping bytes, then
  // the identifiers as runs of bits.
  const __m128i before_digits = _mm_set1_epi8('0' - 1);
  const __m128i after_digits = _mm_set1_epi8('9' + 1);
  const __m128i before_letters = _mm_set1_epi8('a' - 1);
  const __m128i after_letters = _mm_set1_epi8('z' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i slash = _mm_set1_epi8('/');
  std::size_t open = SIZE_MAX;  // start of an identifier that runs on into the next block
  for (;; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    // Bytes from 0x80 on compare as negative: neither digit nor letter.
    const __m128i folded = _mm_or_si128(bytes, case_bit);
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, before_digits), _mm_cmpgt_epi8(after_digits, bytes));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(folded, before_letters), _mm_cmpgt_epi8(after_letters, folded));
    const __m128i ident = _mm_or_si128(_mm_or_si128(digit, letter), _mm_cmpeq_epi8(bytes, underscore));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, newline), _mm_cmpeq_epi8(bytes, quote)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, apostrophe), _mm_cmpeq_epi8(bytes, slash)));
    const auto idents = static_cast<std::uint32_t>(_mm_movemask_epi8(ident));
    const auto stops = static_cast<std::uint32_t>(_mm_movemask_epi8(stop));
    std::uint32_t starts = idents & ~(idents << 1);
    if (open != SIZE_MAX) {
      const auto run = static_cast<std::size_t>(std::countr_zero(~idents));  // at most 16: bit 16 of ~idents is set
      if (run == 16) continue;
      if (!visit(open, at + run)) return open;
      open = SIZE_MAX;
      starts &= ~1u;
    }
    if (stops != 0) starts &= (stops & (0u - stops)) - 1;  // only identifiers before the stop
    while (starts != 0) {
      const auto first = static_cast<unsigned>(std::countr_zero(starts));
      const auto run = static_cast<unsigned>(std::countr_zero(~(idents >> first)));
      if (first + run == 16) {
        open = at + first;
        break;
      }
      if (!visit(at + first, at + first + run)) return at + first;
      starts &= starts - 1;
    }
    if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops));
  }
#else
  for (;;) {
    CodeClass kind;
    while ((kind = code_class(text, at)) < CODE_IDENT) ++at;
    if (kind == CODE_STOP) return at;
    const std::size_t start = at;
    do ++at;
    while (code_class(text, at) == CODE_IDENT);
    if (!visit(start, at)) return start;
  }
#endif
}
