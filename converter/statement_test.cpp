// Statement boundaries, flushing, and the layout and line counts of blocks.
#include "statement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "c_bytes.h"
#include "read_ahead_judges.h"
#include "platform.h"
#include "fast_simple_lines.h"
#include "test_streams.h"

namespace {

// One call of write_conditional_block with what it must leave behind: the exact bytes and the
// growth of the line count. A null comment and an empty one are different inputs, a null
// comment_text against a pointer with length 0, yet both must put nothing before the block.
struct BlockCase {
  const char* name;
  const char* comment;  // null: no comment file
  std::string text;
  const char* converted;  // null: plain statement
  bool should_modify;
  bool delete_block;
  std::string output;
  // Counts comment lines and directives as well as the text: the two-line comment row has 2
  // comment lines, #ndef with its text, #else with its text and #endif, so 2 + 2 + 2 + 1 = 7. A
  // newline added to an unterminated last line counts too.
  int lines;  // lines written
};

// The plain row sets both flags to show that a null `converted` overrides them. Rows that delete
// still pass a converted text, since a non-null pointer is what asks for a block, but that text
// must not show up in the output.
const BlockCase BLOCK_CASES[] = {
    {"plain", nullptr, "a;\nb;\n", nullptr, true, true, "a;\nb;\n", 2},
    {"else part", nullptr, "x;\n", "y;\n", false, false, "#ifndef WIN32\nx;\n#else\ny;\n#endif\n", 5},
    {"should modify", nullptr, "x;\n", "x;\n", true, false,
     "#ifndef WIN32\nx;\n#else\nx;\n/* @@@ PORTUN: Should be modified. @@@ */\n#endif\n", 6},
    {"deleted include ignores should modify", nullptr, "#include <aio.h>\n", "#include <>\n", true, true,
     "#ifndef WIN32\n#include <aio.h>\n#endif\n", 3},
    {"lines over several lines", nullptr, "f(a,\n b);\n", "g(a,\n b);\n", false, false,
     "#ifndef WIN32\nf(a,\n b);\n#else\ng(a,\n b);\n#endif\n", 7},
    {"two-line comment", "/* 1 */\n/* 2 */\n", "x;\n", "y;\n", false, false,
     "/* 1 */\n/* 2 */\n#ifndef WIN32\nx;\n#else\ny;\n#endif\n", 7},
    {"comment before a deleted include", "// c\n", "#include <aio.h>\n", "#include <>\n", false, true,
     "// c\n#ifndef WIN32\n#include <aio.h>\n#endif\n", 4},
    {"empty comment", "", "x;\n", "y;\n", false, false, "#ifndef WIN32\nx;\n#else\ny;\n#endif\n", 5},
    {"comment without final newline", "/* c */", "x;\n", "y;\n", false, false,
     "/* c */\n#ifndef WIN32\nx;\n#else\ny;\n#endif\n", 6},
    {"last line without newline", nullptr, "unlink(x);", "_unlink(x);", false, false,
     "#ifndef WIN32\nunlink(x);\n#else\n_unlink(x);\n#endif\n", 5},
    {"deleted include without newline", nullptr, "#include <aio.h>", "#include <>", false, true,
     "#ifndef WIN32\n#include <aio.h>\n#endif\n", 3},
};

TEST(ConditionalBlock, LayoutAndLineCountsOfEachShape) {
  for (const BlockCase& row : BLOCK_CASES) {
    SCOPED_TRACE(row.name);
    start_test_run("");
    // Starting from 10 rather than 0 shows that the writer adds to the count instead of setting
    // it.
    test_run().output_lines = 10;
    // A copy of the row's text that lives for this iteration only, so the run's pointer to it is
    // cleared again before the run ends.
    std::string comment = row.comment == nullptr ? "" : row.comment;
    test_run().comment_text = row.comment == nullptr ? nullptr : comment.data();
    test_run().comment_length = comment.size();
    write_conditional_block(test_run(), row.text.data(), row.text.size(), row.converted,
                            row.converted == nullptr ? 0 : std::string(row.converted).size(), row.should_modify,
                            row.delete_block);
    EXPECT_EQ(contents_of(test_run().output), row.output);
    EXPECT_EQ(test_run().output_lines, 10 + row.lines);
    // Inside a block the comment, the directives and the original text all count as converted, so
    // the two counts grow alike; a plain statement leaves this one at 0.
    EXPECT_EQ(test_run().converted_lines, row.converted == nullptr ? 0 : row.lines);
    test_run().comment_text = nullptr;
    end_test_run();
  }
}

TEST(ConditionalBlock, CommentTextKeepsItsNulBytes) {
  start_test_run("");
  // The explicit length is needed: built from the literal alone, the string would stop at the NUL
  // after two bytes.
  const std::string comment("/*\0*/\n", 6);
  std::string copy = comment;
  test_run().comment_text = copy.data();
  test_run().comment_length = copy.size();
  write_conditional_block(test_run(), "x;\n", 3, "y;\n", 3, false, false);
  EXPECT_EQ(contents_of(test_run().output), comment + "#ifndef WIN32\nx;\n#else\ny;\n#endif\n");
  // One comment line plus the five lines of the block.
  EXPECT_EQ(test_run().converted_lines, 6);
  test_run().comment_text = nullptr;
  end_test_run();
}

// Splits the input by the scan and flush loop until a scan returns 0. It also checks that the
// output equals the input as read, so it suits only inputs in which nothing is converted.
std::vector<std::string> statements_of(const std::string& input) {
  start_test_run(input);
  ScanContext context = test_context();
  std::vector<std::string> statements;
  while (const std::size_t size = scan_statement(context)) {
    // Copied before the flush, which readies the context for the next statement and so gives up
    // this one's position.
    statements.emplace_back(context.buffer + context.input_start, size);
    flush_statement(context);
  }
  EXPECT_EQ(contents_of(test_run().output), as_read(input));
  release_main_context(context);
  end_test_run();
  return statements;
}

// The pieces in `statements`, joined, give back `input`: a statement keeps its own newline, and
// blank lines are statements too.
struct StatementCase {
  const char* name;
  std::string input;
  std::vector<std::string> statements;
};

// A newline is passed over after a backslash, with or without a CR between them, and inside a
// block comment. Open parentheses do not hold a statement together, and a blank after the
// backslash undoes the splice.
const StatementCase STATEMENT_CASES[] = {
    {"lines", "a;\n\nb;", {"a;\n", "\n", "b;"}},
    {"block comment then code", "/* a\n b */ x;\ny;\n", {"/* a\n b */ x;\n", "y;\n"}},
    {"newline inside parentheses", "f(a,\nb);\n", {"f(a,\n", "b);\n"}},
    {"continued macro", "#define F(a) \\\n  f(a)\nx;\n", {"#define F(a) \\\n  f(a)\n", "x;\n"}},
    {"continued with CR LF", "a \\\r\nb\r\nc\r\n", {"a \\\r\nb\r\n", "c\r\n"}},
    {"backslash and blank end the line", "a \\ \nb\n", {"a \\ \n", "b\n"}},
    {"CR without backslash ends the line", "a \r\nb\n", {"a \r\n", "b\n"}},
    {"line comment ending in a backslash", "x; // c \\\ny;\nz;\n", {"x; // c \\\ny;\n", "z;\n"}},
    {"line comment ending in backslash CR", "// c \\\r\ny;\nz;\n", {"// c \\\r\ny;\n", "z;\n"}},
    {"block comment ending the line", "/* \\ */\ny;\n", {"/* \\ */\n", "y;\n"}},
    {"backslash inside a literal ends nothing", "s = \"\\\\\";\nx;\n", {"s = \"\\\\\";\n", "x;\n"}},
    {"continued conditional", "#if A && \\\n  B\n#endif\n", {"#if A && \\\n  B\n", "#endif\n"}},
    {"continued last line", "a \\", {"a \\"}},
};

TEST(ScanStatement, EndsAtTheFirstNewlineThatIsNotSpliced) {
  for (const StatementCase& row : STATEMENT_CASES) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> expected;
    // Converting piece by piece gives the same bytes as converting the whole input, because no row
    // splits a CR LF pair between two pieces.
    for (const std::string& statement : row.statements) expected.push_back(as_read(statement));
    EXPECT_EQ(statements_of(row.input), expected);
  }
}

