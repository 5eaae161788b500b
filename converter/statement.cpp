// Statement scanner, conversion buffer and conditional block writer.
#include "statement.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "block_text.h"
#include "c_bytes.h"
#include "code_scan.h"
#include "include_line.h"
#include "include_run.h"
#include "read_ahead_judges.h"
#include "kvrpmanl.h"
#include "kvrpmrpl.h"
#include "memory.h"
#include "messages.h"
#include "name_lead.h"
#include "fast_plain_statement.h"
#include "fast_simple_lines.h"
#include "header_needs.h"
#include "header_places.h"
#include "statement_text.h"
#include "run_output.h"
#include "tokenizer.h"
#include "vector_bytes.h"

namespace {

constexpr std::size_t HELD_OUTPUT_LIMIT = 256 * 1024;

// Whether the newline token just read is spliced onto the next line, so that
// #ifndef/#else/#endif never land inside a macro: the statement's last token
// before it is a backslash, a backslash and a carriage return, or a line
// comment ending in either. Only one token that ends right there can end in
// those bytes otherwise: an include head, which swallows the comments after
// the word; `literal_end` (where the last literal or include head ended)
// tells it. Recognisers consume identifiers, include names and argument
// lists, so none of them ends there.
bool continues_line(const ScanContext& context, std::size_t literal_end) {
  const std::size_t newline = context.token_start;
  return literal_end != newline && is_spliced_at(context.buffer, context.input_start, newline);
}

// The start of a main-context statement, watched so that a conditional
// directive is never converted: a block around it would duplicate it and
// unbalance the conditionals.
class StatementLead {
 public:
  void observe(int token, const ScanContext& context) {
    if (lead_ == Lead::CONDITIONAL || lead_ == Lead::OTHER) return;
    // A backslash and the newline it splices away join lines without
    // moving the "#" off the start of the logical line.
    if (token == TOKEN_COMMENT || is_blank_byte(token) || token == '\\' || token == '\n') return;
    if (lead_ == Lead::OPENING && token == '#') {
      lead_ = Lead::AFTER_HASH;
      return;
    }
    const char* word = context.buffer + context.token_start;
    const std::size_t size = context.cur - context.token_start;
    const bool conditional = lead_ == Lead::AFTER_HASH && token == TOKEN_IDENT && is_conditional_word(word, size);
    lead_ = conditional ? Lead::CONDITIONAL : Lead::OTHER;
    if (conditional) {
      const std::string_view directive(word, size);
      depth_change_ = directive.starts_with("if") ? 1 : directive == "endif" ? -1 : 0;
    }
  }

  // What the directive does to the nesting of conditionals: #if... opens
  // one, #endif closes one.
  int depth_change() const { return depth_change_; }

  // The first significant token was passed by judge_line_start: not a '#'.
  void settle_other() { lead_ = Lead::OTHER; }

  bool is_conditional_directive() const { return lead_ == Lead::CONDITIONAL; }
  bool is_settled() const { return lead_ == Lead::CONDITIONAL || lead_ == Lead::OTHER; }

