// The checker against hand-written outputs of every block shape, and against
// outputs broken in the ways a faulty converter would break them.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "conditional_balance.h"
#include "roundtrip_check.h"

namespace {

// Builds the three closing lines of a log. The percentage is an integer division, so 5 converted
// lines of 7 give 500 / 7 = 71, and an output of no lines gives 0 instead of dividing by zero. The
// cases count newline characters, so a last line without one is not in the figures.
std::string statistics(int input, int output, int converted) {
  char text[160];
  std::snprintf(text, sizeof text, "Input File : %8d lines\nOutput File: %8d lines\nConverted  : %8d lines, %8d%%\n",
                input, output, converted, output == 0 ? 0 : converted * 100 / output);
  return text;
}

std::string logged(int line, const char* category, const char* name) {
  char text[160];
  std::snprintf(text, sizeof text, "line %8d: %s %s\n", line, category, name);
  return text;
}

// All five categories are padded to 18 characters, the length of SHOULD-BE-MODIFIED, so the name
// after them starts in the same column. The blanks are part of the expected log text.
const char* const NAME_CONVERT = "FUNC-NAME-CONVERT ";
const char* const ARG_CONVERT = "FUNC-ARG-CONVERT  ";
const char* const MODIFY = "SHOULD-BE-MODIFIED";
const char* const HEADER_DELETE = "HEADER-DELETE     ";
const char* const HEADER_ADD = "HEADER-ADD        ";

// The block before the first line that puts in the Win32 headers.
const std::string HEADERS_BLOCK =
    "#ifndef RT\n#else\n#ifndef NOMINMAX\n#define NOMINMAX\n#endif\n#include <windows.h>\n#endif\n";

// One finished conversion as the checker sees it. The constructor's defaults describe a run that
// ended well: status 0, nothing on standard error and no comment text. The tables below can then
// leave these out with plain braces.
struct Run {
  Run(std::string input_text, std::string output_text, std::string log_text, int exit_status = 0,
      std::string error_text = {}, std::optional<std::string> comment_text = std::nullopt)
      : input(std::move(input_text)), output(std::move(output_text)), log(std::move(log_text)),
        status(exit_status), standard_error(std::move(error_text)), comment(std::move(comment_text)) {}
  std::string input;
  std::string output;
  std::string log;
  int status;
  std::string standard_error;
  // Unset and empty are different cases: unset leaves the checker's own default in place, while an
  // empty string is handed over as the comment text.
  std::optional<std::string> comment;
};

// Carries a Run over into the record the checker takes, with the define name fixed to RT and
// standard output empty. Each input and output in these tests is therefore written with #ifndef
// RT.
CheckResult check(const Run& run) {
  ConversionRecord record;
  record.input = run.input;
  record.output = run.output;
  record.log = run.log;
  record.status = run.status;
  record.standard_error = run.standard_error;
  record.standard_output = std::string_view();
  record.syntax.define_name = "RT";
  // Assigned only when the case gives a text, so that the cases without one also exercise the
  // default syntax.
  if (run.comment) record.syntax.comment = *run.comment;
  return check_conversion(record);
}

// The usual block for one converted line: five lines, all of which count as converted. A case with
// two plain lines around it has 7 output lines, 5 of them converted.
const std::string UNLINK_BLOCK = "#ifndef RT\nunlink(p);\n#else\n_unlink(p);\n#endif\n";

// A conversion that has to be accepted; the label names the row in a failure message, since all
// rows share one test.
struct ShapeCase {
  const char* label;
  Run run;
};

// Guards against a checker that is too strict: each row is a correct conversion, so a verdict
// other than complete means that a valid block shape was misread.
TEST(RoundTrip, EveryBlockShapeReadsBackToItsInput) {
  const ShapeCase cases[] = {
      {"plain copy", {"int a;\nint b;", "int a;\nint b;", statistics(1, 1, 0)}},
      {"else block",
       {"int a;\nunlink(p);\nint b;\n", "int a;\n" + UNLINK_BLOCK + "int b;\n",
        logged(2, NAME_CONVERT, "unlink") + statistics(3, 7, 5)}},
      {"delete block",
       {"#include <aio.h>\nint x;\n", "#ifndef RT\n#include <aio.h>\n#endif\nint x;\n",
        logged(1, HEADER_DELETE, "aio.h") + statistics(2, 4, 3)}},
      {"should-be-modified line",
       {"pid = fork();\n",
        "#ifndef RT\npid = fork();\n#else\npid = fork();\n/* @@@ PORTUN: Should be modified. @@@ */\n#endif\n",
        logged(1, MODIFY, "fork") + statistics(1, 6, 6)}},
      {"two-line comment text",
       {"x;\nunlink(p);\n", "x;\n/* c1 */\n/* c2 */\n" + UNLINK_BLOCK,
        logged(2, NAME_CONVERT, "unlink") + statistics(2, 8, 7), 0, "", "/* c1 */\n/* c2 */\n"}},
      {"comment text without newline",
       {"unlink(p);\n", "/* c */\n" + UNLINK_BLOCK, logged(1, NAME_CONVERT, "unlink") + statistics(1, 6, 6), 0, "",
        "/* c */"}},
      {"empty comment text",
       {"unlink(p);\n", UNLINK_BLOCK, logged(1, NAME_CONVERT, "unlink") + statistics(1, 5, 5), 0, "", ""}},
      {"converted last line without newline",
       {"x;\nunlink(p);", "x;\n" + UNLINK_BLOCK, logged(2, NAME_CONVERT, "unlink") + statistics(1, 6, 5)}},
      {"continued last line",
       {"x;\nunlink(p);\\\n", "x;\n#ifndef RT\nunlink(p);\\\n\n#else\n_unlink(p);\\\n\n#endif\n",
        logged(2, NAME_CONVERT, "unlink") + statistics(2, 8, 7)}},
      {"deleted include continued onto an #endif line",
       {"#include <aio.h>\\\n#endif\nx;\n", "#ifndef RT\n#include <aio.h>\\\n#endif\n#endif\nx;\n",
        logged(1, HEADER_DELETE, "aio.h") + statistics(3, 5, 4)}},
      {"statement holding #endif in a comment",
       {"/* old\n#endif\n*/ unlink(p);\n",
        "#ifndef RT\n/* old\n#endif\n*/ unlink(p);\n#else\n/* old\n#endif\n*/ _unlink(p);\n#endif\n",
        logged(1, NAME_CONVERT, "unlink") + statistics(3, 9, 9)}},
      {"plain #endif right after a block",
       {"#ifdef X\nunlink(p);\n#endif\n", "#ifdef X\n" + UNLINK_BLOCK + "#endif\n",
        logged(2, NAME_CONVERT, "unlink") + statistics(3, 7, 5)}},
      {"arguments across a whole #ifdef group",
       {"mkdir(d,\n#ifdef M\n 1\n#else\n 2\n#endif\n);\n",
        "#ifndef RT\nmkdir(d,\n#ifdef M\n 1\n#else\n 2\n#endif\n);\n#else\n_mkdir(d);\n#endif\n",
        logged(1, ARG_CONVERT, "mkdir") + statistics(7, 11, 11)}},
      {"blocks in both branches of an #if",
       {"#if A\nunlink(a);\n#else\nunlink(b);\n#endif\n",
        "#if A\n#ifndef RT\nunlink(a);\n#else\n_unlink(a);\n#endif\n#else\n#ifndef RT\nunlink(b);\n#else\n_unlink(b);\n"
        "#endif\n#endif\n",
        logged(2, NAME_CONVERT, "unlink") + logged(8, NAME_CONVERT, "unlink") + statistics(5, 13, 10)}},
      {"two conversions in one statement",
       {"dup(unlink(p));\n", "#ifndef RT\ndup(unlink(p));\n#else\n_dup(_unlink(p));\n#endif\n",
        logged(1, NAME_CONVERT, "dup") + logged(1, NAME_CONVERT, "unlink") + statistics(1, 5, 5)}},
      {"headers before the first line",
       {"unlink(p);\n", HEADERS_BLOCK + UNLINK_BLOCK,
        logged(1, HEADER_ADD, "windows.h") + logged(8, NAME_CONVERT, "unlink") + statistics(1, 12, 12)}},
      {"headers on an include line's Win32 side",
       {"#include <stdio.h>\n", "#ifndef RT\n#include <stdio.h>\n#else\n#include <io.h>\n#include <stdio.h>\n#endif\n",
        logged(1, HEADER_ADD, "io.h") + statistics(1, 6, 6)}},
      {"NUL and CR bytes",
       {std::string("a\0b\r\nunlink(p);\r\n", 17), std::string("a\0b\r\n", 5) + "#ifndef RT\nunlink(p);\r\n#else\n_unlink(p);\r\n#endif\n",
        logged(2, NAME_CONVERT, "unlink") + statistics(2, 6, 5)}},
  };
  for (const ShapeCase& c : cases) {
    const CheckResult checked = check(c.run);
    // The checker's own description goes into the message, so a failure shows which rule the row
    // was taken to break.
    EXPECT_EQ(checked.verdict, Verdict::complete) << c.label << ": " << checked.problem;
  }
}

// A run that must not be accepted, with both the verdict and the reason expected for it. The tests
// of finished and of stopped runs share this type.
struct BrokenCase {
  const char* label;
  Run run;
  Verdict verdict;
  const char* problem;  // a part of the expected description
};

// Guards against a checker that is too lenient. Rows mostly damage one thing and keep the rest
// valid, so that the reported problem can be traced to that one damage.
TEST(RoundTrip, BrokenOutputsAreCaught) {
  const std::string input = "int a;\nunlink(p);\nint b;\n";
  const std::string good_log = logged(2, NAME_CONVERT, "unlink") + statistics(3, 7, 5);
  // Two rows fail because of how the preprocessor reads the result. A lone #else inside a wrapped
  // statement would pair with the block's own #ifndef, so each side must balance by itself. After
  // a line ending in a backslash, #ifndef is joined to that line and is no directive at all. In
  // the last row, 139 is 128 + 11, the shell's way of reporting an end by signal 11.
  const BrokenCase cases[] = {
      {"UNIX text altered", {input, "int a;\n#ifndef RT\nunlnk(p);\n#else\n_unlink(p);\n#endif\nint b;\n", good_log},
       Verdict::mismatch, "block at output line 2"},
      {"plain text altered", {input, "int a;\n" + UNLINK_BLOCK + "int c;\n", good_log}, Verdict::mismatch,
       "differs from input line 3"},
      {"text before a block altered", {input, "int z;\n" + UNLINK_BLOCK + "int b;\n", good_log}, Verdict::mismatch,
       "before the first block"},
      {"#endif missing", {input, "int a;\n#ifndef RT\nunlink(p);\n#else\n_unlink(p);\nint b;\n", good_log},
       Verdict::mismatch, "block at output line 2"},
      {"statement lost", {input, "int a;\nint b;\n", good_log}, Verdict::mismatch, "no block"},
      {"newline added to a plain last line", {"x;", "x;\n", statistics(0, 1, 0)}, Verdict::mismatch, "no block"},
      {"comment text missing", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n", good_log, 0, "", "/* c */\n"},
       Verdict::mismatch, "lacks the comment text"},
      {"converted lines miscounted", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n",
                                      logged(2, NAME_CONVERT, "unlink") + statistics(3, 7, 4)},
       Verdict::mismatch, "statistics"},
      {"input lines miscounted", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n",
                                  logged(2, NAME_CONVERT, "unlink") + statistics(2, 7, 5)},
       Verdict::mismatch, "statistics"},
      {"log line at the wrong output line", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n",
                                             logged(3, NAME_CONVERT, "unlink") + statistics(3, 7, 5)},
       Verdict::mismatch, "matches no block"},
      {"block without log line", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n", statistics(3, 7, 5)},
       Verdict::mismatch, "has no log line"},
      {"log names what the statement lacks", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n",
                                              logged(2, NAME_CONVERT, "rmdir") + statistics(3, 7, 5)},
       Verdict::mismatch, "which its statement lacks"},
      {"added header not in the Win32 text",
       {"unlink(p);\n", HEADERS_BLOCK + UNLINK_BLOCK,
        logged(1, HEADER_ADD, "winsock2.h") + logged(8, NAME_CONVERT, "unlink") + statistics(1, 12, 12)},
       Verdict::mismatch, "does not include"},
      {"headers block with other text",
       {"unlink(p);\n", "#ifndef RT\n#else\nint x;\n#endif\n" + UNLINK_BLOCK,
        logged(8, NAME_CONVERT, "unlink") + statistics(1, 9, 9)},
       Verdict::mismatch, "block at output line 1"},
      {"statistics missing", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n", logged(2, NAME_CONVERT, "unlink")},
       Verdict::mismatch, "does not end with the statistics"},
      {"garbage in the log", {input, "int a;\n" + UNLINK_BLOCK + "int b;\n", "hello\n" + good_log}, Verdict::mismatch,
       "log line 1"},
      {"lone #else inside a wrapped statement",
       {"#if A\nmkdir(d,\n#else\n 2);\n#endif\n", "#if A\n#ifndef RT\nmkdir(d,\n#else\n 2);\n#else\n_mkdir(d);\n#endif\n#endif\n",
        logged(2, ARG_CONVERT, "mkdir") + statistics(5, 9, 7)},
       Verdict::mismatch, "UNIX text: #else at line 2 outside any #if"},
      {"block spliced onto the line before",
       {"x \\\nunlink(p);\n", "x \\\n#ifndef RT\nunlink(p);\n#else\n_unlink(p);\n#endif\n",
        logged(2, NAME_CONVERT, "unlink") + statistics(2, 6, 5)},
       Verdict::mismatch, "spliced onto the line before"},
      {"define name in the input", {"RT;\n", "RT;\n", statistics(1, 1, 0)}, Verdict::mismatch, "define name"},
      {"status 0 with a message", {"x;\n", "x;\n", statistics(1, 1, 0), 0, "KVR1002E(cmlc) Out of Memory\n"},
       Verdict::bad_end, "standard error"},
      {"killed by a signal", {"x;\n", "", "", 139}, Verdict::bad_end, "exit status 139"},
  };
  for (const BrokenCase& c : cases) {
    const CheckResult checked = check(c.run);
    EXPECT_EQ(checked.verdict, c.verdict) << c.label << ": " << checked.problem;
    // The verdict alone would prove little, since nearly all rows expect mismatch; the text shows
    // that the row failed for its own reason and not through a slip in the test data.
    EXPECT_NE(checked.problem.find(c.problem), std::string::npos) << c.label << ": " << checked.problem;
  }
}

