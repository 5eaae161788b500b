// Statements that are one include directive and nothing more, the most
// common of those the plain passes leave to the token loop.
#pragma once

#include <cstddef>

#include "scan_context.h"

struct ConversionRule;
struct RuleRegistry;

// An include line from its start on: where its header name opens and
// closes, and where its newline stands.
struct IncludeLine {
  std::size_t open;
  std::size_t close;
  std::size_t newline;
};

// Whether the line at `line` of `text` is an include directive alone with
// its header name (blanks around, no comment, no splice) whose newline lies
// before `line_end`; the bytes after `line_end` are marks or input.
bool read_include_line(const char* text, std::size_t line, std::size_t line_end, IncludeLine& found);

// The rule that convert_include finds for the name of such a line, or null.
const ConversionRule* include_rule(const RuleRegistry& registry, const char* text, const IncludeLine& found);

// At the start of a main-context statement (a line start, include detection
// pending): when the line holds only an include directive with its header
// name (blanks around, no comment, no splice), hands it out as the token
// loop would, sets `found` and the rule its name bears (null for none) and
// returns true; returns false otherwise, having at most handed out the
// line, as the token loop's first byte would.
bool take_include_line(ScanContext& context, IncludeLine& found, const ConversionRule*& rule);

// Whether the main context's next statement, as far as it was read, is such
// a line: the plain passes would stop at it at once. What it found is kept
// for the take_include_line that follows.
bool include_line_follows(ScanContext& context);