 private:
  enum class Lead { OPENING, AFTER_HASH, CONDITIONAL, OTHER };
  Lead lead_ = Lead::OPENING;
  int depth_change_ = 0;
};

// Passes plain stretches in bulk where next_token's include detection has
// nothing to do, so that the token loop sees only what may matter.
void skip_plain_text(ScanContext& context, StatementLead& lead) {
  if (context.detection.include_pending || context.run->token_loop_only) return;
  // The next token's first byte would read the next line now anyway.
  if (context.cur == context.input_end && refill_input(context) == 0) return;
  if (context.detection.at_line_start) {
    if (lead.is_settled()) return;
    const std::size_t at = judge_line_start(context.buffer, context.cur);
    if (at == NOT_PLAIN) return;
    // As next_token would: the include detection fails, its first token
    // clears the line start, and the blanks pass as tokens of their own.
    context.detection.at_line_start = false;
    context.cur = at;
    lead.settle_other();
  }
  if (!lead.is_settled()) return;
  const std::size_t from = context.cur;
  context.cur =
      judge_plain_stretch(context.buffer, context.cur, context.read_end, !lead.is_conditional_directive(),
                          *context.run->registry);
  note_plain_stretch(context, from, context.cur);
}

// Passes identifiers and include names of the statement to the recognisers.
void scan_main_statement(ScanContext& context) {
  StatementLead lead;
  start_statement_lead(context);
  std::size_t literal_end = SIZE_MAX;
  for (;;) {
    skip_plain_text(context, lead);
    const int token = next_token(context);
    if (token == TOKEN_END || (token == '\n' && !continues_line(context, literal_end))) {
      if (lead.is_conditional_directive()) note_conditional_end(*context.run);
      note_conditional_directive(*context.run, lead.depth_change());
      return;
    }
    if (token == TOKEN_LITERAL) literal_end = context.cur;
    const bool in_conditional = lead.is_conditional_directive();
    lead.observe(token, context);
    note_conditional_token(context, token, in_conditional, lead.is_conditional_directive());
    if (token == TOKEN_IDENT && !lead.is_conditional_directive()) {
      convert_identifier(context, scan_statement);
      continue;
    }
    if ((token == TOKEN_ANGLE_NAME || token == TOKEN_QUOTE_NAME) && !lead.is_conditional_directive())
      convert_include(context);
    note_token(context, token);
  }
}

void scan_window(ScanContext& context) {
  for (;;) {
    const int token = next_token(context);
    if (token == TOKEN_END) return;
    if (token == TOKEN_IDENT) {
      convert_identifier(context, scan_statement);
      continue;
    }
    if (token == TOKEN_ANGLE_NAME || token == TOKEN_QUOTE_NAME) convert_include(context);
    note_token(context, token);
  }
}

// The block text's sinks on the scan's thread: the output's buffer, or
// for bytes of the main context's buffer, which settles the output before
// it changes, a loan.
struct OutputPut {
  ConverterRun& run;
  bool lend;
  void operator()(const char* bytes, std::size_t size) const {
    if (lend)
      write_output_lent(run, bytes, size);
    else
      write_output(run, bytes, size);
  }
};

std::size_t write_lines(ConverterRun& run, const char* text, std::size_t size) {
  OutputPut put{run, false};
  return put_lines(put, text, size);
}

// Writes the held plain statements, which end where the next one starts.
void write_held(ScanContext& context) {
  const std::size_t start = context.held_start;
  const std::size_t end = context.input_start;
  count_held_up_to(context, end);
  context.held_start = end;
  // The main context's buffer settles the output before it changes.
  write_output_lent(*context.run, context.buffer + start, end - start);
}

// write_conditional_block for a statement with a conversion, whose text has
// `text_lines` newlines and is put by `text_put`.
// `headers` (of `header_lines` lines) open the Win32 text: the headers put
// in there for the conversions.
void write_block(OutputPut text_put, const char* text, std::size_t text_size, std::size_t text_lines,
                 const char* converted, std::size_t converted_size, bool should_modify, bool delete_block,
                 const std::string& headers = {}, std::size_t header_lines = 0) {
  ConverterRun& run = text_put.run;
  OutputPut put{run, false};
  std::size_t lines = put_block_opening(put, block_opening(run)) + 1;  // and #endif
  lines += put_counted_lines(text_put, text, text_size, text_lines);
  if (!delete_block || !headers.empty()) {
    put_text(put, "#else\n");
    put(headers.data(), headers.size());
    lines += 1 + header_lines;
    if (!delete_block) {
      lines += write_lines(run, converted, converted_size);
      if (should_modify) {
        put_text(put, SHOULD_MODIFY_LINE);
        ++lines;
      }
    }
  }
  put_text(put, "#endif\n");
  add_output_lines(run, lines, true);
}

void hold(ScanContext& context) { context.run->holder = &context; }

// Bytes from the held text on stay where they are until the buffer fills up;
// then the held text is written, and what moves to the front is the rest
// read ahead, when it is less than what moving frees (else the buffer grows
// instead, which keeps a long read-ahead from being moved over and over).
// Before that, the move is made whenever it is cheap.
void compact_input(ScanContext& context) {
  const std::size_t rest = context.read_end - context.input_start;
  if (!input_is_cheap_to_compact(context) && (!input_is_full(context) || context.input_start < rest)) return;
  write_held(context);
  discard_input_before(context, context.input_start);
}

// After a statement: the next one starts at `cur`, and held text that has
// grown large is written.
void start_next_statement(ScanContext& context) {
  context.input_start = context.cur;
  if (context.input_start - context.held_start >= HELD_OUTPUT_LIMIT) write_held(context);
  compact_input(context);
  const std::size_t next = context.input_start;
  context.copy_mark = next;
  context.item_start = next;
  context.item_end = next;
  context.saved = next;
  context.token_start = next;
  context.cur = next;
  context.conv_end = 0;
}

}  // namespace

