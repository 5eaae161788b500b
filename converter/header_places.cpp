// Putting the needed Win32 headers into the converted text.
#include "header_places.h"

#include <algorithm>
#include <string_view>

#include "deleted_header_names.h"
#include "header_needs.h"
#include "kvrpmrpl.h"
#include "rule_registry.h"
#include "run_record.h"
#include "statement_text.h"

namespace {

void log_added(ConverterRun& run, const std::vector<std::string>& headers) {
  for (const std::string& header : headers)
    log_conversion(run, header.data(), header.data() + header.size(), HEADER_ADDED_LOG_KIND);
}

bool any_windows_header(const std::set<std::string, std::less<>>& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const std::string& h) { return is_windows_header(h); });
}

}  // namespace

// Asked twice for one include, by place_headers_at_include and then by convert_include_by, so both
// calls must get the same answer; otherwise win32_included would disagree with the text written.
IncludeAction include_action(const ConverterRun& run, const ConversionRule& rule, const char* name,
                             std::size_t length) {
  // Tested first, so the hide bit wins over whatever change include_change would report.
  if ((rule.kind & HEADER_HIDE) != 0) return IncludeAction::remove_and_mark;
  switch (include_change(rule)) {
    case IncludeChange::mark:
      return IncludeAction::mark;
    case IncludeChange::replace:
      return IncludeAction::replace;
    case IncludeChange::none:
      return IncludeAction::keep;
    case IncludeChange::remove:
      break;
  }
  const HeaderNeeds* needs = run.header_needs;
  // A rule with needs of its own brings other headers in exchange for the deleted one, so the line
  // goes without a mark.
  if (needs == nullptr || !rule_needs(*run.registry, rule).empty()) return IncludeAction::remove;
  const std::string_view header(name, length);
  if (deleted_header_names(header).empty()) return IncludeAction::remove;
  // Read once, the file's names after the include are not known yet.
  const bool named = !needs->looked_over || needs->named_deleted.contains(header);
  return named ? IncludeAction::remove_and_mark : IncludeAction::remove;
}

void place_headers_at_include(ScanContext& context, const ConversionRule* rule) {
  ConverterRun& run = *context.run;
  if (run.header_needs == nullptr) return;
  HeaderNeeds& needs = *run.header_needs;
  const std::string name(context.buffer + context.item_start, context.buffer + context.item_end);
  std::vector<std::string_view> own_needs;
  std::string kept = name;  // the header the Win32 text still includes here
  if (rule != nullptr) {
    own_needs = rule_needs(*run.registry, *rule);
    switch (include_action(run, *rule, name.data(), name.size())) {
      case IncludeAction::replace:
        kept = include_replacement(*rule);
        break;
      case IncludeAction::remove:
      case IncludeAction::remove_and_mark:
        // Left empty, the name stays out of win32_included, so a removed header never counts as
        // meeting a need.
        kept.clear();
        break;
      case IncludeAction::keep:
      case IncludeAction::mark:
        break;
    }
  }
  // The name as written, even when the rule removes or replaces it: for a.h replaced by b.h,
  // included gets a.h and win32_included may get b.h.
  needs.included.insert(name);
  // On an input not looked over, needs gather as includes are met; added before the place is
  // judged, this include's own are part of what it takes there.
  if (!needs.looked_over)
    for (std::string_view need : own_needs) add_need(needs.needed, need);
  // An include inside a conditional may not be compiled, so it neither counts as included nor
  // serves as the place; its needs wait in needed for a later include.
  const bool before_conversions = needs.conditional_depth == 0 && !needs.converted;
  if (before_conversions && !kept.empty()) needs.win32_included.insert(kept);
  const bool at_place = before_conversions && !needs.place_passed;
  std::vector<std::string> wanted;
  if (at_place) {
    needs.place_passed = true;
    wanted = needs.needed;
  } else if (needs.place_passed) {
    // Past the place: an include the rule replaces takes its own headers.
    wanted.assign(own_needs.begin(), own_needs.end());
  }
  const std::vector<std::string> headers = headers_to_add(needs, wanted);
  // The file's own Windows header still gets the defines before it.
  const bool windows_follows = at_place && !needs.needed.empty() && any_windows_header(needs.win32_included);
  // With no header to add, a block is still written when a Windows header follows and its defines
  // are not out yet.
  if (headers.empty() && !(windows_follows && !needs.defines_written)) return;
  needs.pending += header_block_text(needs, headers, windows_follows, needs.pending_lines);
  count_held_lines(context);
  log_added(run, headers);
  // Set here because convert_include_by returns right after this call when the include has no
  // rule, and nothing else there would flag the statement.
  context.flags |= SCAN_CONVERTED;
}

