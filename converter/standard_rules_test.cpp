// Every standard rule on a file of a few thousand lines: it converts without
// error, logs each rule, and the UNIX text of the output is the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "conversion_rule.h"
#include "test_streams.h"

namespace {

// One of the three bits is enough to have the name written as a call with arguments; a rule with
// none of them gets a declaration.
bool is_call_kind(std::uint32_t kind) { return (kind & (FUNC_NAME_CONVERT | FUNC_ARG_CONVERT | SHOULD_BE_MODIFIED)) != 0; }

// One use of every rule of `table` that takes part in a run with these options.
void write_uses(std::string& source, int& uses, const ConversionRule* table, const RunOptions& options,
                bool is_header_table) {
  // The table ends at the entry whose name is null.
  for (const ConversionRule* rule = table; rule->name != nullptr; ++rule) {
    // Without options this admits COND_ALWAYS and COND_WITHOUT_F, with both options COND_ALWAYS,
    // COND_WITH_F and COND_WITH_M, so the two runs together reach all four conditions.
    const bool takes_part = rule->condition == COND_ALWAYS ||
                            (rule->condition == COND_WITHOUT_F && options.convertio == 0) ||
                            (rule->condition == COND_WITH_F && options.convertio == 1) ||
                            (rule->condition == COND_WITH_M && options.convertmem == 1);
    if (!takes_part) continue;
    const std::string name = rule->name;
    // The name inside a comment must stay unconverted: a block or log line for it would push the
    // counts above `uses`.
    source += "/* " + name + " */\n";
    // `uses` runs on across the tables and picks the spelling: at 0, 3, 6 a call's arguments span
    // two lines, which must end up in one block.
    if (is_header_table)
      source += uses % 2 == 0 ? "#include <" + name + ">\n" : "# include \"" + name + "\"  // header\n";
    else if (is_call_kind(rule->kind))
      source += uses % 3 == 0 ? "    r = " + name + "(a,\n\tb);\n" : "    r = " + name + " (a, b) + 1;\n";
    else
      source += "    " + name + " v;\n";
    source += "\n";
    ++uses;
  }
}

// The output without comment texts, directives of blocks and #else parts.
std::string unix_text(const std::string& output) {
  std::istringstream lines(output);
  std::string line, text;
  enum { OUTSIDE, UNIX_PART, WIN32_PART } part = OUTSIDE;
  while (std::getline(lines, line)) {
    if (part == OUTSIDE && line == "#ifndef WIN32") {
      // A block without an #else part goes from here straight to #endif.
      part = UNIX_PART;
    } else if (part != OUTSIDE && line == "#endif") {
      part = OUTSIDE;
    } else if (part == UNIX_PART && line == "#else") {
      part = WIN32_PART;
    } else if (part != WIN32_PART) {
      // getline drops the newline, so it is put back; the comparison is exact because the source
      // ends with one.
      text += line + "\n";
    }
  }
  return text;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search moves on by one byte, so overlapping matches count: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(StandardRules, EveryRuleConvertsAndTheUnixTextStaysTheInput) {
  for (const bool with_options : {false, true}) {
    SCOPED_TRACE(with_options ? "-f -m" : "no options");
    RunOptions options{};
    options.convertio = with_options ? 1 : 0;
    options.convertmem = with_options ? 1 : 0;
    std::string source = "int main(void)\n{\n";
    int uses = 0;
    for (const ConversionRule* table : {kvrtfcvt, kvrtvcvt, kvrtacvt, kvrticvt})
      write_uses(source, uses, table, options, false);
    source += "}\n";
    write_uses(source, uses, kvrthcvt, options, true);
    // Nearly empty tables would satisfy the comparisons below with next to nothing converted.
    EXPECT_GT(std::count(source.begin(), source.end(), '\n'), 2900);

    const Conversion result = convert_text(source, with_options, with_options);
    EXPECT_EQ(unix_text(result.output), source);
    // The newline put in front lets an entry on the log's first line match too.
    EXPECT_EQ(count_of("\n" + result.log, "\nline "), static_cast<std::size_t>(uses));
    // Two uses sharing a block, or one split over two, would break this equality.
    EXPECT_EQ(count_of(result.output, "#ifndef WIN32\n"), static_cast<std::size_t>(uses));
  }
}

}  // namespace
