// Rules as text: what is written reads back the same, and merging keeps the
// rule the converter is to meet.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_source.h"
#include "rule_records.h"
#include "rule_set.h"
#include "rule_text.h"

namespace {

// Two rules are equal only if each field matches; needs and after_including compare in order as
// well, so the same headers in another order count as a different rule. The test on the number of
// pieces comes first, so that the loop below can index both lists with one counter.
bool same_rule(const TextRule& a, const TextRule& b) {
  if (a.table != b.table || a.kind != b.kind || a.condition != b.condition || a.name != b.name ||
      a.replacement != b.replacement || a.pieces.size() != b.pieces.size() || a.needs != b.needs ||
      a.after_including != b.after_including)
    return false;
  for (std::size_t i = 0; i < a.pieces.size(); ++i)
    if (a.pieces[i].arg_number != b.pieces[i].arg_number || a.pieces[i].text != b.pieces[i].text) return false;
  return true;
}

// Rebuilds a TextRule from a record, so that same_rule can compare the two forms. A record holds
// no lists of its own: it has a first index and a count into the pieces and headers shared by the
// whole RuleRecords, and its strings are looked up through records.text.
TextRule rule_of_record(const RuleRecords& records, const RuleRecord& record) {
  TextRule rule{record.table, record.kind, record.condition, std::string(records.text(record.name)),
                std::string(records.text(record.replacement)), {}, {}, {}};
  for (std::uint32_t p = 0; p < record.piece_count; ++p) {
    const RecordPiece& piece = records.pieces[record.first_piece + p];
    // Only a literal piece has its text looked up; an argument piece gets an empty text, which is
    // what same_rule expects beside an argument number.
    rule.pieces.push_back({piece.arg_number, piece.arg_number == 0 ? std::string(records.text(piece.text)) : ""});
  }
  // One run of headers holds both clauses, the needs first. With need_count 1 and after_count 2, h
  // = 0 goes to needs and h = 1 and 2 go to after_including.
  for (std::uint32_t h = 0; h < record.need_count + record.after_count; ++h)
    (h < record.need_count ? rule.needs : rule.after_including)
        .emplace_back(records.text(records.headers[record.first_header + h]));
  return rule;
}

// Parses text that is meant to be free of errors. Each error is reported as a test failure but
// does not stop the test, so callers that index the result check its size with ASSERT_EQ first.
std::vector<TextRule> parse_ok(const std::string& text) {
  std::vector<TextRule> rules;
  std::vector<RuleError> errors;
  parse_rules(text, "test.rules", rules, errors);
  for (const RuleError& error : errors) ADD_FAILURE() << error_line(error);
  return rules;
}

TEST(RuleText, EveryWrittenRuleReadsBackEqual) {
  std::vector<TextRule> rules = standard_rules();
  // Texts that a bare field or piece could not carry.
  rules.push_back({RuleTable::call_template, FUNC_ARG_CONVERT, COND_WITH_M, "odd", "\"quoted\"\\",
                   {{0, " lead"}, {0, "a, b"}, {0, "f(x"}, {0, "$1"}, {0, "tab\there"}, {0, "\xE3\x81\x82"},
                    {0, "#"}, {7, ""}, {0, "x)"}}, {}, {}});
  // A replacement with no pieces has to read back with an empty list, not with one empty piece.
  rules.push_back({RuleTable::call_template, FUNC_ARG_CONVERT, COND_ALWAYS, "none", "f", {}, {}, {}});
  rules.push_back({RuleTable::header, HEADER_CONVERT, COND_ALWAYS, "odd#name.h", "new\xE3.h", {}, {}, {}});
  // Name and replacement are the very words that open a condition, and a real condition follows
  // them; all three must come back in their own fields.
  rules.push_back({RuleTable::function, FUNC_NAME_CONVERT, COND_WITHOUT_F, "with", "without", {}, {}, {}});
  // Clauses, with headers that a bare word would read as a clause word.
  rules.push_back({RuleTable::function, FUNC_NAME_CONVERT, COND_WITH_F, "close", "closesocket", {},
                   {"winsock2.h"}, {"sys/socket.h", "netinet/in.h"}});
  rules.push_back({RuleTable::call_template, FUNC_ARG_CONVERT, COND_ALWAYS, "pipe", "_pipe", {{1, ""}},
                   {"io.h", "fcntl.h"}, {}});
  // A kind that takes no replacement: the empty string must survive without a field standing for
  // it on the line.
  rules.push_back({RuleTable::header, HEADER_HIDE, COND_ALWAYS, "unistd.h", "", {}, {}, {}});
  rules.push_back({RuleTable::header, HEADER_DELETE, COND_WITH_M, "needs", "", {},
                   {"needs", "after", "with", "without", "odd#.h"}, {"with", "needs"}});
  rules.push_back({RuleTable::hand_work, SHOULD_BE_MODIFIED, COND_ALWAYS, "read", "", {}, {}, {"sys/socket.h"}});
  std::string text;
  // format_rule gives no newline, so it is added here; parse_rules takes one rule a line.
  for (const TextRule& rule : rules) text += format_rule(rule) + "\n";
  const std::vector<TextRule> read = parse_ok(text);
  ASSERT_EQ(read.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_TRUE(same_rule(read[i], rules[i])) << format_rule(rules[i]);
}

// The records a run reads hold what TextRule holds, line for line (no
// condition, clause or piece left over from the line before), and merge
// over the standard rules to the same set.
TEST(RuleRecords, ReadAndMergeAsTextRulesDo) {
  // Lines with much on them stand before lines with little: the free rule has a replacement, three
  // pieces, a condition and a needs clause, and the read rule after it has none of these. Anything
  // not reset between lines would show up there. The bogus line checks that a faulty line adds no
  // record and that the next one still parses.
  const std::string text =
      "template  func-arg-convert  free  my_free($1, \"a, b\", x)  with -m  needs my.h\n"
      "hand-work should-be-modified read\n"
      "bogus line\n"
      "function  func-name-convert close closesocket with -f after including sys/socket.h netdb.h needs winsock2.h\n"
      "variable  should-be-modified-var errno\n"
      "function  func-name-convert close my_close without -f\n"
      "header    header-delete  sys/uio.h\n";
  std::vector<TextRule> rules;
  RuleRecords records;
  std::vector<RuleError> rule_errors;
  std::vector<RuleError> record_errors;
  parse_rules(text, "t.rules", rules, rule_errors);
  parse_rules(text, "t.rules", records, record_errors);
  // Seven lines with one faulty give the same number of rules in both forms; the loop pairs them
  // by position.
  ASSERT_EQ(records.rules.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i)
    EXPECT_TRUE(same_rule(rule_of_record(records, records.rules[i]), rules[i])) << format_rule(rules[i]);
  ASSERT_EQ(record_errors.size(), 1u);
  // Equal text means that both parsers name the same file and line and describe the fault in the
  // same words.
  EXPECT_EQ(error_line(record_errors[0]), error_line(rule_errors[0]));

  std::vector<TextRule> merged = standard_rules();
  merge_rules(merged, rules);
  RuleRecords merged_records;
  append_standard_records(merged_records);
  // Has to be taken after the standard records are in and before the text is parsed: it is the
  // index at which the added records begin, and merge_added_records tells old from new by it.
  const std::size_t first_added = merged_records.rules.size();
  parse_rules(text, "t.rules", merged_records, record_errors);
  merge_added_records(merged_records, first_added);
  ASSERT_EQ(merged_records.rules.size(), merged.size());
  // The comparison is by position, so both merges must leave the rules in the same order and not
  // merely keep the same ones.
  for (std::size_t i = 0; i < merged.size(); ++i)
    EXPECT_TRUE(same_rule(rule_of_record(merged_records, merged_records.rules[i]), merged[i])) << format_rule(merged[i]);
}

TEST(RuleText, TemplatePiecesAreTrimmedLiteralsOrArguments) {
  const std::vector<TextRule> read = parse_ok(
      "  template func-arg-convert m VirtualAlloc( NULL ,$1,MEM_RESERVE | MEM_COMMIT , sizeof(a, b) )# note\r\n"
      "\t# a comment line\n\n"
      "template func-arg-convert e ExitProcess ()\n");
  // Four lines give two rules: the comment line after a tab and the blank line add none, and the
  // first line ends in a comment and a carriage return that must not reach its last piece.
  ASSERT_EQ(read.size(), 2u);
  const std::vector<TemplatePiece>& pieces = read[0].pieces;
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].text, "NULL");
  EXPECT_EQ(pieces[1].arg_number, 1);
  EXPECT_EQ(pieces[2].text, "MEM_RESERVE | MEM_COMMIT");
  // The comma inside the nested parentheses does not split the piece, so there are four pieces and
  // not five.
  EXPECT_EQ(pieces[3].text, "sizeof(a, b)");
  // The space before the parentheses is no part of the replacement, and empty parentheses give no
  // pieces.
  EXPECT_EQ(read[1].replacement, "ExitProcess");
  EXPECT_TRUE(read[1].pieces.empty());
}

