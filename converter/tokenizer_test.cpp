// Tokenizer: token codes and spans over whole inputs, refills and windows.
#include "tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statement.h"
#include "test_streams.h"

namespace {

struct Token {
  int code;
  std::string text;
  // EXPECT_EQ on vectors of tokens needs this: a token matches only when both its code and its
  // text do.
  bool operator==(const Token&) const = default;
};

// Found by GoogleTest through the argument's namespace, so it must stay beside Token; a failed
// comparison then prints code and text.
void PrintTo(const Token& token, std::ostream* out) {
  *out << "{" << token.code << " '" << token.text << "'}";
}

// Collects tokens up to TOKEN_END, which is not added itself. The text is copied at once, since
// the next call moves token_start and cur, and the result outlives the context.
std::vector<Token> tokens_of(ScanContext& context) {
  std::vector<Token> tokens;
  for (int code; (code = next_token(context)) != TOKEN_END;)
    tokens.push_back({code, std::string(context.buffer + context.token_start, context.cur - context.token_start)});
  return tokens;
}

// The run is one shared static, so each start needs its end before another input is read.
std::vector<Token> tokens_of_input(const std::string& input) {
  start_test_run(input);
  ScanContext context = test_context();
  std::vector<Token> tokens = tokens_of(context);
  release_main_context(context);
  end_test_run();
  return tokens;
}

// The codes behind these names are the letters 'a' to 'e', which can't clash with single-byte
// tokens: read_token takes such letters into an identifier.
constexpr int A = TOKEN_IDENT, B = TOKEN_LITERAL, C = TOKEN_COMMENT, D = TOKEN_ANGLE_NAME, E = TOKEN_QUOTE_NAME;

struct TokenCase {
  const char* name;
  // A std::string, so that a row can hold a zero byte by giving its length.
  std::string input;
  std::vector<Token> tokens;
};

// Single-byte tokens have the byte's unsigned value as their code, hence 0xff. In the row with a
// backslash as the quoted name, read_include_name stops at the second quote and yields three
// bytes; read_literal would take that quote as escaped and end the run at the newline. Where no
// closing '>' precedes the newline, the head stays one literal but cur goes back to the '<', which
// then comes out as a plain byte.
const TokenCase TOKEN_CASES[] = {
    {"string with escaped quote", "s=\"a\\\"b\";\n", {{A, "s"}, {'=', "="}, {B, "\"a\\\"b\""}, {';', ";"}, {'\n', "\n"}}},
    {"character with escaped apostrophe", "'\\''x", {{B, "'\\''"}, {A, "x"}}},
    {"backslash newline continues a literal", "\"a\\\nb\"\n", {{B, "\"a\\\nb\""}, {'\n', "\n"}}},
    {"comma inside a literal", "',',\n", {{B, "','"}, {',', ","}, {'\n', "\n"}}},
    {"line comment ends before its newline", "x // c\ny", {{A, "x"}, {' ', " "}, {C, "// c"}, {'\n', "\n"}, {A, "y"}}},
    {"line comment at the end", "//", {{C, "//"}}},
    {"backslash newline continues a line comment", "// a\\\n/* b\\\r\nc\nd",
     {{C, "// a\\\n/* b\\\r\nc"}, {'\n', "\n"}, {A, "d"}}},
    {"line comment continued at the end", "//\\\n", {{C, "//\\\n"}}},
    {"a continued line starts no include directive", "x\\\n#include <a.h>\n",
     {{A, "x"}, {'\\', "\\"}, {'\n', "\n"}, {'#', "#"}, {A, "include"}, {' ', " "}, {'<', "<"}, {A, "a"},
      {'.', "."}, {A, "h"}, {'>', ">"}, {'\n', "\n"}}},
    {"block comment over lines", "/* a\n b */x\n", {{C, "/* a\n b */"}, {A, "x"}, {'\n', "\n"}}},
    {"runs of asterisks", "/***x***/y", {{C, "/***x***/"}, {A, "y"}}},
    {"slash alone", "a/b /", {{A, "a"}, {'/', "/"}, {A, "b"}, {' ', " "}, {'/', "/"}}},
    {"numbers are identifiers", "0x1F+_z9", {{A, "0x1F"}, {'+', "+"}, {A, "_z9"}}},
    {"every blank is a token", " \t\r\v\f\n",
     {{' ', " "}, {'\t', "\t"}, {'\r', "\r"}, {'\v', "\v"}, {'\f', "\f"}, {'\n', "\n"}}},
    {"bytes are bytes", std::string("\xff\x80\0a\n", 5),
     {{0xff, "\xff"}, {0x80, "\x80"}, {0, std::string(1, '\0')}, {A, "a"}, {'\n', "\n"}}},
    {"include on line 1", "#include <a.h>\n", {{B, "#include "}, {D, "<a.h>"}, {'\n', "\n"}}},
    {"include after a line", "x\n#include \"b.h\"\n",
     {{A, "x"}, {'\n', "\n"}, {B, "#include "}, {E, "\"b.h\""}, {'\n', "\n"}}},
    {"include with blanks and comments", " # /*1*/ include /* 2 */ <a.h>x\n",
     {{B, " # /*1*/ include /* 2 */ "}, {D, "<a.h>"}, {A, "x"}, {'\n', "\n"}}},
    {"a quoted name is no literal: a backslash escapes nothing", "#include\"\\\"\n",
     {{B, "#include"}, {E, "\"\\\""}, {'\n', "\n"}}},
    {"include of a macro", "#include NAME\n", {{B, "#include "}, {A, "NAME"}, {'\n', "\n"}}},
    {"include without its '>'", "#include <a.h\n",
     {{B, "#include "}, {'<', "<"}, {A, "a"}, {'.', "."}, {A, "h"}, {'\n', "\n"}}},
    {"include with nothing after it", "#include\n", {{B, "#include"}, {'\n', "\n"}}},
    {"newline between '#' and the word", "#\ninclude <a>\n",
     {{'#', "#"}, {'\n', "\n"}, {A, "include"}, {' ', " "}, {'<', "<"}, {A, "a"}, {'>', ">"}, {'\n', "\n"}}},
    {"a longer word is no include", "#includes <a>\n",
     {{'#', "#"}, {A, "includes"}, {' ', " "}, {'<', "<"}, {A, "a"}, {'>', ">"}, {'\n', "\n"}}},
    {"include only at a line start", "x #include <a>\n",
     {{A, "x"}, {' ', " "}, {'#', "#"}, {A, "include"}, {' ', " "}, {'<', "<"}, {A, "a"}, {'>', ">"}, {'\n', "\n"}}},
};

TEST(Tokenizer, CodesAndSpansOfEachCase) {
  for (const TokenCase& row : TOKEN_CASES) {
    // A mismatch doesn't stop the loop, so the trace tells which row failed.
    SCOPED_TRACE(row.name);
    std::vector<Token> expected = row.tokens;
    // The input passes through the reader, so where CR LF is folded the expected text must lose
    // its CRs too, as in the row with a continued line comment.
    for (Token& token : expected) token.text = as_read(token.text);
    EXPECT_EQ(tokens_of_input(row.input), expected);
  }
}

TEST(Tokenizer, ReadsOneLineAtATimeAndCountsOnlyFinishedLines) {
  start_test_run("ab\ncd\nef");
  ScanContext context = test_context();
  EXPECT_EQ(next_token(context), TOKEN_IDENT);
  // Just "ab" and its newline, three bytes, are handed out for the first token.
  EXPECT_EQ(context.input_end, 3u);
  EXPECT_EQ(test_run().input_lines, 1);
  tokens_of(context);
  EXPECT_EQ(context.input_end, 8u);
  // The last line, "ef", has no newline: input_end reaches 8, yet the count stays at 2.
  EXPECT_EQ(test_run().input_lines, 2);
  EXPECT_EQ(next_char(context), -1);  // the end stays the end
  release_main_context(context);
  end_test_run();
}

// read_identifier stops at input_end without refilling, so a line handed out in pieces would split
// the identifier. Here input_end must be 200003 after the first token: 200000 letters, a blank,
// "y" and the newline.
TEST(Tokenizer, LongLineIsReadWholeBeforeItsFirstToken) {
  const std::string line = std::string(200000, 'x') + " y\n";
  start_test_run(line + "z\n");
  ScanContext context = test_context();
  EXPECT_EQ(next_token(context), TOKEN_IDENT);
  EXPECT_EQ(context.input_end, line.size());
  EXPECT_GT(context.input_limit, line.size());
  EXPECT_EQ(test_run().input_lines, 1);
  release_main_context(context);
  end_test_run();
}

TEST(Tokenizer, WindowEndIsTheEndOfInput) {
  start_test_run("f(a, \"b\") rest\n");
  ScanContext parent = test_context();
  // The window is cut from bytes the parent has already read, so the line is brought in first.
  refill_input(parent);
  parent.detection.at_line_start = false;
  // Positions 2 up to, not including, 8: the "a" is at 2, the literal takes 5 to 7, and the ")" at
  // 8 stays outside.
  ScanContext* window = new_sub_context(parent, 2, 8);
  const std::vector<Token> expected = {{A, "a"}, {',', ","}, {' ', " "}, {B, "\"b\""}};
  EXPECT_EQ(tokens_of(*window), expected);
  // Reading on at the window's end gives the end again, not the ")" that follows in the buffer.
  EXPECT_EQ(next_char(*window), -1);
  free_sub_contexts(window);
  release_main_context(parent);
  end_test_run();
}

}  // namespace
