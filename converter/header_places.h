// Where the scan puts the Win32 headers its conversions need, for a run
// whose rules carry clauses (run.header_needs is set); each function does
// nothing otherwise.
#pragma once

#include <cstddef>
#include <string>

#include "conversion_rule.h"
#include "scan_context.h"

// What an include rule does to the line in this run: a header-hide rule, and
// a header-delete rule without a replacement whose header declared names the
// file uses, leave it out of the Win32 text and mark it.
enum class IncludeAction { keep, mark, replace, remove, remove_and_mark };
IncludeAction include_action(const ConverterRun& run, const ConversionRule& rule, const char* name,
                             std::size_t length);

// At an include line's header name ([item_start, item_end)), its rule
// looked up (null for none): records the include and takes the headers due
// there (all the run's at the place of insertion, else the rule's own) into
// the run's pending text, which flush_statement puts on the Win32 side.
void place_headers_at_include(ScanContext& context, const ConversionRule* rule);

// A call or name rule was found: the place of insertion, which comes before
// the first conversion, is past.
void note_rule_met(ConverterRun& run);

// After a call or name rule applied to [item_start, item_end): a header it
// needs that the Win32 text does not include yet (found too late on an
// input read once) marks the statement, logged under the name.
void check_rule_needs(ScanContext& context, const ConversionRule& rule);

// A conditional directive of the main context changed the nesting by `change`.
void note_conditional_directive(ConverterRun& run, int change);
// Each token of a conditional directive, from its word on (`was_conditional`:
// before this token, `is_conditional`: after it), and the directive's end:
// the names it tests as defined.
void note_conditional_token(ScanContext& context, int token, bool was_conditional, bool is_conditional);
void note_conditional_end(ConverterRun& run);
// Whether a mark of `rule` on the name [name, name + length) is left out: an
// enclosing conditional tests the name as defined.
bool mark_compiles_out(const ConverterRun& run, const ConversionRule& rule, const char* name, std::size_t length);

// Before the first line: the headers the first look found when no include
// line can take them, logged; the Win32 text to put in a block of its own
// and its lines, or empty.
std::string first_line_headers(ConverterRun& run, std::size_t& lines);
