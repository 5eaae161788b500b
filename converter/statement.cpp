// Statement scanner, conversion buffer and conditional block writer.
#include "statement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "converter_run.h"
#include "kvrpmanl.h"
#include "memory.h"
#include "tokenizer.h"

namespace {

constexpr std::size_t FIRST_CONVERTED_SIZE = 256;
constexpr char SHOULD_MODIFY_LINE[] = "/* @@@ PORTUN: Should be modified. @@@ */\n";

bool is_splicing_line_comment(const ScanContext& context) {
  const char* text = context.buffer + context.token_start;
  const std::size_t size = context.cur - context.token_start;
  if (size < 2 || text[1] != '/') return false;
  return text[size - 1] == '\\' || (size >= 4 && text[size - 2] == '\\' && text[size - 1] == '\r');
}

// What the main context's scan has seen of the current statement, so that
// two kinds of statement stay whole and unconverted where a block would break
// the program:
// - a line continued by a backslash (or by a line comment ending in one) does
//   not end at its newline, or #ifndef/#else/#endif would land inside a macro;
// - a conditional directive is never converted: a block around it would
//   duplicate it and unbalance the conditionals.
class StatementShape {
 public:
  // Whether this newline token is spliced onto the next line.
  bool continues_line() const { return tail_ != Tail::PLAIN; }

  void observe(int token, const ScanContext& context) {
    observe_lead(token, context);
    observe_tail(token, context);
  }

  bool is_conditional_directive() const { return lead_ == Lead::CONDITIONAL; }

  // A recogniser consumed tokens the scan never saw: nothing before them counts.
  void forget_tail() { tail_ = Tail::PLAIN; }

 private:
  enum class Lead { OPENING, AFTER_HASH, CONDITIONAL, OTHER };
  enum class Tail { PLAIN, BACKSLASH, BACKSLASH_CR, SPLICING_COMMENT };

  void observe_lead(int token, const ScanContext& context) {
    if (lead_ == Lead::CONDITIONAL || lead_ == Lead::OTHER) return;
    // A backslash and the newline it splices away join lines without
    // moving the "#" off the start of the logical line.
    if (token == TOKEN_COMMENT || is_blank_token(token) || token == '\\' || token == '\n') return;
    if (lead_ == Lead::OPENING && token == '#') {
      lead_ = Lead::AFTER_HASH;
      return;
    }
    const bool conditional = lead_ == Lead::AFTER_HASH && token == TOKEN_IDENT &&
                             is_conditional_word(context.buffer + context.token_start,
                                                 context.cur - context.token_start);
    lead_ = conditional ? Lead::CONDITIONAL : Lead::OTHER;
  }

  void observe_tail(int token, const ScanContext& context) {
    if (token == '\\')
      tail_ = Tail::BACKSLASH;
    else if (token == '\r' && tail_ == Tail::BACKSLASH)
      tail_ = Tail::BACKSLASH_CR;
    else if (token == TOKEN_COMMENT && is_splicing_line_comment(context))
      tail_ = Tail::SPLICING_COMMENT;
    else
      tail_ = Tail::PLAIN;
  }

  Lead lead_ = Lead::OPENING;
  Tail tail_ = Tail::PLAIN;
};

// Passes identifiers and include names of the statement to the recognisers.
void scan_main_statement(ScanContext& context) {
  StatementShape shape;
  for (;;) {
    const int token = next_token(context);
    if (token == TOKEN_END) return;
    if (token == '\n' && !shape.continues_line()) return;
    shape.observe(token, context);
    if (shape.is_conditional_directive()) continue;
    if (token == TOKEN_IDENT) {
      convert_identifier(context);
      shape.forget_tail();
    } else if (token == TOKEN_ANGLE_NAME || token == TOKEN_QUOTE_NAME) {
      convert_include(context);
      shape.forget_tail();
    }
  }
}

void scan_window(ScanContext& context) {
  for (;;) {
    const int token = next_token(context);
    if (token == TOKEN_END) return;
    if (token == TOKEN_IDENT)
      convert_identifier(context);
    else if (token == TOKEN_ANGLE_NAME || token == TOKEN_QUOTE_NAME)
      convert_include(context);
  }
}

void write_text(const char* text) { write_output(text, std::strlen(text)); }

// Whether a newline right after the first `size` bytes of `text` would be
// spliced away by a backslash before it (directly, or with a carriage return
// between), joining the next line to this one.
bool splices_next_newline(const char* text, std::size_t size) {
  return (size >= 1 && text[size - 1] == '\\') || (size >= 2 && text[size - 2] == '\\' && text[size - 1] == '\r');
}

// Writes text that must be followed by a directive; returns its line count.
// A text without a line end of its own (no final newline, or a continued
// last line, as at the end of a file that ends in a backslash) gets the
// newlines it needs, so that the directive starts a line of its own.
std::size_t write_lines(const char* text, std::size_t size) {
  write_output(text, size);
  std::size_t lines = count_newlines(text, text + size);
  if (size == 0) return lines;
  const bool ends_line = text[size - 1] == '\n' && !splices_next_newline(text, size - 1);
  if (ends_line) return lines;
  const std::size_t added = text[size - 1] != '\n' && splices_next_newline(text, size) ? 2 : 1;
  write_output("\n\n", added);
  return lines + added;
}

void add_output_lines(std::size_t lines, bool converted) {
  g_run.output_lines += static_cast<std::int32_t>(lines);
  if (converted) g_run.converted_lines += static_cast<std::int32_t>(lines);
}

}  // namespace