std::size_t scan_statement(ScanContext& context) {
  if ((context.flags & SCAN_SUB_CONTEXT) != 0)
    scan_window(context);
  else
    scan_main_statement(context);
  if ((context.flags & (SCAN_CONVERTED | SCAN_SHOULD_MODIFY | SCAN_SUB_CONTEXT)) != 0)
    append_converted(context, context.copy_mark, context.cur);
  const std::size_t size = context.cur - context.input_start;
  if (size == 0 && context.run->holder == &context) {
    // The input is exhausted: nothing more joins the held statements.
    write_held(context);
    context.run->holder = nullptr;
  }
  return size;
}

void flush_statement(ScanContext& context) {
  if (context.cur == context.input_start) return;
  hold(context);
  if ((context.flags & SCAN_CONVERTED) != 0) {
    write_held(context);
    // Its lines were counted as they were handed out.
    const auto text_lines =
        static_cast<std::size_t>(input_lines_before(context, context.cur) - context.held_counted_lines);
    HeaderNeeds* needs = context.run->header_needs;
    static const std::string NO_HEADERS;
    const bool left_out = (context.flags & SCAN_LEAVE_OUT_MARKED) != 0;
    write_block(OutputPut{*context.run, true}, context.buffer + context.input_start, context.cur - context.input_start,
                text_lines, context.conv_start == nullptr || left_out ? "" : context.conv_start,
                left_out ? 0 : context.conv_end,
                (context.flags & SCAN_SHOULD_MODIFY) != 0, (context.flags & SCAN_DELETE_BLOCK) != 0,
                needs != nullptr ? needs->pending : NO_HEADERS, needs != nullptr ? needs->pending_lines : 0);
    if (needs != nullptr) {
      needs->pending.clear();
      needs->pending_lines = 0;
    }
    context.held_start = context.cur;
    set_held_counted(context, context.cur);
  }
  context.flags &= ~(SCAN_CONVERTED | SCAN_SHOULD_MODIFY | SCAN_DELETE_BLOCK | SCAN_LEAVE_OUT_MARKED);
  start_next_statement(context);
}