// A run may stop with an error and still be sound: its output must then hold the complete
// conversion of what came before the failing statement, and nothing of that statement.
TEST(RoundTrip, StoppedRunKeepsTheStatementsBeforeTheFailingOne) {
  const std::string input = "unlink(a);\nunlink(b); x = \"abc\ny;\n";
  const std::string message = "KVR3003E(mtkg) in.c: line 2: newline in string literal\n";
  const std::string before = "#ifndef RT\nunlink(a);\n#else\n_unlink(a);\n#endif\n";
  // The failing statement's own conversion was logged before it failed.
  const std::string log = logged(1, NAME_CONVERT, "unlink") + logged(6, NAME_CONVERT, "unlink") + message;
  // The same message is given as the end of the log and as standard error, with status 1; a
  // stopped run needs all three to agree.
  const CheckResult checked = check({input, before, log, 1, message});
  EXPECT_EQ(checked.verdict, Verdict::stopped) << checked.problem;
  // The identifier is the part of the message before the parenthesis.
  EXPECT_EQ(checked.message_id, "KVR3003E");
  // Only the block that was written counts, although the log names two conversions.
  EXPECT_EQ(checked.blocks, 1u);

  // When the first statement fails there is nothing to keep, so an empty output is right and the
  // log holds just the message.
  const std::string first_line = "KVR3003E(mtkg) in.c: line 1: newline in string literal\n";
  EXPECT_EQ(check({"\"abc\n", "", first_line, 1, first_line}).verdict, Verdict::stopped);
}

