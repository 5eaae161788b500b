// Replacement builders and log lines, from rules and captured arguments.
#include "kvrpmrpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory.h"
#include "test_streams.h"

namespace {

// One piece of a rule's template: arg_number 0 puts `text` in literally, and a number from 1 up
// names an argument, with `text` then ignored.
struct Piece {
  std::int32_t arg_number;
  const char* text;
};

// One row holds both a rule and the captured call it is applied to. `expected` distinguishes a
// null replacement, where the name stays as written, from an empty one.
struct BuilderCase {
  const char* name;
  std::uint32_t kind;
  const char* rule_name;
  const char* replacement;
  std::vector<Piece> pieces;
  std::string call;  // from just past the name through "("
  std::vector<std::string> arguments;
  const char* expected;  // null: no replacement
};

// Tests below pick rows by index (0, 6, 7, 9, 11 and 12), so new rows belong at the end.
const BuilderCase BUILDER_CASES[] = {
    {"name", FUNC_NAME_CONVERT, "dup", "_dup", {}, "", {}, "_dup"},
    {"leading blank kept", FUNC_NAME_CONVERT, "max", " _max", {}, "", {}, " _max"},
    {"variable", VAR_NAME_CONVERT, "pid_t", "int", {}, "", {}, "int"},
    {"null replacement is empty", FUNC_NAME_CONVERT, "f", nullptr, {}, "", {}, ""},
    {"marked name unchanged", SHOULD_BE_MODIFIED, "fork", nullptr, {}, "(", {}, nullptr},
    {"marked variable unchanged", SHOULD_BE_MODIFIED_VAR, "v", nullptr, {}, "", {}, nullptr},
    {"swapped arguments", FUNC_ARG_CONVERT, "realpath", "_fullpath", {{2, nullptr}, {1, nullptr}, {0, "_MAX_PATH"}},
     "(", {"name", " buf"}, "_fullpath( buf,name,_MAX_PATH)"},
    {"call opening kept", FUNC_ARG_CONVERT, "malloc", "VirtualAlloc",
     {{0, "NULL"}, {1, nullptr}, {0, "MEM_RESERVE|MEM_COMMIT"}, {0, "PAGE_READWRITE"}}, " /* size */\n (", {"n"},
     "VirtualAlloc /* size */\n (NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE)"},
    {"no pieces", FUNC_ARG_CONVERT, "f", "g", {}, " (", {"a"}, "g ()"},
    {"argument twice, another dropped", FUNC_ARG_CONVERT, "f", "g", {{1, nullptr}, {1, nullptr}}, "(", {"a", "b"},
     "g(a,a)"},
    {"null literal is empty", FUNC_ARG_CONVERT, "f", "g", {{0, nullptr}, {1, nullptr}}, "(", {"a"}, "g(,a)"},
    {"free", SPECIAL_CONVERT, "free", nullptr, {}, " (", {"p", "ignored"},
     "(VirtualFree (p, 0, MEM_DECOMMIT), VirtualFree (p, 0, MEM_RELEASE))"},
    {"sleep", SPECIAL_CONVERT, "sleep", nullptr, {}, " (", {"n / 2"}, "Sleep ((n / 2) * 1000)"},
};

std::vector<ArgumentPiece> pieces_of(const std::vector<Piece>& pieces) {
  // Sized up front because the elements point at each other: growing the vector later would leave
  // the `next` pointers dangling. Returning it moves or elides the vector, so the elements stay
  // where they are.
  std::vector<ArgumentPiece> list(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i)
    list[i] = {i + 1 < pieces.size() ? &list[i + 1] : nullptr, pieces[i].arg_number, pieces[i].text};
  return list;
}

// Builds as convert_call does, over a call text "name<call>args...)": the
// call as written holds `written` (the arguments' own text, before any
// conversion inside them made them longer), and the arguments arrive as
// `arguments`.
std::string build(const BuilderCase& row, const std::vector<std::string>& arguments, const std::string& written) {
  // Must outlive the builder call, since the rule's arg_template points into it.
  const std::vector<ArgumentPiece> pieces = pieces_of(row.pieces);
  const ConversionRule rule = {nullptr, row.kind, COND_ALWAYS, row.rule_name, row.replacement,
                               pieces.empty() ? nullptr : pieces.data()};
  std::vector<ArgumentSpan> spans(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i)
    spans[i] = {i + 1 < spans.size() ? &spans[i + 1] : nullptr, arguments[i].data(),
                arguments[i].data() + arguments[i].size()};
  // Builders copy only the opening from this text; argument bytes come from the spans. Its whole
  // length still matters, because ArgumentBudget derives its limit from it.
  const std::string call = row.call + written + ")";
  CallCapture capture{};
  capture.run = &test_run();
  capture.name_end = call.data();
  capture.open_paren = call.data() + row.call.size() - 1;
  capture.call_end = call.data() + call.size();
  capture.arguments = spans.empty() ? nullptr : spans.data();
  // build_replacement has no case for SPECIAL_CONVERT and would end the run, so the free and sleep
  // rows call their builders directly.
  if ((row.kind & SPECIAL) == 0)
    build_replacement(capture, rule);
  else if (std::string(row.rule_name) == FREE_NAME)
    build_free_call(capture);
  else
    build_sleep_call(capture);
  std::string text = capture.replacement == nullptr ? "<none>" : std::string(capture.replacement, capture.replacement_length);
  // The length leaves out the terminator. For free and sleep this byte is the last of an exactly
  // sized block: the 62 in build_free_call is 61 bytes of fixed text plus the terminator.
  if (capture.replacement != nullptr) {
    EXPECT_EQ(capture.replacement[capture.replacement_length], '\0');
  }
  // `text` is already a copy. For a plain name `owned` is still null, as the replacement is the
  // rule's own string.
  free_block(capture.owned);
  return text;
}

// For rows where conversion changed nothing inside the arguments: the written call holds the same
// text as the spans.
std::string build(const BuilderCase& row, const std::vector<std::string>& arguments) {
  std::string written;
  for (const std::string& argument : arguments) written += (written.empty() ? "" : ",") + argument;
  return build(row, arguments, written);
}

TEST(Builders, ReplacementOfEachCase) {
  for (const BuilderCase& row : BUILDER_CASES) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(build(row, row.arguments), row.expected == nullptr ? "<none>" : row.expected);
  }
}