bool convert_include_run(ScanContext& context) {
  // The run's lines are handed out here, as they would be one by one: from
  // a statement whose first line is not handed out yet.
  const IncludeVerdict& found = context.include_found;
  const JudgedRun& judged = found.run;
  if (judged.run == nullptr || found.line.newline == 0 || found.at != context.cur || context.cur != context.input_end ||
      judged.end > context.read_end || context.detection.include_pending ||
      !context.detection.at_line_start || context.run->token_loop_only || lead_goes_on(context.names))
    return false;
  ConverterRun& converter = *context.run;
  const IncludeRun& run = *judged.run;
  const RunPoint& from = *judged.point;
  const IncludeRuns& runs = *judged.runs;
  context.include_found.line.newline = 0;
  hand_out_input(context, judged.end, static_cast<std::int64_t>(run.lines - from.lines));
  // As convert_include_statement line by line: each conversion logged after
  // the lines before it are counted, then the held text and the blocks
  // (with the held lines of the run between them) written.
  hold(context);
  count_held_up_to(context, context.input_start);
  const std::int64_t first_line = converter.output_lines + 1 - from.output_lines;
  for (std::size_t i = from.first_log; i < run.logs_end; ++i) {
    const RunLog& log = runs.logs()[i];
    log_conversion_tail(converter, first_line + log.output_line, runs.log_text() + log.tail_at, log.tail_size);
  }
  write_held(context);
  write_output(converter, runs.output() + from.output_at, run.output_end - from.output_at);
  const std::int32_t converted = run.converted_lines - from.converted_lines;
  add_output_lines(converter, static_cast<std::size_t>(run.output_lines - from.output_lines - converted), false);
  add_output_lines(converter, static_cast<std::size_t>(converted), true);
  converter.judges->passed_include_run(judged);
  context.cur = judged.end;
  context.held_start = context.cur;
  set_held_counted(context, context.cur);
  start_next_statement(context);
  return true;
}

bool take_statement_ahead(ScanContext& context) {
  // From a statement start in the state a judge starts its run ahead with.
  // Lines a look-ahead handed out already change nothing the token loop
  // does: it reads them without asking for them.
  if (context.cur != context.input_start || context.detection.include_pending || !context.detection.at_line_start ||
      context.run->token_loop_only || lead_goes_on(context.names))
    return false;
  ConverterRun& run = *context.run;
  TakenStatement taken{};
  if (!run.judges->judged_statement(context.cur, taken) || taken.input_end > context.read_end) return false;
  const AheadStatement& statement = *taken.statement;
  if (context.cur == context.input_end)
    hand_out_input(context, taken.input_end, statement.lines);
  else if (context.input_end < taken.input_end)
    hand_out_input(context, taken.input_end,
                   static_cast<std::int64_t>(count_newlines(context.buffer + context.input_end,
                                                            context.buffer + taken.input_end)));
  hold(context);
  if (statement.output_end == statement.output_at) {
    // It converted nothing: held back with the plain statements before it.
    context.cur = taken.end;
    resume_lead(context.names, statement.member_next, statement.declarator_next);
    start_next_statement(context);
    return true;
  }
  // As scan_statement and flush_statement: the conversions logged after the
  // held lines before them are counted, then the held text and the block.
  count_held_up_to(context, context.input_start);
  log_conversions_moved(run, run.output_lines, taken.ahead->log() + statement.log_at,
                        statement.log_end - statement.log_at);
  write_held(context);
  write_output(run, taken.ahead->output() + statement.output_at, statement.output_end - statement.output_at);
  add_output_lines(run, static_cast<std::size_t>(statement.output_lines - statement.converted_lines), false);
  add_output_lines(run, static_cast<std::size_t>(statement.converted_lines), true);
  context.cur = taken.end;
  context.held_start = context.cur;
  set_held_counted(context, context.cur);
  resume_lead(context.names, statement.member_next, statement.declarator_next);
  start_next_statement(context);
  return true;
}