TEST(RoundTrip, StoppedRunsThatBreakThePromise) {
  const std::string input = "x;\ny = \"abc\nz;\n";
  const std::string message = "KVR3003E(mtkg) in.c: line 2: newline in string literal\n";
  // The verdicts separate two kinds of failure. A run whose message is absent, doubled or not in
  // the log has ended badly, whatever its output; a run with a proper message but the wrong
  // output, or with statistics after the message, is a mismatch.
  const BrokenCase cases[] = {
      {"failing statement written", {input, "x;\ny = \"abc\n", message, 1, message}, Verdict::mismatch,
       "does not end before"},
      {"output ends inside a line", {input, "x;\ny", message, 1, message}, Verdict::mismatch, "inside a line"},
      {"message only on standard error", {input, "x;\n", "", 1, message}, Verdict::bad_end, "the log"},
      {"no message", {input, "x;\n", "", 1, ""}, Verdict::bad_end, "exactly one message"},
      {"two messages", {input, "x;\n", message + message, 1, message + message}, Verdict::bad_end,
       "exactly one message"},
      {"statistics after the message", {input, "x;\n", message + statistics(3, 1, 0), 1, message}, Verdict::mismatch,
       "statistics"},
  };
  for (const BrokenCase& c : cases) {
    const CheckResult checked = check(c.run);
    EXPECT_EQ(checked.verdict, c.verdict) << c.label << ": " << checked.problem;
    EXPECT_NE(checked.problem.find(c.problem), std::string::npos) << c.label << ": " << checked.problem;
  }
}

