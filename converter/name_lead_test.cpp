// Names that are declared rather than called, and member names, as the
// whole conversion treats them; and the plain stretch's reading against the
// tokens one by one.
#include "name_lead.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "code_scan.h"
#include "scan_context.h"
#include "test_streams.h"
#include "tokenizer.h"

namespace {

constexpr const char* MARK = "/* @@@ PORTUN: Should be modified. @@@ */\n";

struct ShapeCase {
  const char* input;   // one statement
  const char* output;  // its #else part, or null: left as it is
  const char* logged;  // the log's category and name
};

// With -f -m: close, read, malloc, free convert; mkdir, sleep, getpid,
// pipe always do.
const ShapeCase SHAPES[] = {
    // Declarations and definitions: the name stays, the statement is marked.
    {"extern int mkdir();\n", MARK, "SHOULD-BE-MODIFIED mkdir"},
    {"char *malloc();\n", MARK, "SHOULD-BE-MODIFIED malloc"},
    {"extern unsigned sleep();\n", MARK, "SHOULD-BE-MODIFIED sleep"},
    {"void free();\n", MARK, "SHOULD-BE-MODIFIED free"},
    {"extern void *malloc(size_t n);\n", MARK, "SHOULD-BE-MODIFIED malloc"},
    {"unsigned sleep(unsigned s);\n", MARK, "SHOULD-BE-MODIFIED sleep"},
    {"int pipe(int fd[2]) {\n", MARK, "SHOULD-BE-MODIFIED pipe"},
    {"static const char * * getpid (void);\n", MARK, "SHOULD-BE-MODIFIED getpid"},
    {"int x; extern int mkdir(int);\n", MARK, "SHOULD-BE-MODIFIED mkdir"},
    {"} int mkdir(int);\n", MARK, "SHOULD-BE-MODIFIED mkdir"},
    {"EXPORT void /* c */ mkdir(const char *path);\n", MARK, "SHOULD-BE-MODIFIED mkdir"},  // a macro word
    {"extern int \\\n    close(int);\n", MARK, "SHOULD-BE-MODIFIED close"},       // a splice
    // Calls: converted as before.
    {"mkdir(1);\n", "_mkdir(1);\n", "FUNC-ARG-CONVERT   mkdir"},
    {"p = malloc(n);\n", "p = VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);\n",
     "FUNC-ARG-CONVERT   malloc"},
    {"int fd = close(3);\n", "int fd = _close(3);\n", "FUNC-NAME-CONVERT  close"},
    {"return getpid();\n", "return _getpid();\n", "FUNC-NAME-CONVERT  getpid"},
    {"if (x) close(fd);\n", "if (x) _close(fd);\n", "FUNC-NAME-CONVERT  close"},
    {"(void) close(fd);\n", "(void) _close(fd);\n", "FUNC-NAME-CONVERT  close"},  // a cast
    {"else sleep(1);\n", "else Sleep((1) * 1000);\n", "SPECIAL-CONVERT    sleep"},
    {"fail: mkdir(2);\n", "fail: _mkdir(2);\n", "FUNC-ARG-CONVERT   mkdir"},  // a label
    {"case 1: mkdir(0);\n", "case 1: _mkdir(0);\n", "FUNC-ARG-CONVERT   mkdir"},
    {"do close(fd); while (0);\n", "do _close(fd); while (0);\n", "FUNC-NAME-CONVERT  close"},
    {"n = sizeof getpid();\n", "n = sizeof _getpid();\n", "FUNC-NAME-CONVERT  getpid"},
    {"{ close(fd); }\n", "{ _close(fd); }\n", "FUNC-NAME-CONVERT  close"},
    {"x = 1; close(fd);\n", "x = 1; _close(fd);\n", "FUNC-NAME-CONVERT  close"},
    {"f(a, close(fd));\n", "f(a, _close(fd));\n", "FUNC-NAME-CONVERT  close"},
    {"mkdir(n * getpid());\n", "_mkdir(n * _getpid());\n", "FUNC-NAME-CONVERT  getpid"},  // in arguments
    {"#define CLOSE(f) close(f)\n", "#define CLOSE(f) _close(f)\n", "FUNC-NAME-CONVERT  close"},
    // Member names: never looked up.
    {"c->funcs->read(c, buf, n);\n", nullptr, nullptr},
    {"s.close (1);\n", nullptr, nullptr},
    {"x = p -> read(1) + q. /* c */ close(2);\n", nullptr, nullptr},
    {"mkdir(s.close(1));\n", "_mkdir(s.close(1));\n", "FUNC-ARG-CONVERT   mkdir"},
    {"ops.read = read;\n", nullptr, nullptr},  // no call: no rule for the name
    {"x = a - >close(1);\n", "x = a - >_close(1);\n", "FUNC-NAME-CONVERT  close"},  // no "->"
    {"x = a->b.c(close(1));\n", "x = a->b.c(_close(1));\n", "FUNC-NAME-CONVERT  close"},
};

TEST(NameLead, DeclaredNamesAreMarkedCalledOnesConvertedMembersLeftAlone) {
  for (const ShapeCase& row : SHAPES) {
    SCOPED_TRACE(row.input);
    for (const bool token_loop_only : {false, true}) {
      start_test_run(row.input, true, true);
      test_run().token_loop_only = token_loop_only;
      run_conversion(test_run());
      const std::string output = contents_of(test_run().output);
      const std::string log = contents_of(test_run().log);
      end_test_run();
      if (row.output == nullptr) {
        EXPECT_EQ(output, row.input);
        EXPECT_EQ(log.find("line "), std::string::npos) << log;
        continue;
      }
      const std::string converted = row.output == MARK ? std::string(row.input) + MARK : row.output;
      EXPECT_EQ(output, std::string("#ifndef WIN32\n") + row.input + "#else\n" + converted + "#endif\n");
      EXPECT_NE(log.find(std::string("line        1: ") + row.logged + "\n"), std::string::npos) << log;
    }
  }
}

TEST(NameLead, MemberNamesFollowTheirArrowAcrossLinesAndPassedStatements) {
  // Blank and comment lines between the "->" and the name pass at once
  // elsewhere; here they must not forget the arrow, and the line after
  // the name is the plain passes' again.
  const std::string input =
      "n = c->funcs->\n"
      "\n"
      "    /* the read */\n"
      "    read(c, buf, n);\n"
      "x = s.\n"
      "  close(1); close(2);\n"
      "a;\n"
      "close(3);\n";
  for (const bool token_loop_only : {false, true}) {
    start_test_run(input, true, false);
    test_run().token_loop_only = token_loop_only;
    run_conversion(test_run());
    const std::string output = contents_of(test_run().output);
    const std::string log = contents_of(test_run().log);
    end_test_run();
    EXPECT_EQ(output,
              "n = c->funcs->\n\n    /* the read */\n    read(c, buf, n);\nx = s.\n"
              "#ifndef WIN32\n  close(1); close(2);\n#else\n  close(1); _close(2);\n#endif\n"
              "a;\n"
              "#ifndef WIN32\nclose(3);\n#else\n_close(3);\n#endif\n");
    EXPECT_NE(log.find("line        6: FUNC-NAME-CONVERT  close\nline       12: FUNC-NAME-CONVERT  close\n"),
              std::string::npos)
        << log;
  }
}

// The lead after each token of [0, text.size()) read one by one, from `start`.
NameLead by_tokens(ScanContext& context, const std::string& text, NameLead start) {
  context.names = start;
  for (std::size_t at = 0; at < text.size();) {
    context.token_start = at;
    int token = static_cast<unsigned char>(text[at]);
    if (code_class(text.data(), at) == CODE_IDENT) {
      while (at < text.size() && code_class(text.data(), at) == CODE_IDENT) ++at;
      token = TOKEN_IDENT;
    } else {
      ++at;
    }
    context.cur = at;
    note_token(context, token);
  }
  return context.names;
}

TEST(NameLead, PlainStretchReadsAsItsTokensOneByOne) {
  // What a plain stretch may hold: blanks, identifiers, punctuation; a
  // backslash and "\r" before its newline.
  const char* const pieces[] = {"int", "x", "return", "else", "sizeof", "9", "*", ";", "{", "}", "(", ")", ".",
                                "-", ">", "=", " ", "\t", ","};
  std::mt19937 random(19);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
      text += pieces[random() % std::size(pieces)];
      if (random() % 3 == 0) text += ' ';
    }
    if (random() % 4 == 0) text += random() % 2 == 0 ? "\\" : "\\\r";
    const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
    ScanContext context = test_context();
    context.buffer = const_cast<char*>(marked.data());
    context.input_end = text.size() + 1;
    for (const bool member : {false, true}) {
      for (const DeclarationLead declaration :
           {DeclarationLead::none, DeclarationLead::words, DeclarationLead::other}) {
        const NameLead start{member, declaration};
        const NameLead want = by_tokens(context, text, start);
        context.names = start;
        note_plain_stretch(context, 0, text.size());
        ASSERT_EQ(context.names.member_next, want.member_next) << '"' << text << '"';
        ASSERT_EQ(context.names.declaration, want.declaration) << '"' << text << '"';
      }
    }
  }
}

}  // namespace