bool is_conditional_word(const char* word, std::size_t size) {
  static constexpr const char* WORDS[] = {"if", "ifdef", "ifndef", "elif", "else", "endif", "elifdef", "elifndef"};
  for (const char* candidate : WORDS)
    if (std::strlen(candidate) == size && std::memcmp(candidate, word, size) == 0) return true;
  return false;
}

std::size_t scan_statement(ScanContext& context) {
  if ((context.flags & SCAN_SUB_CONTEXT) != 0)
    scan_window(context);
  else
    scan_main_statement(context);
  if ((context.flags & (SCAN_CONVERTED | SCAN_SHOULD_MODIFY | SCAN_SUB_CONTEXT)) != 0)
    append_converted(context, context.copy_mark, context.cur);
  return context.cur - context.input_start;
}

void append_converted(ScanContext& context, std::size_t from, std::size_t to) {
  append_converted(context, context.buffer + from, context.buffer + to);
}

void append_converted(ScanContext& context, const char* from, const char* to) {
  const auto size = static_cast<std::size_t>(to - from);
  if (size == 0) return;
  while (context.conv_limit - context.conv_end < size) grow_converted(context);
  std::memcpy(context.conv_start + context.conv_end, from, size);
  context.conv_end += size;
}

void grow_converted(ScanContext& context) {
  if (context.conv_start == nullptr) {
    context.conv_start = static_cast<char*>(alloc_zeroed(FIRST_CONVERTED_SIZE));
    context.conv_limit = FIRST_CONVERTED_SIZE;
    return;
  }
  context.conv_limit *= 2;
  context.conv_start = static_cast<char*>(realloc_or_die(context.conv_start, context.conv_limit));
}

void flush_statement(ScanContext& context) {
  if (context.cur == context.input_start) return;
  const char* text = context.buffer + context.input_start;
  const std::size_t size = context.cur - context.input_start;
  if ((context.flags & SCAN_CONVERTED) == 0)
    write_conditional_block(text, size, nullptr, 0, false, false);
  else
    write_conditional_block(text, size, context.conv_start == nullptr ? "" : context.conv_start, context.conv_end,
                            (context.flags & SCAN_SHOULD_MODIFY) != 0, (context.flags & SCAN_DELETE_BLOCK) != 0);
  context.flags &= ~(SCAN_CONVERTED | SCAN_SHOULD_MODIFY | SCAN_DELETE_BLOCK);
  // Bytes a look-ahead already read stay where they are until they are fewer
  // than the bytes before them: moving them after every statement would cost
  // their length each time.
  std::size_t next = context.cur;
  const std::size_t unread = context.input_end - next;
  if (next > unread) {
    std::memmove(context.buffer, context.buffer + next, unread);
    context.input_end = unread;
    next = 0;
  }
  context.input_start = next;
  context.copy_mark = next;
  context.item_start = next;
  context.item_end = next;
  context.saved = next;
  context.token_start = next;
  context.cur = next;
  context.conv_end = 0;
}

void write_conditional_block(const char* text, std::size_t text_size, const char* converted,
                             std::size_t converted_size, bool should_modify, bool delete_block) {
  if (converted == nullptr) {
    write_output(text, text_size);
    add_output_lines(count_newlines(text, text + text_size), false);
    return;
  }
  std::size_t lines = 2;  // #ifndef, #endif
  if (g_run.comment_text != nullptr) lines += write_lines(g_run.comment_text, g_run.comment_length);
  write_text("#ifndef ");
  write_text(g_run.options.defname);
  write_text("\n");
  lines += write_lines(text, text_size);
  if (!delete_block) {
    write_text("#else\n");
    lines += 1 + write_lines(converted, converted_size);
    if (should_modify) {
      write_text(SHOULD_MODIFY_LINE);
      ++lines;
    }
  }
  write_text("#endif\n");
  add_output_lines(lines, true);
}

std::size_t count_newlines(const char* from, const char* to) {
  return static_cast<std::size_t>(std::count(from, to, '\n'));
}