TEST(CountNewlines, EveryLengthAndAlignment) {
  // Words and blocks, whole and partial, must each count a newline once,
  // and no byte outside the range; bytes next to '\n' in value must not count.
  std::string text;
  // The pattern is 11 bytes long, so its newlines fall on different positions of successive
  // machine words. 0x8a is a newline with the top bit set and 0x0b is one above it, values that a
  // word-wise comparison could confuse with it.
  for (int i = 0; i < 96; ++i) text += "a\n\x0b\x8a\n\t\n\n\x0a\x00z"[i % 11];
  // Seventeen starts cover each offset within 16 bytes; `to` begins at `from`, so empty ranges are
  // checked too.
  for (std::size_t from = 0; from < 17; ++from)
    for (std::size_t to = from; to <= text.size(); ++to) {
      const auto expected = static_cast<std::size_t>(std::count(text.begin() + from, text.begin() + to, '\n'));
      ASSERT_EQ(count_newlines(text.data() + from, text.data() + to), expected) << from << ".." << to;
    }
}

TEST(FlushStatement, BytesReadAheadStartTheNextStatement) {
  // Whether `fork` is called is decided past the blank lines, which stay
  // read. (A name no rule can match needs no such look-ahead.)
  start_test_run("fork\n\n\ny;\n");
  ScanContext context = test_context();
  EXPECT_EQ(scan_statement(context), 5u);
  // All four lines count as input already, though the statement is only the 5 bytes of its first
  // line.
  EXPECT_EQ(test_run().input_lines, 4);
  flush_statement(context);
  for (const char* expected : {"\n", "\n", "y;\n"}) {
    EXPECT_EQ(std::string(context.buffer + context.input_start, scan_statement(context)), expected);
    flush_statement(context);
  }
  // Still 4: lines handed out by the look-ahead must not be counted again when they are scanned as
  // statements.
  EXPECT_EQ(test_run().input_lines, 4);
  // Plain statements may be held back until the input is exhausted, so the output is compared only
  // after this scan.
  EXPECT_EQ(scan_statement(context), 0u);
  EXPECT_EQ(contents_of(test_run().output), "fork\n\n\ny;\n");
  EXPECT_EQ(test_run().output_lines, 4);
  release_main_context(context);
  end_test_run();
}

