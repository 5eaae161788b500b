#include "include_line_bytes.h"

#include <cstdint>
#include <cstring>

#include "code_scan.h"
#include "rule_registry.h"

namespace {

constexpr std::size_t NO_POSITION = SIZE_MAX;

// Past the blanks from `at`; NO_POSITION when a comment or a splice may
// follow, which the token loop must read.
std::size_t skip_plain_blanks(const char* text, std::size_t at) {
  // Byte by byte: the blanks of an include line are few.
  while (code_class(text, at) == CODE_BLANK) ++at;
  return text[at] == '/' || text[at] == '\\' ? NO_POSITION : at;
}

// The closing delimiter of a header name that opens at `open`, on the same
// line; NO_POSITION when the line ends first.
std::size_t name_close(const char* text, std::size_t open) {
  const char close = text[open] == '<' ? '>' : '"';
  for (std::size_t at = open + 1;; ++at) {
    at = find_literal_stop(text, at, close);  // a backslash is part of the name
    if (text[at] == close) return at;
    if (text[at] == '\n') return NO_POSITION;
  }
}

// Past "#include" when the line starts with it, blanks or none around the
// "#"; NO_POSITION when it does not.
std::size_t past_include_word(const char* text, std::size_t line) {
  // Most include lines start with the word itself: one compare of eight
  // bytes (the buffer has them: newlines follow the bytes read).
  std::uint64_t head;
  std::memcpy(&head, text + line, sizeof head);
  std::uint64_t word;
  std::memcpy(&word, "#include", sizeof word);
  std::size_t at = line + sizeof word;
  if (head != word) {
    at = skip_plain_blanks(text, line);
    if (at == NO_POSITION || text[at] != '#') return NO_POSITION;
    at = skip_plain_blanks(text, at + 1);
    if (at == NO_POSITION || std::memcmp(text + at, "include", 7) != 0) return NO_POSITION;
    at += 7;
  }
  return code_class(text, at) == CODE_IDENT ? NO_POSITION : at;
}

}  // namespace

bool read_include_line(const char* text, std::size_t line, std::size_t line_end, IncludeLine& found) {
  const std::size_t at = past_include_word(text, line);
  if (at == NO_POSITION) return false;
  found.open = skip_plain_blanks(text, at);
  if (found.open == NO_POSITION || (text[found.open] != '<' && text[found.open] != '"')) return false;
  found.close = name_close(text, found.open);
  if (found.close == NO_POSITION) return false;
  found.newline = skip_plain_blanks(text, found.close + 1);
  return found.newline != NO_POSITION && text[found.newline] == '\n' && found.newline < line_end;
}

const ConversionRule* include_rule(const RuleRegistry& registry, const char* text, const IncludeLine& found) {
  const std::size_t name = found.open + 1;
  return include_name_rule(registry, text[found.open], text + name, found.close - name);
}