// Called before the name is converted or marked for hand work, so either outcome closes the place;
// later includes then take their own needs and no longer enter win32_included.
void note_rule_met(ConverterRun& run) {
  if (run.header_needs == nullptr) return;
  run.header_needs->converted = true;
  run.header_needs->place_passed = true;
}

void check_rule_needs(ScanContext& context, const ConversionRule& rule) {
  ConverterRun& run = *context.run;
  if (run.header_needs == nullptr) return;
  const HeaderNeeds& needs = *run.header_needs;
  for (std::string_view need : rule_needs(*run.registry, rule)) {
    // An include met inside a conditional or after a conversion is not in win32_included, so its
    // header still counts as missing here.
    if (needs.added.contains(need) || needs.win32_included.contains(need)) continue;
    // Logged under the name, which its statement holds, as every mark is.
    log_conversion(run, context.buffer + context.item_start, context.buffer + context.item_end, SHOULD_BE_MODIFIED);
    context.flags |= SCAN_SHOULD_MODIFY;
    // One missing header is enough: the statement is marked and logged once per rule applied.
    return;
  }
}

void note_conditional_directive(ConverterRun& run, int change) {
  if (run.header_needs == nullptr || change == 0) return;
  int& depth = run.header_needs->conditional_depth;
  // Kept at zero or above: a stray closing directive would otherwise give -1, and the next opening
  // one would bring the depth to 0 and make its includes look unconditional.
  depth = std::max(0, depth + change);
}

void note_conditional_token(ScanContext& context, int token, bool was_conditional, bool is_conditional) {
  if (context.run->header_needs == nullptr || !is_conditional) return;
  TestedNames& tested = context.run->header_needs->tested;
  const std::string_view text(context.buffer + context.token_start, context.cur - context.token_start);
  // The token that makes the directive conditional is its word and opens the record; those after
  // it are what it tests.
  if (!was_conditional)
    tested.start_directive(text);
  else
    tested.directive_token(token, text);
}

void note_conditional_end(ConverterRun& run) {
  if (run.header_needs != nullptr) run.header_needs->tested.end_directive();
}

bool mark_compiles_out(const ConverterRun& run, const ConversionRule& rule, const char* name, std::size_t length) {
  // Rules that convert rather than mark are never held back, whatever the conditional tests.
  if (run.header_needs == nullptr || (rule.kind & (SHOULD_BE_MODIFIED | SHOULD_BE_MODIFIED_VAR)) == 0) return false;
  return run.header_needs->tested.holds(std::string_view(name, length));
}

std::string first_line_headers(ConverterRun& run, std::size_t& lines) {
  lines = 0;
  if (run.header_needs == nullptr) return {};
  HeaderNeeds& needs = *run.header_needs;
  if (!needs.looked_over || needs.place != HeaderPlace::first_line) return {};
  // Passed even when no header is due, so that the first include does not become the place as
  // well.
  needs.place_passed = true;
  const std::vector<std::string> headers = headers_to_add(needs, needs.needed);
  if (headers.empty()) return {};
  std::string text = header_block_text(needs, headers, false, lines);
  log_added(run, headers);
  return text;
}
