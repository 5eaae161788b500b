// Rules as text: what is written reads back the same, and merging keeps the
// rule the converter is to meet.
#include <gtest/gtest.h>

#include <algorithm>

#include "rule_set.h"
#include "rule_text.h"

namespace {

// Checks that rules written by format_rule come back unchanged from parse_rules, that template
// pieces are split and trimmed, and that merge_rules drops the rules a new one competes with.
// parse_ok turns text into a vector of TextRule and reports each parse error as a test failure.
// same_rule compares two rules field by field, because TextRule has no equality operator.
// standard_rules supplies the starting list for the round trip and for each merge case.
bool same_rule(const TextRule& a, const TextRule& b) {
  if (a.table != b.table || a.kind != b.kind || a.condition != b.condition || a.name != b.name ||
      a.replacement != b.replacement || a.pieces.size() != b.pieces.size())
    return false;
  for (std::size_t i = 0; i < a.pieces.size(); ++i)
    if (a.pieces[i].arg_number != b.pieces[i].arg_number || a.pieces[i].text != b.pieces[i].text) return false;
  return true;
}

std::vector<TextRule> parse_ok(const std::string& text) {
  std::vector<TextRule> rules;
  std::vector<RuleError> errors;
  parse_rules(text, "test.rules", rules, errors);
  // ADD_FAILURE marks the test as failed but does not stop it, so the rules of the good lines are
  // still returned.
  for (const RuleError& error : errors) ADD_FAILURE() << error_line(error);
  return rules;
}

TEST(RuleText, EveryWrittenRuleReadsBackEqual) {
  std::vector<TextRule> rules = standard_rules();
  // Texts that a bare field or piece could not carry.
  rules.push_back({RuleTable::call_template, FUNC_ARG_CONVERT, COND_WITH_M, "odd", "\"quoted\"\\",
                   {{0, " lead"}, {0, "a, b"}, {0, "f(x"}, {0, "$1"}, {0, "tab\there"}, {0, "\xE3\x81\x82"},
                    {0, "#"}, {7, ""}, {0, "x)"}}});
  rules.push_back({RuleTable::call_template, FUNC_ARG_CONVERT, COND_ALWAYS, "none", "f", {}});
  // A bare "#" would start a comment, so this name has to be written as a literal to survive.
  rules.push_back({RuleTable::header, HEADER_CONVERT, COND_ALWAYS, "odd#name.h", "new\xE3.h", {}});
  // Name and replacement are themselves condition words, and must not be taken for the start of a
  // condition.
  rules.push_back({RuleTable::function, FUNC_NAME_CONVERT, COND_WITHOUT_F, "with", "without", {}});
  std::string text;
  for (const TextRule& rule : rules) text += format_rule(rule) + "\n";
  const std::vector<TextRule> read = parse_ok(text);
  // ASSERT ends the test on a mismatch, so the loop below cannot index past the end of read.
  ASSERT_EQ(read.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_TRUE(same_rule(read[i], rules[i])) << format_rule(rules[i]);
}

TEST(RuleText, TemplatePiecesAreTrimmedLiteralsOrArguments) {
  const std::vector<TextRule> read = parse_ok(
      "  template func-arg-convert m VirtualAlloc( NULL ,$1,MEM_RESERVE | MEM_COMMIT , sizeof(a, b) )# note\r\n"
      "\t# a comment line\n\n"
      "template func-arg-convert e ExitProcess ()\n");
  ASSERT_EQ(read.size(), 2u);
  const std::vector<TemplatePiece>& pieces = read[0].pieces;
  // The comma inside sizeof(a, b) does not separate pieces, so there are four and not five.
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].text, "NULL");
  EXPECT_EQ(pieces[1].arg_number, 1);
  EXPECT_EQ(pieces[2].text, "MEM_RESERVE | MEM_COMMIT");
  EXPECT_EQ(pieces[3].text, "sizeof(a, b)");
  EXPECT_EQ(read[1].replacement, "ExitProcess");
  // An empty pair of parentheses gives no piece at all, not one piece with empty text.
  EXPECT_TRUE(read[1].pieces.empty());
}

// A later rule takes the place of every earlier one the same lookup of one
// run would find, in any table; the others stay.
TEST(RuleSet, LaterRulesReplaceWhatTheSameLookupWouldFind) {
  // For close the standard rules hold a function rule with -f and a hand-work rule without it. An
  // unconditional rule replaces both and leaves 1, while one with -f replaces the first and leaves
  // 2. The two stat rules belong to different lookups, so replacing either leaves the other.
  const struct {
    const char* added;
    const char* name;
    std::size_t expected_of_name;  // rules of that name after the merge
  } cases[] = {
      {"hand-work should-be-modified getcwd", "getcwd", 1},
      {"hand-work should-be-modified close", "close", 1},
      {"function func-name-convert close my_close with -f", "close", 2},
      {"hand-work should-be-modified stat", "stat", 2},
      {"variable should-be-modified-var stat", "stat", 2},
      {"header should-be-modified sys/uio.h", "sys/uio.h", 1},
      {"template func-arg-convert free my_free($1) with -m", "free", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    std::vector<TextRule> rules = standard_rules();
    merge_rules(rules, parse_ok(c.added));
    const std::vector<TextRule> added = parse_ok(c.added);
    std::size_t of_name = 0;
    bool added_is_last = false;
    for (const TextRule& rule : rules) {
      if (rule.name != c.name) continue;
      ++of_name;
      // Overwritten at each match, so in the end it tells whether the last rule of that name is
      // the added one.
      added_is_last = same_rule(rule, added[0]);
    }
    EXPECT_EQ(of_name, c.expected_of_name);
    EXPECT_TRUE(added_is_last);
  }
}

}  // namespace