TEST(Builders, LongAndBinaryArgumentsArriveWhole) {
  // With 31 bytes already in the 1024-byte buffer, 4007 of the 5000 are missing, so a single
  // growth of four steps takes it to 5120.
  const BuilderCase& malloc_row = BUILDER_CASES[7];
  const std::string long_argument(5000, 'x');
  EXPECT_EQ(build(malloc_row, {long_argument}),
            "VirtualAlloc /* size */\n (NULL," + long_argument + ",MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE)");
  // The explicit length keeps the bytes after the NUL, which a builder relying on strlen would
  // drop.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(build(BUILDER_CASES[11], {with_nul}), "(VirtualFree (" + with_nul + ", 0, MEM_DECOMMIT), VirtualFree (" +
                                                       with_nul + ", 0, MEM_RELEASE))");
}

TEST(Builders, CapacityGrowsInWholeSteps) {
  auto* buffer = static_cast<char*>(alloc_zeroed(1024));
  std::size_t capacity = 1024;
  // 24 bytes are free, so exactly 24 fit without growth and 25 cost a whole step. In the last call
  // 48 are free and 2952 missing, which rounds up to three steps: 2048 + 3072 = 5120.
  ensure_capacity(buffer, capacity, 1000, 24);
  EXPECT_EQ(capacity, 1024u);
  ensure_capacity(buffer, capacity, 1000, 25);
  EXPECT_EQ(capacity, 2048u);
  ensure_capacity(buffer, capacity, 2000, 3000);
  EXPECT_EQ(capacity, 5120u);
  free_block(buffer);
}

TEST(BuildersDeathTest, MissingArgumentsEndTheRunNamingWhere) {
  test_run().options.insrcname = "in.c";
  test_run().input_lines = 7;
  // The template asks for argument 2 first, so a call with one argument fails there and the
  // message names #2.
  const BuilderCase& realpath_row = BUILDER_CASES[6];
  EXPECT_EXIT(build(realpath_row, {"a"}), testing::ExitedWithCode(1),
              "^KVR3005E\\(mrpl\\) in.c: line 7: Too few arguments to function \\(realpath:#2\\)\n$");
  BuilderCase negative = realpath_row;
  // 0 would mean literal text; a negative number goes to argument_at, which finds nothing below 1.
  negative.pieces = {{-1, nullptr}};
  EXPECT_EXIT(build(negative, {"a"}), testing::ExitedWithCode(1), "\\(realpath:#-1\\)\n$");
  EXPECT_EXIT(build(BUILDER_CASES[11], {}), testing::ExitedWithCode(1), "\\(free:#1\\)\n$");
  EXPECT_EXIT(build(BUILDER_CASES[12], {}), testing::ExitedWithCode(1), "\\(sleep:#1\\)\n$");
  // The run is shared between tests, so the name and line set above must not stay behind.
  test_run() = ConverterRun{};
}

