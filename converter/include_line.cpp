// The include directive alone on its line, recognised from its bytes.
#include "include_line.h"

#include <cstdint>
#include <cstring>

#include "code_scan.h"
#include "converter_run.h"
#include "input_ahead.h"
#include "kvrpmanl.h"
#include "tokenizer.h"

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
  return include_name_rule(registry, text + name, found.close - name);
}

bool include_line_follows(ScanContext& context) {
  context.include_newline = 0;
  if (g_include_detection.include_pending || !g_include_detection.at_line_start || context.buffer == nullptr)
    return false;
  // Most statements start with no "#": none of them is asked about.
  const char* text = context.buffer;
  if (text[context.cur] != '#' && text[skip_blanks(text, context.cur)] != '#') return false;
  IncludeLine found{};
  context.include_rule_known =
      g_input_ahead.judged_include(context.cur, found, context.include_rule, context.include_run);
  if (!context.include_rule_known && !read_include_line(context.buffer, context.cur, context.read_end, found))
    return false;
  // Kept for take_include_line, which comes next and need not read it again.
  context.include_at = context.cur;
  context.include_open = found.open;
  context.include_close = found.close;
  context.include_newline = found.newline;
  return true;
}

bool take_include_line(ScanContext& context, IncludeLine& found, const ConversionRule*& rule) {
  const bool known = context.include_newline != 0 && context.include_at == context.cur;
  found = IncludeLine{context.include_open, context.include_close, context.include_newline};
  context.include_newline = 0;
  if (g_include_detection.include_pending || !g_include_detection.at_line_start || g_run.token_loop_only ||
      context.names.member_next)
    return false;
  if (known) {
    // The line is wholly read (before read_end): handed out as refill_input
    // would hand it out, without looking for its newline again.
    if (context.cur == context.input_end) {
      context.input_end = found.newline + 1;
      ++g_run.input_lines;
    }
  } else {
    // The token loop's first byte would hand out the line now anyway.
    if (context.cur == context.input_end && refill_input(context) == 0) return false;
    if (!read_include_line(context.buffer, context.cur, context.input_end, found)) return false;
  }
  if (found.newline >= context.input_end) return false;
  rule = known && context.include_rule_known ? context.include_rule
                                             : include_rule(*g_run.registry, context.buffer, found);
  return true;
}
