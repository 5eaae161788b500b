// Statements that are one include directive and nothing more, the most
// common of those the plain passes leave to the token loop.
#pragma once

#include <cstddef>

#include "include_line_bytes.h"
#include "scan_context.h"

struct ConversionRule;
class ReadAheadJudges;

// At the start of a main-context statement (a line start, include detection
// pending): when the line holds only an include directive with its header
// name (blanks around, no comment, no splice), hands it out as the token
// loop would, sets `found` and the rule its name bears (null for none) and
// returns true; returns false otherwise, having at most handed out the
// line, as the token loop's first byte would.
bool take_include_line(ScanContext& context, IncludeLine& found, const ConversionRule*& rule);

// From the bytes alone, and the lines judged ahead: whether the statement
// at `at` (a line start, include detection pending), as far as it was read
// up to `read_end`, is such a line, with its verdict in `verdict` (whose
// newline is 0 when it is not). Nothing is handed out.
bool judge_include_line(const char* text, std::size_t at, std::size_t read_end, ReadAheadJudges& judged,
                        IncludeVerdict& verdict);

// Whether the main context's next statement, as far as it was read, is such
// a line: the plain passes would stop at it at once. The verdict is kept
// for the take_include_line that follows.
bool include_line_follows(ScanContext& context);