TEST(FlushStatement, LongLookAheadCostsLinearTime) {
  // Moving the read-ahead after each of these statements would move
  // megabytes a million times over.
  const std::string input = "x\n" + std::string(1000000, '\n') + "y;\n";
  start_test_run(input);
  run_conversion(test_run());
  // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of text.
  EXPECT_TRUE(contents_of(test_run().output) == input);
  EXPECT_EQ(test_run().output_lines, 1000002);
  end_test_run();
}

TEST(RunConversion, CopiesPlainInputByteForByte) {
  std::string big(10 * 1024 * 1024, 'x');
  // 4099 is 16 * 256 + 3, so the stored value moves on by 3 each time and runs through all 256
  // byte values, NUL and those above 0x7f included.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>(i % 256);
  for (char& c : big)
    if (c == '\n' || c == '"' || c == '\'' || c == '/') c = ' ';  // one line, no literals or comments
  // The last case has 9 written bytes; the length of 10 takes in the literal's closing NUL, which
  // makes a final line without a newline.
  const std::string cases[] = {big, big + "\n" + big, std::string("a\0b\n\0\n\x80\xff\n", 10)};
  for (const std::string& input : cases) {
    start_test_run(input);
    run_conversion(test_run());
    EXPECT_TRUE(contents_of(test_run().output) == input);
    // Only newlines count here, so the first case, one unterminated line, must give 0.
    EXPECT_EQ(test_run().output_lines, static_cast<int>(count_newlines(input.data(), input.data() + input.size())));
    EXPECT_EQ(test_run().input_lines, test_run().output_lines);
    EXPECT_EQ(test_run().converted_lines, 0);
    end_test_run();
  }
}

TEST(RunConversion, FoldsLineEndsThatBlockReadsSplit) {
  // The first block read ends between CR and LF, which must fold like every
  // other pair where the platform folds them, whoever reads the blocks.
  const std::string line = std::string(ReadAheadJudges::BLOCK_SIZE - 1, 'x') + "\r\n";
  for (const std::string& input : {line + "y\r\n", line + "\r\n" + line}) {
    std::string expected = input;
    // Folds the whole input in one call, where no pair can be split, and cuts the string to the
    // length returned.
    expected.resize(platform::fold_line_ends(expected.data(), expected.size()));
    // The result must not depend on who reads the blocks, so each mode converts the same input in
    // a fresh run.
    for (const ReadAheadJudges::Mode mode : {ReadAheadJudges::Mode::off, ReadAheadJudges::Mode::at_once, ReadAheadJudges::Mode::threads_always}) {
      start_test_run(input);
      // The judges are given the run, so they start after it is set up and finish before its
      // output is read.
      test_workers().judges.start(mode, test_run(), judge_lines, convert_statement_ahead);
      run_conversion(test_run());
      test_workers().judges.finish();
      EXPECT_TRUE(contents_of(test_run().output) == expected) << static_cast<int>(mode);
      // Counted on the unfolded input: folding a pair keeps its newline, so the number of lines
      // stays the same.
      EXPECT_EQ(test_run().input_lines, static_cast<int>(count_newlines(input.data(), input.data() + input.size())));
      end_test_run();
    }
  }
}

}  // namespace