// Nested calls that repeat an argument double at every level; the repeated
// bytes may be many times the call as written, but not without bound.
TEST(BuildersDeathTest, RepeatedArgumentsAreBoundedByTheCallAsWritten) {
  const BuilderCase& twice_row = BUILDER_CASES[9];
  const BuilderCase& free_row = BUILDER_CASES[11];
  const std::string grown(6000, 'x');
  // The 2 on each side are "g(" and ",)".
  EXPECT_EQ(build(twice_row, {grown}, grown).size(), 2 + 2 * grown.size() + 2);
  // The written call " (p)" is 4 bytes, so the budget is 16 * 4 + 4096 + 4000 = 8160, just enough
  // for the two copies of 4000. The 65 is 61 bytes of fixed text plus the two-byte opening twice.
  EXPECT_EQ(build(free_row, {std::string(4000, 'x')}, "p").size(), 2 * 4000 + 65);
  // A longer written call raises the limit: 16 * 1003 + 4096 + 12000 = 32144 covers the 24000
  // bytes taken. With "p" as written, the same argument is refused below.
  EXPECT_EQ(build(free_row, {grown + grown}, std::string(1000, 'p')).size(), 4 * grown.size() + 65);
  const char* message = "^KVR3007E\\(mrpl\\) in.c: line 7: Converted function call too long\n$";
  // Runs inside EXPECT_EXIT's child process, so the run started here never reaches the parent and
  // needs no end_test_run.
  const auto build_in_run = [](const BuilderCase& row, const std::string& argument) {
    start_test_run("");
    test_run().input_lines = 7;
    build(row, {argument}, "p");
  };
  // The first copy fits, but leaves only 16 * 3 + 4096 = 4144 bytes for the second copy of 12000.
  EXPECT_EXIT(build_in_run(twice_row, grown + grown), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(build_in_run(free_row, grown + grown), testing::ExitedWithCode(1), message);
}

TEST(BuildersDeathTest, KindOutsideTheBuilderTableIsALogicalError) {
  BuilderCase combined = BUILDER_CASES[0];
  // The switch compares the whole value, so two valid kinds combined match no case.
  combined.kind = FUNC_NAME_CONVERT | FUNC_ARG_CONVERT;
  EXPECT_EXIT(build(combined, {}), testing::ExitedWithCode(1), "^KVR9000E\\(mrpl\\) Logical Error\\(kvrpmrpl.cpp:.+\\)\n$");
}

TEST(ConversionLog, LineNumberCategoryAndTextAsWritten) {
  start_test_run("");
  const std::string name = "malloc";
  // The log reports output_lines + 1, hence 42.
  test_run().output_lines = 41;
  log_conversion(test_run(), name.data(), name.data() + name.size(), FUNC_ARG_CONVERT);
  // A combined kind matches no category word and gets 18 blanks, which keeps the text in its
  // column. The end pointer alone limits the name to "mal".
  log_conversion(test_run(), name.data(), name.data() + 3, SHOULD_BE_MODIFIED | HEADER_CONVERT);
  // Nine digits exceed the field: the line grows wider and no digit is cut.
  test_run().output_lines = 123456789;
  log_conversion(test_run(), name.data(), name.data() + name.size(), SHOULD_BE_MODIFIED_VAR);
  EXPECT_EQ(contents_of(test_run().log),
            "line       42: FUNC-ARG-CONVERT   malloc\n"
            "line       42:                    mal\n"
            "line 123456790: SHOULD-BE-MODIFIED malloc\n");
  end_test_run();
}

TEST(ConversionLog, LineNumberFieldAtItsBounds) {
  start_test_run("");
  const std::string name = "x";
  // Each value is logged plus one. 0 must keep its last digit when leading zeros are blanked;
  // 99999999 is the last number that fits the eight-digit path, and 100000000 and the negatives go
  // through to_chars. -9999999 fills the field exactly, sign included.
  for (const std::int32_t lines : {-1, 8, 9, 98, 99, 9999, 99999998, 99999999, -6, -10000000}) {
    test_run().output_lines = lines;
    log_conversion(test_run(), name.data(), name.data() + name.size(), HEADER_DELETE);
  }
  EXPECT_EQ(contents_of(test_run().log),
            "line        0: HEADER-DELETE      x\n"
            "line        9: HEADER-DELETE      x\n"
            "line       10: HEADER-DELETE      x\n"
            "line       99: HEADER-DELETE      x\n"
            "line      100: HEADER-DELETE      x\n"
            "line    10000: HEADER-DELETE      x\n"
            "line 99999999: HEADER-DELETE      x\n"
            "line 100000000: HEADER-DELETE      x\n"
            "line       -5: HEADER-DELETE      x\n"
            "line -9999999: HEADER-DELETE      x\n");
  end_test_run();
}

}  // namespace
