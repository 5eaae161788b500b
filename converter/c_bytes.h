// The bytes of C as every path through the converter reads them: one table
// of byte classes, one test for a backslash that splices a newline away,
// the newline count of a stretch, and the words of conditional directives.
// The bottom of the converter: it includes nothing of the rest.
#pragma once

#include <cstddef>
#include <initializer_list>

enum CodeClass : unsigned char { CODE_PLAIN, CODE_BLANK, CODE_IDENT, CODE_STOP };

// Indexed by byte + 1, so that -1 (the end, as the tokenizer reads it) has
// a slot of its own and needs no test. Never the runtime's locale: the
// output must not depend on the system's code page.
struct CodeClasses {
  CodeClass of[257];
};

// Identifier bytes as in the C locale; blanks are the white space other
// than newline; literals, comments and newlines stop a scan.
constexpr CodeClasses make_code_classes() {
  CodeClasses table{};
  for (int c = 'a'; c <= 'z'; ++c) table.of[c + 1] = CODE_IDENT;
  for (int c = 'A'; c <= 'Z'; ++c) table.of[c + 1] = CODE_IDENT;
  for (int c = '0'; c <= '9'; ++c) table.of[c + 1] = CODE_IDENT;
  table.of['_' + 1] = CODE_IDENT;
  for (int c : {' ', '\t', '\v', '\f', '\r'}) table.of[c + 1] = CODE_BLANK;
  for (int c : {'"', '\'', '/', '\n'}) table.of[c + 1] = CODE_STOP;
  return table;
}

inline constexpr CodeClasses CODE_CLASSES = make_code_classes();

inline CodeClass code_class(const char* text, std::size_t at) {
  return CODE_CLASSES.of[static_cast<unsigned char>(text[at]) + 1];
}

// For a byte read as 0..255, or -1 at the end (which is neither).
inline bool is_identifier_byte(int c) { return CODE_CLASSES.of[c + 1] == CODE_IDENT; }
// White space other than newline: space, \t, \v, \f, \r.
inline bool is_blank_byte(int c) { return CODE_CLASSES.of[c + 1] == CODE_BLANK; }

// A splice: a backslash and a newline, at once or after a carriage return.
// The bytes the splice that starts at `at` takes (2 or 3), or 0 when none
// starts there; no byte from `end` on is read.
inline std::size_t splice_length(const char* text, std::size_t at, std::size_t end) {
  if (at >= end || text[at] != '\\') return 0;
  if (at + 1 < end && text[at + 1] == '\n') return 2;
  return at + 2 < end && text[at + 1] == '\r' && text[at + 2] == '\n' ? 3 : 0;
}

// Whether the newline at `newline` is spliced away: a splice ends there that
// starts no further back than `line`. The same test as splice_length's, read
// from the newline back (a test holds the two equal), in the few compares
// that every line's end costs.
inline bool is_spliced_at(const char* text, std::size_t line, std::size_t newline) {
  const std::size_t before = newline - line;
  if (before >= 1 && text[newline - 1] == '\\') return true;
  return before >= 2 && text[newline - 1] == '\r' && text[newline - 2] == '\\';
}

std::size_t count_newlines(const char* from, const char* to);

// Whether a directive word opens, continues or closes a conditional group
// (if, ifdef, ifndef, elif, else, endif, elifdef, elifndef).
bool is_conditional_word(const char* word, std::size_t size);
