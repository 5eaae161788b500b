// Tokenizer: literals, comments, identifiers, single bytes, and the head and
// file name of include directives.
#include "tokenizer.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "c_bytes.h"
#include "code_scan.h"
#include "messages.h"
#include "run_record.h"

namespace {

[[noreturn]] void fail_scan(const ScanContext& context, MessageId id) {
  report_fatal(id, tag::mtkg, context.run->options.insrcname, context.run->input_lines);
}

// The opening quote has been read; the same byte closes the literal. Bytes
// that neither close nor escape are passed in one sweep over the line.
int read_literal(ScanContext& context, int quote) {
  int c = next_char(context);
  if (c == -1) fail_scan(context, MessageId::KVR3002E);
  while (c != '\n' && c != quote) {
    if (c == '\\') {
      next_char(context);  // the escaped byte, a newline too
    } else {
      const char* text = context.buffer;
      std::size_t at = context.cur;
      while (at < context.input_end && text[at] != quote && text[at] != '\\' && text[at] != '\n') ++at;
      context.cur = at;
    }
    c = next_char(context);
    if (c == -1) fail_scan(context, MessageId::KVR3002E);
  }
  if (c == '\n') fail_scan(context, MessageId::KVR3003E);
  return TOKEN_LITERAL;
}

// "/*" has been read. In the main context the end is looked for in all the
// bytes read, and the lines up to it are handed out at once, as reading
// them one by one would; between asterisks the text is skipped a line at a
// time otherwise.
int read_block_comment(ScanContext& context) {
  const bool window = (context.flags & SCAN_SUB_CONTEXT) != 0;
  const std::size_t limit = window ? context.input_end : context.read_end;
  if (const std::size_t end = find_comment_end(context.buffer, context.cur, limit)) {
    if (!window) hand_out_lines_through(context, end - 1);
    context.cur = end;
    return TOKEN_COMMENT;
  }
  int c = next_char(context);
  while (c != -1) {
    if (c == '*') {
      const int after = next_char(context);
      if (after == '/') return TOKEN_COMMENT;
      unread_char(after, context);  // examined again: it may be an asterisk itself
    } else {
      const char* from = context.buffer + context.cur;
      const void* star = std::memchr(from, '*', context.input_end - context.cur);
      context.cur = star == nullptr ? context.input_end
                                    : static_cast<std::size_t>(static_cast<const char*>(star) - context.buffer);
    }
    c = next_char(context);
  }
  fail_scan(context, MessageId::KVR3004E);
}

// After "//": up to, not including, the newline that ends the comment. As C
// reads it, a backslash before the newline splices the next line into the
// comment; otherwise a "/*" or a quote there would be taken for code and
// could hide the directives after it.
int read_line_comment(ScanContext& context) {
  for (;;) {
    // The whole line is in the buffer: its newline, if any, is too.
    const char* from = context.buffer + context.cur;
    const void* newline = std::memchr(from, '\n', context.input_end - context.cur);
    if (newline == nullptr) {
      context.cur = context.input_end;
      return TOKEN_COMMENT;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(newline) - context.buffer);
    if (!is_spliced_at(context.buffer, context.token_start + 2, at)) {  // after the "//"
      context.cur = at;
      return TOKEN_COMMENT;
    }
    context.cur = at + 1;
    if (context.cur == context.input_end &&
        ((context.flags & SCAN_SUB_CONTEXT) != 0 || refill_input(context) == 0))
      return TOKEN_COMMENT;
  }
}

// A slash has been read.
int read_comment_or_slash(ScanContext& context) {
  int c = next_char(context);
  if (c == '/') return read_line_comment(context);
  if (c == '*') return read_block_comment(context);
  unread_char(c, context);
  return '/';
}

// Runs within the buffer: an identifier never holds a newline, so it ends
// before the end of its line, or at the end of the input or window.
int read_identifier(ScanContext& context) {
  const char* text = context.buffer;
  std::size_t at = context.cur;
  while (at < context.input_end && code_class(text, at) == CODE_IDENT) ++at;
  context.cur = at;
  return TOKEN_IDENT;
}

// Reads blanks and comments; returns the first other token (newline included).
int skip_blanks_and_comments(ScanContext& context) {
  int token;
  do token = read_token(context);
  while (token == TOKEN_COMMENT || is_blank_byte(token));
  return token;
}

// Blanks and comments up to an include's file name. A quote there opens a
// name, not a literal: "\" names a file and must not fail as an open string.
void skip_to_include_name(ScanContext& context) {
  int token;
  do {
    context.token_start = context.cur;
    const int c = next_char(context);
    token = c == '/' ? read_comment_or_slash(context) : c;
  } while (token == TOKEN_COMMENT || is_blank_byte(token));
}

bool is_include_word(const ScanContext& context) {
  return context.cur - context.token_start == 7 && std::memcmp(context.buffer + context.token_start, "include", 7) == 0;
}

// Tries to read a file name right after an include head: a closing byte on the
// same line makes it a name; anything else is read again as plain tokens.
bool read_include_name(ScanContext& context, int& token) {
  context.saved = context.cur;
  const int open = next_char(context);
  if (open == '<' || open == '"') {
    const int close = open == '<' ? '>' : '"';
    int c;
    do c = next_char(context);
    while (c != close && c != '\n' && c != -1);
    if (c == close) {
      context.token_start = context.saved;
      token = open == '<' ? TOKEN_ANGLE_NAME : TOKEN_QUOTE_NAME;
      return true;
    }
  }
  context.cur = context.saved;
  return false;
}

// At a line start: `#`, the word "include" and what follows, with blanks and
// comments anywhere between, make the include head from the line start up to
// the file name. Otherwise everything looked at is read again.
bool read_include_head(ScanContext& context) {
  context.saved = context.cur;
  if (skip_blanks_and_comments(context) == '#' && skip_blanks_and_comments(context) == TOKEN_IDENT &&
      is_include_word(context)) {
    skip_to_include_name(context);
    context.cur = context.token_start;
    context.token_start = context.saved;
    context.detection.include_pending = true;
    context.detection.at_line_start = false;
    return true;
  }
  context.cur = context.saved;
  return false;
}

}  // namespace

void pass_blank_lines(ScanContext& context) {
  if ((context.flags & SCAN_SUB_CONTEXT) != 0 || context.detection.include_pending ||
      !context.detection.at_line_start || context.run->token_loop_only)
    return;
  // Up to the first byte of the first line that is not blank, or the last
  // one read.
  const char* text = context.buffer;
  std::size_t after = skip_white_space(text, context.cur, context.read_end);
  while (after > context.cur && text[after - 1] != '\n') --after;
  if (after == context.cur) return;
  hand_out_lines_through(context, after - 1);
  context.cur = after;
}

int read_token(ScanContext& context) {
  context.token_start = context.cur;
  const int c = next_char(context);
  switch (c) {
    case '"':
    case '\'':
      return read_literal(context, c);
    case '/':
      return read_comment_or_slash(context);
    default:
      if (is_identifier_byte(c)) return read_identifier(context);
      return c;
  }
}

int next_token(ScanContext& context) {
  if (context.detection.include_pending) {
    context.detection.include_pending = false;
    int name;
    if (read_include_name(context, name)) return name;
  }
  if (context.detection.at_line_start && read_include_head(context)) return TOKEN_LITERAL;
  const int token = read_token(context);
  // After a spliced newline the line goes on: it starts no include directive.
  context.detection.at_line_start = token == '\n' && !is_spliced_at(context.buffer, 0, context.token_start);
  return token;
}
