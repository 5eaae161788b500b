// Call and include recognition: decides for each identifier and include file
// name whether a rule applies, captures and converts call arguments, and puts
// the conversion into the statement's converted text.
#pragma once

#include <cstddef>

#include "call_capture.h"
#include "conversion_rule.h"
#include "rule_registry.h"
#include "scan_context.h"

struct RuleRegistry;

// Calls with argument templates nest (their arguments are scanned in turn)
// at most this deep; one more ends the run with KVR3006E.
inline constexpr int MAX_CAPTURE_DEPTH = 256;

// Scans an argument's sub-context as a statement of its own: scan_statement,
// which calls the recognisers. C nests; the files do not, so the scanner
// above hands itself down.
using ArgumentScan = std::size_t (*)(ScanContext& argument);

// Right after next_token returned an identifier ([token_start, cur)). Leaves
// `cur` after the identifier, or after the call's ")" when the rule takes in
// its arguments, which `scan` reads.
void convert_identifier(ScanContext& context, ArgumentScan scan);

// Right after next_token returned an include file name with its delimiters.
void convert_include(ScanContext& context);
// The same with the rule looked up for the name already (null for none).
void convert_include_by(ScanContext& context, const ConversionRule* rule);

// With `cur` just past an identifier: reads every line up to the ")" that
// matches the call's "(", then sets `cur` to that "(". Returns whether a line
// of the list is a conditional directive.
bool load_argument_list(ScanContext& context);

// Marks, captures the arguments, builds the replacement and appends it (or
// the name as written) to the converted text.
void convert_call(ScanContext& context, const ConversionRule& rule, CallCapture& capture, ArgumentScan scan);

// With `cur` just past "(": scans every argument in a sub-context of its own
// and returns their chain, last argument first; null for "()". Leaves `cur`
// at the closing ")".
ScanContext* capture_arguments(ScanContext& context, ArgumentScan scan);

// Puts one span per argument context into capture.arguments, first first.
void collect_arguments(CallCapture& capture, ScanContext* chain);

// Frees the replacement and the spans; the capture itself lives on the stack.
void release_capture(CallCapture& capture);

// After a "(" was read: reads up to its matching ")" and returns whether a
// line in between is a conditional directive. Ends the run with KVR3001E
// when the input ends first.
bool skip_parenthesised(ScanContext& context);
