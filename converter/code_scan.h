// The byte scans of the fast paths: blanks, white space, literals, and the
// scan over code that finds its identifiers and its first literal, comment
// or newline. The scans need no bounds: they run in the main context's buffer,
// where newlines that are not input follow the bytes read (at least
// CODE_SCAN_OVERRUN of them, enough for one whole chunk past the last byte).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "c_bytes.h"
#include "vector_bytes.h"

inline constexpr std::size_t CODE_SCAN_OVERRUN = 64;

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

#if PORTUN_SSE2
// Byte masks of sixteen bytes, 0xFF where the class holds. A range test is
// one add and one signed compare: the add moves the range's first byte to
// -128. Bytes from 0x80 on are neither digit nor letter.
inline __m128i in_range(__m128i bytes, char first, int count) {
  return _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - first))),
                        _mm_set1_epi8(static_cast<char>(0x80 + count)));
}

inline __m128i identifier_bytes(__m128i bytes) {
  const __m128i letter = in_range(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
  return _mm_or_si128(_mm_or_si128(letter, in_range(bytes, '0', 10)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
}

// Quotes, slashes and newlines: where a scan over code stops.
inline __m128i stop_bytes(__m128i bytes, __m128i newline) {
  return _mm_or_si128(_mm_or_si128(newline, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')),
                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))));
}

// Space and the controls \t \n \v \f \r.
inline __m128i white_bytes(__m128i bytes) {
  return _mm_or_si128(in_range(bytes, '\t', 5), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
}
#endif

// The identifier bytes, the stopping bytes (quotes, slashes, newlines), the
// newlines alone and the blanks of the 64 bytes from `at`, bit i standing
// for the byte at + i.
struct CodeChunk {
  std::uint64_t idents;
  std::uint64_t stops;
  std::uint64_t newlines;
  std::uint64_t blanks;
};

inline CodeChunk classify_chunk(const char* text, std::size_t at) {
  CodeChunk chunk{0, 0, 0, 0};
#if PORTUN_SSE2
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 16 * part));
    const __m128i newline = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
    const __m128i ident = identifier_bytes(bytes);
    const __m128i stop = stop_bytes(bytes, newline);
    const __m128i blank = _mm_andnot_si128(newline, white_bytes(bytes));
    const unsigned shift = 16 * part;
    chunk.idents |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(ident))} << shift;
    chunk.stops |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(stop))} << shift;
    chunk.newlines |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(newline))} << shift;
    chunk.blanks |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(blank))} << shift;
  }
#else
  for (unsigned i = 0; i < 64; ++i) {
    const CodeClass kind = code_class(text, at + i);
    chunk.idents |= static_cast<std::uint64_t>(kind == CODE_IDENT) << i;
    chunk.stops |= static_cast<std::uint64_t>(kind == CODE_STOP) << i;
    chunk.newlines |= static_cast<std::uint64_t>(text[at + i] == '\n') << i;
    chunk.blanks |= static_cast<std::uint64_t>(kind == CODE_BLANK) << i;
  }
#endif
  return chunk;
}

// The first byte from `at` on that is neither a blank nor a newline, or
// `end` when there is none before it.
inline std::size_t skip_white_space(const char* text, std::size_t at, std::size_t end) {
#if PORTUN_SSE2
  for (; at < end; at += 16) {
    const __m128i white = white_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)));
    const auto others = static_cast<std::uint32_t>(~_mm_movemask_epi8(white) & 0xFFFF);
    if (others != 0) {
      at += static_cast<std::size_t>(std::countr_zero(others));
      return at < end ? at : end;
    }
  }
  return end;
#else
  while (at < end && (text[at] == '\n' || code_class(text, at) == CODE_BLANK)) ++at;
  return at;
#endif
}

// The first byte from `at` on that is no newline, or `end` when there is
// none before it.
inline std::size_t skip_newlines(const char* text, std::size_t at, std::size_t end) {
#if PORTUN_SSE2
  for (; at < end; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const auto others = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) & 0xFFFF);
    if (others != 0) {
      at += static_cast<std::size_t>(std::countr_zero(others));
      return at < end ? at : end;
    }
  }
  return end;