bool convert_include_statement(ScanContext& context) {
  IncludeLine found{};
  const ConversionRule* rule = nullptr;
  if (!take_include_line(context, found, rule)) return false;
  // A header-hide rule's line is the token loop's, which marks it.
  if (rule != nullptr && (rule->kind & HEADER_HIDE) != 0) return false;
  // As scan_statement and flush_statement would have it: the conversion is
  // logged (after the held lines it follows are counted), the held text
  // written, then the block.
  const std::size_t start = context.input_start;
  context.cur = found.newline + 1;
  hold(context);
  if (rule != nullptr) {
    const IncludeChange change = include_change(*rule);
    if (change == IncludeChange::none) report_logical_error(tag::manl);
    count_held_up_to(context, context.input_start);
    ConverterRun& run = *context.run;
    log_conversion(run, context.buffer + found.open + 1, context.buffer + found.close, rule->kind);
    write_held(context);
    OutputPut put{run, false};
    add_output_lines(run,
                     put_include_block(put, block_opening(run), context.buffer, start, found, change,
                                       include_replacement(*rule)),
                     true);
    context.held_start = context.cur;
    set_held_counted(context, context.cur);
  }
  start_next_statement(context);
  return true;
}

namespace {

// The one place where a judge's pass verdict is applied: the lines it
// crosses handed out, the scan at its end.
void apply_pass(ScanContext& context, const PassVerdict& verdict) {
  hand_out_input(context, verdict.input_end, verdict.lines);
  context.cur = verdict.end;
}

// From `cur`, a line start with the include detection pending: passes each
// statement the judges call plain that starts before `limit`. Stops at the
// start of the first other one: not plain, not wholly read, or at `limit`.
void pass_judged_statements(ScanContext& context, std::size_t limit) {
  const RuleRegistry& registry = *context.run->registry;
  while (context.cur < limit) {
    const SimpleLinesVerdict lines = judge_simple_lines(context.buffer, context.cur, limit, context.read_end,
                                                        context.input_end, registry, context.run->judges);
    apply_pass(context, lines.passed);
    // A statement with an include or a rule is the token loop's whatever
    // judges it: each judge asks the same of each name.
    if (context.cur >= limit || lines.include_next || lines.rule_next) return;
    const PassVerdict verdict =
        judge_plain_statement(context.buffer, context.cur, context.read_end, context.input_end, registry);
    if (verdict.end == NOT_PLAIN) return;
    apply_pass(context, verdict);
  }
}

}  // namespace

void pass_plain_statements(ScanContext& context) {
  // After "." or "->" the next identifier is a member name, after a
  // declaration's "," a declarator, which only the token loop knows; the
  // passes never end a statement that way.
  if (context.detection.include_pending || !context.detection.at_line_start || context.run->token_loop_only ||
      lead_goes_on(context.names))
    return;
  if (context.cur == context.input_end && refill_input(context) == 0) return;
  hold(context);
  for (;;) {
    const std::size_t limit = std::min(context.read_end, context.held_start + HELD_OUTPUT_LIMIT);
    pass_judged_statements(context, limit);
    const bool at_limit = context.cur >= limit && context.cur < context.read_end;
    // Writes the held text when it reached its limit, and goes on after it.
    start_next_statement(context);
    if (!at_limit) return;
  }
}

void write_held_unchecked(ConverterRun& run) {
  ScanContext* context = run.holder;
  if (context == nullptr) return;
  run.holder = nullptr;
  std::fwrite(context->buffer + context->held_start, 1, context->input_start - context->held_start, run.output);
}

void release_main_context(ScanContext& context) {
  if (context.run->holder == &context) context.run->holder = nullptr;
  settle_output(*context.run);
  free_block(context.buffer);
  free_block(context.conv_start);
  context = ScanContext{};
}

void write_header_block(ConverterRun& run, const std::string& headers, std::size_t header_lines) {
  write_block(OutputPut{run, false}, "", 0, 0, "", 0, false, true, headers, header_lines);
}

void write_conditional_block(ConverterRun& run, const char* text, std::size_t text_size, const char* converted,
                             std::size_t converted_size, bool should_modify, bool delete_block) {
  if (converted == nullptr) {
    write_output(run, text, text_size);
    add_output_lines(run, count_newlines(text, text + text_size), false);
    return;
  }
  write_block(OutputPut{run, false}, text, text_size, count_newlines(text, text + text_size), converted, converted_size,
              should_modify, delete_block);
}
