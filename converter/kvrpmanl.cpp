// Call and include recognition and argument capture.
#include "kvrpmanl.h"

#include <algorithm>
#include <cstring>

#include "c_bytes.h"
#include "header_needs.h"
#include "header_places.h"
#include "kvrpmrpl.h"
#include "memory.h"
#include "messages.h"
#include "name_lead.h"
#include "own_names.h"
#include "rule_registry.h"
#include "run_output.h"
#include "run_record.h"
#include "statement_text.h"
#include "tokenizer.h"

namespace {

bool has_kind(const ConversionRule& rule, std::uint32_t bits) { return (rule.kind & bits) != 0; }

// Reads blanks, newlines and comments; returns the first other token.
int skip_white_space(ScanContext& context) {
  for (;;) {
    const int token = next_token(context);
    if (token == '\n')
      pass_blank_lines(context);
    else if (token != TOKEN_COMMENT && !is_blank_byte(token))
      return token;
  }
}

// Whether the identifier just read is called; reads nothing for good: the
// tokens looked at are read again by the scan.
bool is_followed_by_call(ScanContext& context) {
  const bool called = skip_white_space(context) == '(';
  context.cur = context.item_end;
  return called;
}

[[noreturn]] void fail_at_input_line(const ScanContext& context, MessageId id, const char* module) {
  report_fatal(id, module, context.run->options.insrcname, context.run->input_lines);
}

void append_replacement(ScanContext& context, const CallCapture& capture) {
  if (capture.replacement != nullptr)
    append_converted(context, capture.replacement, capture.replacement + capture.replacement_length);
  else
    append_converted(context, context.copy_mark, context.cur);
}

void build_special_call(CallCapture& capture, const ConversionRule& rule) {
  if (std::strcmp(rule.name, FREE_NAME) == 0)
    build_free_call(capture);
  else if (std::strcmp(rule.name, SLEEP_NAME) == 0)
    build_sleep_call(capture);
  else
    report_logical_error(tag::manl);
}

// Follows the tokens of an argument list for a line that is a conditional
// directive: "#" first on its logical line (after blanks and comments), then
// one of the conditional words. A backslash and the newline it splices away
// join lines as the preprocessor joins them; a backslash elsewhere is passed
// like a blank.
class ConditionalLineWatch {
 public:
  void observe(int token, const ScanContext& context) {
    if (token == '\n') {
      if (!is_spliced_at(context.buffer, 0, context.token_start)) state_ = State::LINE_START;
    } else if (token != TOKEN_COMMENT && token != '\\' && !is_blank_byte(token)) {
      // Blanks and comments leave the position on the line as it was.
      if (state_ == State::LINE_START && token == '#') {
        state_ = State::AFTER_HASH;
        return;
      }
      found_ = found_ || (state_ == State::AFTER_HASH && token == TOKEN_IDENT &&
                          is_conditional_word(context.buffer + context.token_start, context.cur - context.token_start));
      state_ = State::OTHER;
    }
  }
  bool found() const { return found_; }

 private:
  enum class State { LINE_START, AFTER_HASH, OTHER };
  State state_ = State::OTHER;
  bool found_ = false;
};

// The name stays as written and its statement is marked for hand work; the
// scan goes on right after the name. So for a call whose argument list a
// conditional directive splits, which cannot be rewritten: the block would
// hold one part of the conditional group and unbalance both builds; its
// lines stay statements of their own. So too for a name that its statement
// declares or defines: no call is there to rewrite.
void mark_for_hand_work(ScanContext& context) {
  context.cur = context.item_end;
  append_converted(context, context.copy_mark, context.item_end);
  context.copy_mark = context.item_end;
  context.flags |= SCAN_SHOULD_MODIFY | SCAN_CONVERTED;
  log_conversion(*context.run, context.buffer + context.item_start, context.buffer + context.item_end,
                 SHOULD_BE_MODIFIED);
}

// Reads one argument up to the "," or ")" that ends it (or the end);
// parentheses inside it are skipped whole.
int read_argument(ScanContext& context) {
  for (;;) {
    const int token = next_token(context);
    if (token == ',' || token == ')' || token == TOKEN_END) return token;
    if (token == '(') static_cast<void>(skip_parenthesised(context));
  }
}

// The input line that holds the byte at `position`: the lines handed out so
// far, less those after it.
std::int64_t input_line_at(const ScanContext& context, std::size_t position) {
  const ScanContext& main = context.main_context != nullptr ? *context.main_context : context;
  const auto later = static_cast<std::int64_t>(
      count_newlines(context.buffer + position, context.buffer + std::max(position, main.input_end)));
  return context.run->input_lines - later + 1;
}

// A name the program defines is its own: no rule applies to it, and the log
// notes where it was left so that a user can check the choice.
bool is_own_name(const ScanContext& context, const char* name, std::size_t length) {
  const ConverterRun& run = *context.run;
  if (run.own_names == nullptr) return false;
  const std::string* place = run.own_names->place_of(std::string_view(name, length));
  if (place == nullptr) return false;
  write_log(*context.run, message_format(MessageId::KVR3051I), tag::manl, run.options.insrcname,
            input_line_at(context, context.item_start), std::string(name, length).c_str(), place->c_str());
  return true;
}

}  // namespace