TEST(RoundTrip, ManyAmbiguousDirectiveLinesAreDecided) {
  // Every statement and every plain stretch is full of lines the block
  // tails could end at; the reading must still be found, and quickly.
  std::string input, output, log;
  // Output lines written before the current round, so the block of this round starts at one more:
  // 1, 14, 27 and so on.
  int output_lines = 0;
  for (int i = 0; i < 2000; ++i) {
    // The directives stand inside a comment and so are plain text to the preprocessor, yet each
    // looks like an end of the block to a reader that goes by lines alone.
    const std::string statement = "/*\n#endif\n#else\n*/ unlink(p);\n";
    log += logged(output_lines + 1, NAME_CONVERT, "unlink");
    input += statement + "#endif\n#endif\n";
    output += "#ifndef RT\n" + statement + "#else\n/*\n#endif\n#else\n*/ _unlink(p);\n#endif\n#endif\n#endif\n";
    // One round writes #ifndef, 4 lines, #else, 4 lines and #endif, which makes 11 converted
    // lines, then 2 plain ones. Its input is 4 + 2 = 6 lines, hence the 12000 input lines below.
    output_lines += 13;
  }
  const CheckResult checked = check({input, output, log + statistics(12000, output_lines, 2000 * 11)});
  EXPECT_EQ(checked.verdict, Verdict::complete) << checked.problem;
  // Counting the blocks shows that each round was read as a block of its own and that none was
  // merged with the next.
  EXPECT_EQ(checked.blocks, 2000u);
}

