/*
 * Checks which names count as defined after a run of conditional directives, and that deep nesting
 * stays in step. A small splitter turns each directive line into the calls the class expects: the
 * word first, then its tokens, then the end. One test runs a table of short sequences, each on a
 * fresh object; the other opens and closes far more levels than are kept.
 */
#include "tested_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "tokenizer.h"

namespace {

// Feeds one directive line ("ifdef X", "if defined(A) && B") as the scan's
// tokens: the word, then identifiers and single bytes.
void directive(TestedNames& tested, std::string_view line) {
  std::size_t at = 0;
  bool first = true;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    // A byte that starts no identifier is its own token, so "&&" and "||" arrive as two calls.
    int token = static_cast<unsigned char>(line[at]);
    if (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_') {
      while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
      token = TOKEN_IDENT;
    }
    if (first)
      tested.start_directive(line.substr(at, end - at));
    else
      tested.directive_token(token, line.substr(at, end - at));
    first = false;
    at = end;
  }
  tested.end_directive();
}

TEST(TestedNames, HoldsWhatEnclosingConditionalsTestAsDefined) {
  struct Case {
    const char* directives[3];
    const char* name;
    bool held;
  };
  const Case cases[] = {
      {{"ifdef SIGHUP"}, "SIGHUP", true},
      {{"ifdef SIGHUP"}, "SIGINT", false},
      {{"ifndef SIGHUP"}, "SIGHUP", false},
      {{"if defined(A) && defined B"}, "B", true},
      {{"if defined(A) && defined B"}, "A", true},
      {{"if !defined(A)"}, "A", false},
      {{"if !(defined(A) && defined(B))"}, "A", false},
      {{"if !(defined A) && defined(B)"}, "B", true},
      {{"if defined(A) && !defined(B)"}, "A", true},
      {{"if defined(A) || defined(B)"}, "A", false},
      {{"if defined(A) ? 1 : 0"}, "A", false},
      {{"if A"}, "A", false},
      {{"ifdef A", "else"}, "A", false},
      {{"ifdef A", "elif defined(B)"}, "B", true},
      {{"ifdef A", "elif defined(B)"}, "A", false},
      {{"ifdef A", "ifdef B"}, "A", true},
      {{"ifdef A", "ifdef B", "endif"}, "B", false},
      {{"ifdef A", "ifdef B", "endif"}, "A", true},
      {{"ifdef A", "endif", "endif"}, "A", false},
  };
  for (const Case& c : cases) {
    TestedNames tested;
    std::string trace;
    for (const char* line : c.directives) {
      // Entries a case leaves out are null, so the first null ends its sequence.
      if (line == nullptr) break;
      directive(tested, line);
      // The trace names the failing case, as all cases share one assertion.
      trace += std::string("#") + line + "; ";
    }
    EXPECT_EQ(tested.holds(c.name), c.held) << trace << c.name;
  }
}

TEST(TestedNames, DeepNestingKeepsBoundedLevelsAndClosesInOrder) {
  TestedNames tested;
  directive(tested, "ifdef OUTER");
  // With OUTER this makes depth 1001, of which 64 levels are kept: OUTER and 63 of DEEP.
  for (int i = 0; i < 1000; ++i) directive(tested, "ifdef DEEP");
  EXPECT_TRUE(tested.holds("OUTER"));
  // The first 937 only lower the depth to 64, the other 63 pop DEEP, and OUTER remains.
  for (int i = 0; i < 1000; ++i) directive(tested, "endif");
  EXPECT_TRUE(tested.holds("OUTER"));
  directive(tested, "endif");
  EXPECT_FALSE(tested.holds("OUTER"));
  EXPECT_FALSE(tested.holds("DEEP"));
}

}  // namespace