void convert_include(ScanContext& context) {
  const std::size_t name = context.token_start + 1;
  convert_include_by(context, run_rule_lookup(*context.run, include_rule_kinds(context.buffer[name - 1]),
                                              context.buffer + name, context.cur - 1 - name));
}

void convert_include_by(ScanContext& context, const ConversionRule* rule) {
  context.item_start = context.token_start + 1;
  context.item_end = context.cur - 1;
  place_headers_at_include(context, rule);
  if (rule == nullptr) return;
  count_held_lines(context);
  append_converted(context, context.copy_mark, context.item_start);
  context.copy_mark = context.item_start;
  std::uint32_t logged_kind = rule->kind;
  switch (include_action(*context.run, *rule, context.buffer + context.item_start,
                         context.item_end - context.item_start)) {
    case IncludeAction::mark:
      context.flags |= SCAN_SHOULD_MODIFY;
      append_converted(context, context.copy_mark, context.item_end);
      break;
    case IncludeAction::replace: {
      const char* path = include_replacement(*rule);
      append_converted(context, path, path + std::strlen(path));
      break;
    }
    case IncludeAction::remove:
      context.flags |= SCAN_DELETE_BLOCK;
      break;
    case IncludeAction::remove_and_mark:
      context.flags |= SCAN_LEAVE_OUT_MARKED | SCAN_SHOULD_MODIFY;
      logged_kind = SHOULD_BE_MODIFIED;
      break;
    case IncludeAction::keep:
      report_logical_error(tag::manl);
  }
  context.copy_mark = context.item_end;
  context.flags |= SCAN_CONVERTED;
  log_conversion(*context.run, context.buffer + context.item_start, context.buffer + context.item_end, logged_kind);
}

namespace {

void recognise_identifier(ScanContext& context, ArgumentScan scan) {
  const bool called = is_followed_by_call(context);
  // The look-ahead above stays: it may read on and stop the run.
  if (context.names.member_next) return;
  const char* name = context.buffer + context.item_start;
  const std::size_t length = context.item_end - context.item_start;
  ConverterRun& run = *context.run;
  if (!identifier_may_have_rule(*run.registry, name, length)) return;
  // After struct, union or enum a tag rule comes first; a name rule still
  // applies there (the standard tables rename the tag of struct stat).
  const ConversionRule* rule =
      context.names.tag_next ? run_rule_lookup(run, TAG_RULE_KINDS, name, length) : nullptr;
  if (rule == nullptr) rule = run_rule_lookup(run, called ? CALL_RULE_KINDS : NAME_RULE_KINDS, name, length);
  if (rule == nullptr || mark_compiles_out(run, *rule, name, length) || is_own_name(context, name, length)) return;
  note_rule_met(run);
  count_held_lines(context);
  if (called && is_declared_name(context)) {
    mark_for_hand_work(context);
    return;
  }
  const bool captures = has_kind(*rule, FUNC_ARG_CONVERT);
  if (captures) {
    // Each level scans its arguments again, so depth also bounds the work.
    if (run.capture_depth >= MAX_CAPTURE_DEPTH) fail_at_input_line(context, MessageId::KVR3006E, tag::manl);
    if (load_argument_list(context)) {
      mark_for_hand_work(context);
      return;
    }
    ++run.capture_depth;
  }
  append_converted(context, context.copy_mark, context.item_start);
  context.copy_mark = context.item_start;
  CallCapture capture{};
  capture.run = &run;
  convert_call(context, *rule, capture, scan);
  release_capture(capture);
  if (captures) --run.capture_depth;
  log_conversion(run, context.buffer + context.item_start, context.buffer + context.item_end, rule->kind);
  check_rule_needs(context, *rule);
}

}  // namespace