#else
  while (at < end && text[at] == '\n') ++at;
  return at;
#endif
}

// Inside a literal: the first byte from `at` on that is `quote`, a
// backslash or a newline.
inline std::size_t find_literal_stop(const char* text, std::size_t at, char quote) {
#if PORTUN_SSE2
  const __m128i closing = _mm_set1_epi8(quote);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i newline = _mm_set1_epi8('\n');
  for (;; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, closing),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, newline)));
    const auto stops = static_cast<std::uint32_t>(_mm_movemask_epi8(stop));
    if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops));
  }
#else
  while (text[at] != quote && text[at] != '\\' && text[at] != '\n') ++at;
  return at;
#endif
}

// Where a block comment whose text starts at `from` ends (just past its
// "*/"), looked for in [from, limit); 0 when it does not end there. Reads up
// to 16 bytes past `limit`, as a context's buffer allows.
inline std::size_t find_comment_end(const char* text, std::size_t from, std::size_t limit) {
#if PORTUN_SSE2
  // Sixteen places at a time where a star has a slash after it: doc
  // comments have a star on every line, and a search per star cost a call.
  const __m128i star = _mm_set1_epi8('*');
  const __m128i slash = _mm_set1_epi8('/');
  for (; from + 1 < limit; from += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
    const auto ends = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, star), _mm_cmpeq_epi8(next, slash))));
    if (ends != 0) {
      const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(ends));
      return at + 1 < limit ? at + 2 : 0;
    }
  }
  return 0;
#else
  while (from + 1 < limit) {
    const void* star = std::memchr(text + from, '*', limit - from - 1);
    if (star == nullptr) return 0;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(star) - text);
    if (text[at + 1] == '/') return at + 2;
    from = at + 1;
  }
  return 0;
#endif
}

// Where the code before `at`, as far back as `line`, ends, blanks and
// backslashes aside.
inline std::size_t code_end_before(const char* text, std::size_t line, std::size_t at) {
  while (at > line && (code_class(text, at - 1) == CODE_BLANK || text[at - 1] == '\\')) --at;
  return at;
}

// Whether the code before `at`, as far back as `line`, ends in "." or "->",
// blanks and backslashes aside: a member name may then follow in the next
// statement.
inline bool may_end_in_member_access(const char* text, std::size_t line, std::size_t at) {
  at = code_end_before(text, line, at);
  if (at == line) return false;
  return text[at - 1] == '.' || (text[at - 1] == '>' && at - 1 > line && text[at - 2] == '-');
}

// Whether the statement from `line` may be a declaration whose "," ends
// the code before `at`: a later declarator may then follow in the next
// statement. A declaration opens with two words (`int a,`, `char *p = q,`),
// at the statement's start or after a ";", "{" or "}"; a comment or a
// splice among the first tokens may hide them. A long statement (a macro
// spliced over many lines, asked at each) is left to the token loop rather
// than searched again and again.
inline constexpr std::size_t DECLARATION_SEARCH_LIMIT = 512;
inline bool may_end_in_declaration_comma(const char* text, std::size_t line, std::size_t at) {
  at = code_end_before(text, line, at);
  if (at == line || text[at - 1] != ',') return false;
  if (at - line > DECLARATION_SEARCH_LIMIT) return true;
  for (std::size_t part = line; part < at; ++part)
    if (text[part] == ';' || text[part] == '{' || text[part] == '}') return true;
  const auto is_word_start = [&](std::size_t p) {
    return code_class(text, p) == CODE_IDENT && !(text[p] >= '0' && text[p] <= '9');
  };
  const auto may_hide = [&](std::size_t p) { return text[p] == '/' || text[p] == '\\'; };
  std::size_t p = skip_blanks(text, line);
  if (text[p] == '*' || may_hide(p)) return true;
  if (!is_word_start(p)) return false;
  while (code_class(text, p) == CODE_IDENT) ++p;
  while (code_class(text, p) == CODE_BLANK || text[p] == '*') ++p;
  return is_word_start(p) || may_hide(p);
}

