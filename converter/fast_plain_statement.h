// Judges of plain text, from its bytes alone: stretches of a statement and
// whole statements where the token loop would return tokens without
// effect but for the lines it hands out and the name lead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pass_verdict.h"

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
// this judge does not follow), NOT_PLAIN when it is the token loop's.
PassVerdict judge_plain_statement(const char* text, std::size_t start, std::size_t read_end, std::size_t input_end,
                                   const RuleRegistry& registry);