TEST(RuleText, ClausesFollowTheConditionInTheirOrder) {
  const std::vector<TextRule> read = parse_ok(
      "function func-name-convert close closesocket with -f after including sys/socket.h netdb.h needs winsock2.h\n"
      "header header-hide unistd.h needs io.h process.h  # the standard row kept for UNIX\n"
      "hand-work should-be-modified read after including sys/socket.h\n");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].condition, COND_WITH_F);
  EXPECT_EQ(read[0].after_including, (std::vector<std::string>{"sys/socket.h", "netdb.h"}));
  EXPECT_EQ(read[0].needs, (std::vector<std::string>{"winsock2.h"}));
  EXPECT_EQ(read[1].kind, static_cast<std::uint32_t>(HEADER_HIDE));
  // The list of headers runs to the comment, whose words must not be taken for more headers.
  EXPECT_EQ(read[1].needs, (std::vector<std::string>{"io.h", "process.h"}));
  EXPECT_TRUE(read[1].after_including.empty());
  EXPECT_EQ(read[2].condition, COND_ALWAYS);
  // With no replacement and no condition, the clause follows the name directly.
  EXPECT_EQ(read[2].after_including, (std::vector<std::string>{"sys/socket.h"}));
}

// A later rule takes the place of every earlier one the same lookup of one
// run would find, in any table; the others stay.
TEST(RuleSet, LaterRulesReplaceWhatTheSameLookupWouldFind) {
  // The counts include the added rule. Adding the stat tag gives 3, so two standard stat rules
  // stay; the hand-work rule and the variable rule each take the place of one of these, which
  // gives 2. For close, a rule with -f leaves the one for runs without -f, while a rule with no
  // condition replaces both kinds of run and leaves 1.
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
      // A tag is met after struct alone: the name's rules stay.
      {"variable should-be-modified-tag stat", "stat", 3},
      {"header should-be-modified sys/uio.h", "sys/uio.h", 1},
      {"template func-arg-convert free my_free($1) with -m", "free", 1},
      // The places before the include keep the standard rule.
      {"hand-work should-be-modified read with -f after including sys/socket.h", "read", 3},
      {"function func-name-convert close closesocket with -f after including sys/socket.h", "close", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    // A fresh standard set for each case, so that no merge carries over into the next count.
    std::vector<TextRule> rules = standard_rules();
    merge_rules(rules, parse_ok(c.added));
    const std::vector<TextRule> added = parse_ok(c.added);
    std::size_t of_name = 0;
    bool added_is_last = false;
    for (const TextRule& rule : rules) {
      if (rule.name != c.name) continue;
      ++of_name;
      // Overwritten at each rule of the name, so after the loop it tells whether the last of them
      // is the added one. Rules of other names may stand after it.
      added_is_last = same_rule(rule, added[0]);
    }
    EXPECT_EQ(of_name, c.expected_of_name);
    EXPECT_TRUE(added_is_last);
  }
}

