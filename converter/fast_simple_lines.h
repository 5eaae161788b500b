// The commonest plain statements, passed many at a time in one loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pass_verdict.h"
#include "read_ahead_judges.h"
#include "rule_registry.h"
#include "run_record.h"

struct RuleRegistry;

// For the statements of the main context's `text` from `start` (a line
// start, include detection pending), read up to `read_end` and handed to the
// scan up to `input_end`: passes each plain one that starts before `limit`,
// as pass_plain_statements would, taking the runs `judged` ahead at once.
// Leaves to it, from the statement's start, what is rarer: a literal or line
// comment spliced on, a backslash opening a line, and whatever is not plain
// (an include, an identifier whose rule applies where it stands or whose
// look-ahead could read on, a broken or unfinished text).
// `passed` ends at the start of the first statement not passed;
// `include_next` tells whether that one is an include directive, and
// `rule_next` whether it holds an identifier whose rule applies or a judge
// converted it ahead: neither is for the plain passes.
struct SimpleLinesVerdict {
  PassVerdict passed;
  bool include_next;
  bool rule_next;
};
SimpleLinesVerdict judge_simple_lines(const char* text, std::size_t start, std::size_t limit, std::size_t read_end,
                                      std::size_t input_end, const RuleRegistry& registry, ReadAheadJudges* judged);

// Judging: the lines of `text` that start in [from, to) and that the loop
// above passes each alone when a statement starts there, whatever came
// before. `from` is a line start; the bytes read end at `read_end`, marks
// after them. The runs of such lines are appended to `runs`, and the
// include lines the loop stops at to `includes`, their positions plus
// `origin`; with `include_runs`, those lines are converted there too. With
// `statements`, a statement it stops at that is neither an include line
// nor plain is converted ahead there, and judging goes on after it.
void judge_lines(const char* text, std::size_t from, std::size_t to, std::size_t read_end,
                 const RuleRegistry& registry, std::vector<PassedLines>& runs, std::vector<JudgedInclude>& includes,
                 std::size_t origin, IncludeRuns* include_runs = nullptr, StatementsAhead* statements = nullptr);
