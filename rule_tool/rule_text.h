// Rules as text: one rule a line,
//   TABLE KIND NAME [REPLACEMENT[(PIECE, ...)]] [with -f | without -f | with -m]
//     [after including HEADER...] [needs HEADER...]
// with "#" comments and blank lines. A piece is $N (argument N of the call)
// or literal text; a field or a piece may be a C string literal. A HEADER
// is written as between < and >; one named "needs" is given as a C string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rule_vocabulary.h"

struct TemplatePiece {
  std::int32_t arg_number;  // from 1; 0 for literal text
  std::string text;
};

struct TextRule {
  RuleTable table;
  std::uint32_t kind;
  std::int32_t condition;
  std::string name;
  std::string replacement;  // empty for kinds that take none
  std::vector<TemplatePiece> pieces;
  // Win32 headers: what the replacement is declared in, or for a header
  // rule what replaces the include.
  std::vector<std::string> needs;
  // The rule applies only after the file has included one of these;
  // empty: from the first line.
  std::vector<std::string> after_including;
};

// Whether the rule has a clause (needs or after including).
inline bool has_clauses(const TextRule& rule) { return !rule.needs.empty() || !rule.after_including.empty(); }

struct RuleError {
  std::string file;
  int line;
  std::string what;
};

// How many lines `text` has: parse_rules adds at most one rule a line.
std::size_t rules_lines(std::string_view text);

// Appends the rules of `text` (the contents of `file`) to `rules` and one
// error per faulty line to `errors`; a faulty line gives no rule.
void parse_rules(std::string_view text, const std::string& file, std::vector<TextRule>& rules,
                 std::vector<RuleError>& errors);

// One rule as a line of the text (no newline) that parse_rules reads back
// into an equal rule.
std::string format_rule(const TextRule& rule);

// `text` as a C string literal, which the rules text reads too: escapes for
// quotes, backslashes, control and non-ASCII bytes, and "??" (no trigraph).
std::string c_string_literal(std::string_view text);

// "FILE:LINE: what"
std::string error_line(const RuleError& error);
