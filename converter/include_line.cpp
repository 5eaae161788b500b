// The include directive alone on its line, taken by the main context
// without the token loop.
#include "include_line.h"

#include <cstdint>
#include <cstring>

#include "code_scan.h"
#include "read_ahead_judges.h"
#include "run_record.h"
#include "tokenizer.h"

bool include_line_follows(ScanContext& context) {
  context.include_newline = 0;
  if (context.detection.include_pending || !context.detection.at_line_start || context.buffer == nullptr)
    return false;
  // Most statements start with no "#": none of them is asked about.
  const char* text = context.buffer;
  if (text[context.cur] != '#' && text[skip_blanks(text, context.cur)] != '#') return false;
  IncludeLine found{};
  context.include_rule_known =
      g_read_ahead_judges.judged_include(context.cur, found, context.include_rule, context.include_run);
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
  if (context.detection.include_pending || !context.detection.at_line_start || g_run.token_loop_only ||
      context.names.member_next)
    return false;
  if (known) {
    // The line is wholly read (before read_end): handed out as refill_input
    // would hand it out, without looking for its newline again.
    if (context.cur == context.input_end) {
      hand_out_input(context, found.newline + 1, 1);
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
