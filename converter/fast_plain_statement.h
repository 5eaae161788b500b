// Fast passage over the plain stretches of main-context statements: the
// same tokens next_token would return, with the same effects, without
// returning them one by one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan_context.h"

// At the start of a line (include detection pending, nothing of the line
// read): passes the leading blanks when the first other byte can start
// neither an include directive, a comment, a splice nor the end of the line,
// and returns true; the statement's first significant token is then not '#'.
// Returns false with nothing read otherwise.
bool skip_line_start(ScanContext& context);

// Within a line whose include detection is over: passes blanks, punctuation
// and identifiers that no rule can match (or all identifiers when not
// `converting`), up to the first byte that needs next_token: a quote, a
// slash, a newline, or an identifier that may have a rule or whose
// look-ahead could matter.
void skip_plain_run(ScanContext& context, bool converting);

inline constexpr std::size_t NOT_PLAIN = SIZE_MAX;

struct RuleRegistry;

// The statement starting at `start` (a line start, include detection
// pending) of `text`, whose bytes are read up to `read_end` and handed to
// the scan up to `input_end`: `end` is where it ends when it is plain
// (nothing in it to look up, nothing broken, not spliced into a directive
// this judge does not follow), NOT_PLAIN when it is the token loop's; and
// passing it hands out the bytes up to `input_end`, `lines` lines more.
struct PlainVerdict {
  std::size_t end;
  std::size_t input_end;
  std::int64_t lines;
};
PlainVerdict judge_plain_statement(const char* text, std::size_t start, std::size_t read_end, std::size_t input_end,
                                   const RuleRegistry& registry);

// For statements of the main context from `start` on, at a line start with
// the include detection pending: passes each one that is plain (nothing in
// it to look up, nothing broken, not spliced into a directive the pass does
// not follow) and starts before `limit`, handing out the lines it crosses.
// Returns the start of the first statement not passed: one that is not
// plain, not wholly read, or at `limit`.
std::size_t pass_plain_statements(ScanContext& context, std::size_t start, std::size_t limit);
