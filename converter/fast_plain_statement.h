// Fast passage over the plain stretches of main-context statements: the
// same tokens next_token would return, with the same effects, without
// returning them one by one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan_context.h"

inline constexpr std::size_t NOT_PLAIN = SIZE_MAX;

struct RuleRegistry;

// At `at`, the start of a line of `text` (include detection pending,
// nothing of the line read): past its leading blanks when the first other
// byte can start neither an include directive, a comment, a splice nor the
// end of the line, so that the statement's first significant token is not
// '#'; NOT_PLAIN otherwise.
std::size_t judge_line_start(const char* text, std::size_t at);

// From `at` in a line of `text` whose include detection is over, the bytes
// read up to `read_end`: the end of the blanks, punctuation and identifiers
// without a rule there (or all identifiers when not `converting`), at the
// first byte that needs next_token: a quote, a slash, a newline, or an
// identifier whose rule applies or whose look-ahead could matter.
std::size_t judge_plain_stretch(const char* text, std::size_t at, std::size_t read_end, bool converting,
                                const RuleRegistry& registry);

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