// A library names a clause's rule by name, kind and condition, and meets
// its tables in a fixed order: rule sets it cannot hold are refused.
TEST(LibrarySource, RefusesRulesItWouldMisplace) {
  // The rules go to library_fault as parsed, without a merge, so competing rules stay side by side
  // in the order written. The pairs show that order and condition both matter: a hand-work rule
  // with a clause is refused after a function rule with the same -f, but accepted when that
  // function rule is for runs without -f.
  const struct {
    const char* rules;
    const char* fault;  // a piece of the fault, or "" when the library can hold them
  } cases[] = {
      {"function func-name-convert close _close with -f\n"
       "function func-name-convert close closesocket with -f after including sys/socket.h",
       "would go to an earlier rule"},
      {"function func-name-convert read _read with -f\n"
       "hand-work should-be-modified read with -f after including sys/socket.h",
       "would stand behind its function rule"},
      {"hand-work should-be-modified read with -f\n"
       "function func-name-convert read recv with -f after including sys/socket.h", ""},
      {"function func-name-convert read _read without -f\n"
       "hand-work should-be-modified read with -f after including sys/socket.h", ""},
      {"function func-name-convert close _close needs io.h\nfunction func-name-convert close _close", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    const std::string fault = library_fault(parse_ok(c.rules));
    // The empty fault is compared exactly, because a search for an empty string succeeds in any
    // text and would let a real fault pass.
    if (*c.fault == '\0') EXPECT_EQ(fault, "");
    else EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

TEST(RuleSet, AnAfterIncludingRuleGivesWayToALaterRule) {
  std::vector<TextRule> rules = parse_ok("hand-work should-be-modified read after including sys/socket.h");
  merge_rules(rules, parse_ok("function func-name-convert read my_read\n"
                              "hand-work should-be-modified write after including sys/socket.h\n"
                              "hand-work should-be-modified write after including netdb.h"));
  // Four rules go in and two stay. The plain function rule replaces the earlier read rule although
  // that one has a clause, since it applies from the first line on. Of the two write rules the
  // later one wins, even though both came in the same added set and name different headers.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].name, "read");
  EXPECT_EQ(rules[0].replacement, "my_read");
  EXPECT_EQ(rules[1].after_including, (std::vector<std::string>{"netdb.h"}));
}

}  // namespace