TEST(RoundTrip, LongArgumentListOverManyDirectivesIsDecided) {
  // One statement of 20000 lines whose every other line is "#endif", then as
  // many plain ones: each could end the block's tail.
  std::string groups;
  // 10000 balanced pairs make 20000 lines; as the arguments hold whole groups only, the wrapped
  // statement still balances.
  for (int i = 0; i < 10000; ++i) groups += "#if A\n#endif\n";
  const std::string statement = "mkdir(d,\n" + groups + ");\n";
  const std::string plain = groups + "x;\n";
  const std::string input = statement + plain;
  const std::string output = "#ifndef RT\n" + statement + "#else\n_mkdir(d);\n#endif\n" + plain;
  // The statement has 20002 lines and the plain part 20001, together 40003. The block is the
  // statement plus #ifndef, #else, _mkdir and #endif, so 20006 converted lines, and 20006 + 20001
  // = 40007 lines of output.
  const CheckResult checked = check({input, output, logged(1, ARG_CONVERT, "mkdir") + statistics(40003, 40007, 20006)});
  EXPECT_EQ(checked.verdict, Verdict::complete) << checked.problem;
}

TEST(ConditionalBalance, FindsDirectivesAsThePreprocessorDoes) {
  const struct {
    const char* text;
    const char* problem;  // empty when the text balances
  } cases[] = {
      {"#if A\n#elif B\n#else\n#endif\n", ""},
      {"  #  ifdef A\n#endif /* x */\n", ""},
      {"/* #if A */\n", ""},
      {"/*\n#endif\n*/\n", ""},
      {"// #endif\n", ""},
      {"x = \"#endif\";\n", ""},
      {"#define M \\\n#endif\n", ""},
      {"/* a */ #if A\n#endif\n", ""},
      {"#include <a/*b>\n#if A\n#endif\n", ""},
      {"#include <a\\\n#else\n", ""},
      {"#include <\\\n'>' /*\n#else */\n", ""},
      {"#include <a /*\n#endif\n*/\n", ""},
      {"\\\n#if A\n", "#if at line 2 is never closed"},
      {"#\\\r\nendif\n", "#endif at line 1 outside any #if"},
      {"#if A\n", "#if at line 1 is never closed"},
      {"#endif\n", "#endif at line 1 outside any #if"},
      {"#if A\n#else\n#else\n#endif\n", "second #else at line 3"},
      {"#if A\n#else\n#elif B\n#endif\n", "#elif at line 3 after #else"},
      {"x;\n#else\n", "#else at line 2 outside any #if"},
      {"s = \"/*\";\n#endif\n", "#endif at line 2 outside any #if"},
      {"// a \\\n#endif\n#endif\n", "#endif at line 3 outside any #if"},
  };
  for (const auto& c : cases) EXPECT_EQ(check_conditional_balance(c.text), c.problem) << c.text;
}

}  // namespace