// Whether the code before `at` ends in struct, union or enum: a tag may
// then follow in the next statement.
inline bool may_end_in_tag_word(const char* text, std::size_t line, std::size_t at) {
  at = code_end_before(text, line, at);
  std::size_t word = at;
  while (word > line && code_class(text, word - 1) == CODE_IDENT) --word;
  const std::string_view last(text + word, at - word);
  return last == "struct" || last == "union" || last == "enum";
}

// Whether the name lead may go on from the code before `at` into the next
// statement (name_lead.h). The plain passes leave such a statement to the
// token loop, which keeps that in mind.
inline bool may_leave_lead_going_on(const char* text, std::size_t line, std::size_t at) {
  return may_end_in_member_access(text, line, at) || may_end_in_declaration_comma(text, line, at) ||
         may_end_in_tag_word(text, line, at);
}

// Past the newline after an identifier, the look-ahead reads blank lines and
// then one token of a later line: harmless when that line is wholly read
// already and its first byte starts neither a literal, a comment nor a
// directive (whose include detection reads on).
inline bool later_line_is_harmless(const char* text, std::size_t at, std::size_t read_end) {
  at = skip_white_space(text, at, read_end);
  if (at == read_end || text[at] == '"' || text[at] == '\'' || text[at] == '/' || text[at] == '#') return false;
  return std::memchr(text + at, '\n', read_end - at) != nullptr;
}

// Scans code from `at` (not inside an identifier) up to the first quote,
// slash or newline and returns its position, or the start of the first
// identifier on the way that `may_have_rule(start, end)` lets through;
// `last_end` tells the end of the last identifier before that stop, and is
// SIZE_MAX when there is none. An identifier shorter than `shortest` bytes
// is never asked about: it passes by the chunk's masks alone.
template <class MayHaveRule>
std::size_t scan_code(const char* text, std::size_t at, std::size_t shortest, MayHaveRule&& may_have_rule,
                      std::size_t& last_end) {
  // The bytes after an identifier's first that must be identifier bytes too.
  const unsigned after_first = static_cast<unsigned>(shortest < 2 ? 0 : shortest > 8 ? 7 : shortest - 1);
  last_end = SIZE_MAX;
  std::uint64_t carry = 0;  // an identifier runs on into the chunk
  for (std::size_t base = at;; base += 64) {
    const CodeChunk chunk = classify_chunk(text, base);
    const std::uint64_t before_stop = chunk.stops == 0 ? ~std::uint64_t{0} : (chunk.stops & (0 - chunk.stops)) - 1;
    const std::uint64_t idents = chunk.idents & before_stop;
    std::uint64_t long_enough = idents & ~(chunk.idents << 1 | carry);
    // Bits past the chunk's end count as identifier bytes: the length of
    // an identifier near it is found below.
    for (unsigned i = 1; i <= after_first; ++i) long_enough &= chunk.idents >> i | ~std::uint64_t{0} << (64 - i);
    for (; long_enough != 0; long_enough &= long_enough - 1) {
      const auto offset = static_cast<unsigned>(std::countr_zero(long_enough));
      const std::size_t start = base + offset;
      // Its length from the mask, unless it runs on past the chunk.
      std::size_t end = start + static_cast<unsigned>(std::countr_zero(~(chunk.idents >> offset)));
      if (end == base + 64)
        while (code_class(text, end) == CODE_IDENT) ++end;
      if (may_have_rule(start, end)) return start;
    }
    if (idents != 0) last_end = base + 64 - static_cast<unsigned>(std::countl_zero(idents));
    if (chunk.stops != 0) return base + static_cast<unsigned>(std::countr_zero(chunk.stops));
    carry = chunk.idents >> 63;
  }
}