void convert_identifier(ScanContext& context, ArgumentScan scan) {
  context.item_start = context.token_start;
  context.item_end = context.cur;
  recognise_identifier(context, scan);
  if (context.cur != context.item_end)
    note_call_taken(context);
  else
    note_identifier(context, context.item_start, context.item_end);
}

bool load_argument_list(ScanContext& context) {
  skip_white_space(context);
  rewind_to_token(context);
  // An offset: reading the list may move the buffer.
  const std::size_t open_paren = context.cur;
  next_token(context);
  const bool split = skip_parenthesised(context);
  context.cur = open_paren;
  return split;
}

void convert_call(ScanContext& context, const ConversionRule& rule, CallCapture& capture, ArgumentScan scan) {
  if (has_kind(rule, SHOULD_BE_MODIFIED | SHOULD_BE_MODIFIED_VAR | SHOULD_BE_MODIFIED_TAG)) context.flags |= SCAN_SHOULD_MODIFY;
  ScanContext* chain = nullptr;
  if (has_kind(rule, FUNC_ARG_CONVERT)) {
    const std::size_t open_paren = context.cur;
    next_token(context);
    chain = capture_arguments(context, scan);
    collect_arguments(capture, chain);
    next_token(context);
    capture.open_paren = context.buffer + open_paren;
    capture.call_end = context.buffer + context.cur;
  }
  capture.name_end = context.buffer + context.item_end;
  if (has_kind(rule, SPECIAL))
    build_special_call(capture, rule);
  else
    build_replacement(capture, rule);
  free_sub_contexts(chain);
  append_replacement(context, capture);
  context.copy_mark = context.cur;
  context.flags |= SCAN_CONVERTED;
}

ScanContext* capture_arguments(ScanContext& context, ArgumentScan scan) {
  const int first = next_token(context);
  rewind_to_token(context);
  if (first == ')') return nullptr;
  ScanContext* last = nullptr;
  for (;;) {
    const std::size_t start = context.cur;
    const int end = read_argument(context);
    ScanContext* argument = new_sub_context(context, start, context.token_start);
    argument->link = last;
    last = argument;
    scan(*argument);
    context.detection = argument->detection;
    if ((argument->flags & SCAN_SHOULD_MODIFY) != 0) context.flags |= SCAN_SHOULD_MODIFY;
    if (end != ',') break;
  }
  rewind_to_token(context);
  return last;
}

void collect_arguments(CallCapture& capture, ScanContext* chain) {
  for (ScanContext* argument = chain; argument != nullptr; argument = argument->link) {
    auto* span = static_cast<ArgumentSpan*>(alloc_zeroed(sizeof(ArgumentSpan)));
    if ((argument->flags & SCAN_CONVERTED) != 0) {
      span->begin = argument->conv_start;
      span->end = argument->conv_start + argument->conv_end;
    } else {
      span->begin = argument->buffer + argument->input_start;
      span->end = argument->buffer + argument->cur;
    }
    span->next = capture.arguments;
    capture.arguments = span;
  }
}

void release_capture(CallCapture& capture) {
  free_block(capture.owned);
  for (ArgumentSpan* span = capture.arguments; span != nullptr;) {
    ArgumentSpan* next = span->next;
    free_block(span);
    span = next;
  }
}

bool skip_parenthesised(ScanContext& context) {
  // A depth count, not recursion: any depth of nesting is safe.
  std::size_t depth = 1;
  ConditionalLineWatch watch;
  while (depth != 0) {
    const int token = next_token(context);
    watch.observe(token, context);
    if (token == '(')
      ++depth;
    else if (token == ')')
      --depth;
    else if (token == TOKEN_END)
      fail_at_input_line(context, MessageId::KVR3001E, tag::mpar);
  }
  return watch.found();
}
