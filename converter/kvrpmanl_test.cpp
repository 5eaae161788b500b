// Recognition at depth: nesting that must convert, and nesting that must stop.
#include "kvrpmanl.h"

#include <gtest/gtest.h>

#include <string>

#include "memory.h"
#include "rule_registry.h"
#include "test_streams.h"

namespace {

// `times` copies of `text` back to back, none for 0. A negative count must not be passed: the cast
// would turn it into a huge size for reserve.
std::string repeated(const std::string& text, int times) {
  std::string result;
  result.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The depth limit counts calls with templates, not brackets: 100000 plain parentheses inside one
// argument are far past 256 and still go through.
TEST(ConvertCall, ParenthesesNestedFarDeeperThanCallsStillConvert) {
  const std::string argument = repeated("(", 100000) + "x" + repeated(")", 100000);
  const Conversion result = convert_text("mkdir(" + argument + ");\n");
  // Searching from "#else" pins the match to the Win32 branch, and running on to "#endif" shows
  // that every closing parenthesis was kept.
  EXPECT_TRUE(result.output.find("#else\n_mkdir(" + argument + ");\n#endif\n") != std::string::npos);
}

// 256 is MAX_CAPTURE_DEPTH itself, the deepest nesting that may still convert.
TEST(ConvertCall, CallsWithTemplatesConvert256Deep) {
  const Conversion result = convert_text(repeated("mkdir(", 256) + "0" + repeated(")", 256) + ";\n");
  EXPECT_TRUE(result.output.find("#else\n" + repeated("_mkdir(", 256) + "0") != std::string::npos);
  // Five lines are one block: #ifndef, the call as written, #else, the converted call, #endif. The
  // nested calls share it.
  EXPECT_TRUE(result.log.find("Converted  :        5 lines") != std::string::npos);
}

TEST(ConvertCallDeathTest, CallsNestedDeeperEndTheRunAtTheOutermostClosingLine) {
  // One call per line: the outermost list is read whole before the check.
  const std::string input = repeated("mkdir(\n", 100000) + "0" + repeated(")\n", 100000);
  EXPECT_EXIT(convert_text(input), testing::ExitedWithCode(1),
              "^KVR3006E\\(manl\\) in.c: line 200000: Function calls nested too deeply\n$");
}

// Number 0 selects the piece's own text, here null and so empty: the template gives g().
const ArgumentPiece NULL_LITERAL = {nullptr, 0, nullptr};
// Any number but 0 is looked up as an argument, and none is found below 1.
const ArgumentPiece NEGATIVE_ARGUMENT = {nullptr, -1, nullptr};

// Rules a user library might get wrong; none may crash the converter.
ConversionRule USER_RULES[] = {
    {nullptr, FUNC_NAME_CONVERT, COND_ALWAYS, "no_name", nullptr, nullptr},
    {nullptr, FUNC_ARG_CONVERT, COND_ALWAYS, "null_piece", "g", &NULL_LITERAL},
    {nullptr, FUNC_ARG_CONVERT, COND_ALWAYS, "negative", "g", &NEGATIVE_ARGUMENT},
    {nullptr, SPECIAL_CONVERT, COND_ALWAYS, "special", nullptr, nullptr},
    {nullptr, SPECIAL | FUNC_NAME_CONVERT, COND_ALWAYS, "free", nullptr, nullptr},
    {nullptr, SPECIAL | SHOULD_BE_MODIFIED, COND_ALWAYS, "sleep", nullptr, nullptr},
    {nullptr, FUNC_NAME_CONVERT | FUNC_ARG_CONVERT, COND_ALWAYS, "five", "g", nullptr},
    {nullptr, SHOULD_BE_MODIFIED | HEADER_CONVERT, COND_ALWAYS, "both.h", "other.h", nullptr},
    {nullptr, HEADER_CONVERT, COND_ALWAYS, "nothing.h", nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr},
};

// The registry is swapped between setup and run, so that only USER_RULES apply. The old one is
// released before its pointer is overwritten, and both streams are read before the run is torn
// down.
Conversion convert_with_user_rules(const std::string& input) {
  start_test_run(input);
  release_registry(test_run());
  test_run().registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry)));
  register_table(test_run(), USER_RULES);
  run_conversion(test_run());
  Conversion result{contents_of(test_run().output), contents_of(test_run().log)};
  end_test_run();
  return result;
}

TEST(UserRules, MissingTextsAreEmptyAndMixedIncludeKindsGoByTheirMark) {
  const Conversion result =
      convert_with_user_rules("no_name(x);\nnull_piece(x);\n#include <both.h>\n#include \"nothing.h\"\n");
  EXPECT_EQ(result.output,
            "#ifndef WIN32\nno_name(x);\n#else\n(x);\n#endif\n"
            "#ifndef WIN32\nnull_piece(x);\n#else\ng();\n#endif\n"
            "#ifndef WIN32\n#include <both.h>\n#else\n#include <both.h>\n"
            "/* @@@ PORTUN: Should be modified. @@@ */\n#endif\n"
            "#ifndef WIN32\n#include \"nothing.h\"\n#else\n#include \"\"\n#endif\n");
  // Two blocks of five lines come first, so this one starts at 11. The category is blank because a
  // mixed kind equals no single entry of the category table.
  EXPECT_TRUE(result.log.find("line       11:                    both.h\n") != std::string::npos);
}

// free and sleep are written with an argument, yet their mixed kinds leave none captured, so
// argument 1 is missing. The kind of "five" matches no case of build_replacement.
TEST(UserRulesDeathTest, BrokenRulesEndTheRunWithTheirMessage) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"negative(x);\n", "^KVR3005E\\(mrpl\\) in.c: line 1: Too few arguments to function \\(negative:#-1\\)\n$"},
      {"special(x);\n", "^KVR9000E\\(manl\\) Logical Error\\(kvrpmanl.cpp:.+\\)\n$"},
      {"free(p);\n", "^KVR3005E\\(mrpl\\) in.c: line 1: Too few arguments to function \\(free:#1\\)\n$"},
      {"sleep(1);\n", "^KVR3005E\\(mrpl\\) in.c: line 1: Too few arguments to function \\(sleep:#1\\)\n$"},
      {"five(x);\n", "^KVR9000E\\(mrpl\\) Logical Error\\(kvrpmrpl.cpp:.+\\)\n$"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.input);
    // Each input runs in a child process, as the fatal error ends the process it occurs in.
    EXPECT_EXIT(convert_with_user_rules(row.input), testing::ExitedWithCode(1), row.message);
  }
}

}  // namespace
