// The include directive alone on its line, taken by the main context
// without the token loop.
#include "include_line.h"

#include <cstdint>
#include <cstring>

#include "code_scan.h"
#include "name_lead.h"
#include "read_ahead_judges.h"
#include "run_record.h"
#include "tokenizer.h"

bool judge_include_line(const char* text, std::size_t at, std::size_t read_end, ReadAheadJudges& judged,
                        IncludeVerdict& verdict) {
  // Most statements start with no "#": none of them is asked about, and
  // their verdict is left as it was but for the newline that says "none".
  verdict.line.newline = 0;
  if (text[at] != '#' && text[skip_blanks(text, at)] != '#') return false;
  verdict.rule_known = judged.judged_include(at, verdict.line, verdict.rule, verdict.run);
  if (!verdict.rule_known && !read_include_line(text, at, read_end, verdict.line)) {
    verdict.line.newline = 0;
    return false;
  }
  verdict.at = at;
  return true;
}

bool include_line_follows(ScanContext& context) {
  context.include_found.line.newline = 0;
  if (context.detection.include_pending || !context.detection.at_line_start || context.buffer == nullptr)
    return false;
  return judge_include_line(context.buffer, context.cur, context.read_end, *context.run->judges,
                            context.include_found);
}

bool take_include_line(ScanContext& context, IncludeLine& found, const ConversionRule*& rule) {
  const IncludeVerdict verdict = context.include_found;
  const bool known = verdict.line.newline != 0 && verdict.at == context.cur;
  found = verdict.line;
  context.include_found.line.newline = 0;
  if (context.detection.include_pending || !context.detection.at_line_start || context.run->token_loop_only ||
      lead_goes_on(context.names))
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
  rule = known && verdict.rule_known ? verdict.rule : include_rule(*context.run->registry, context.buffer, found);
  return true;
}
