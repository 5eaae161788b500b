// Names that are declared rather than called, and member names, as the
// whole conversion treats them; and the plain stretch's reading against the
// tokens one by one.
#include "name_lead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "code_scan.h"
#include "scan_context.h"
#include "statement.h"
#include "test_streams.h"
#include "tokenizer.h"

namespace {

constexpr const char* MARK = "/* @@@ PORTUN: Should be modified. @@@ */\n";

struct Converted {
  std::string output;
  std::string log;
};

// One run with -f -m, by the fast paths or the token loop alone.
Converted convert_with_f_and_m(const char* input, bool token_loop_only) {
  start_test_run(input, true, true);
  test_run().token_loop_only = token_loop_only;
  run_conversion(test_run());
  Converted converted{contents_of(test_run().output), contents_of(test_run().log)};
  end_test_run();
  return converted;
}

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
    // A name rule still applies after struct, where a tag rule comes first.
    {"struct stat st;\n", "struct _stat st;\n", "VAR-NAME-CONVERT   stat"},
    {"if (stat(p, &st) == 0) n++;\n", "if (_stat(p, &st) == 0) n++;\n", "FUNC-NAME-CONVERT  stat"},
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
      const auto [output, log] = convert_with_f_and_m(row.input, token_loop_only);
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

// Every declarator of a declaration declares its name; a call in an
// initializer or a bound, or after a comma that no declaration wrote, is
// converted. Each row is one statement.
struct ListCase {
  const char* input;
  const char* output;  // its #else part before any mark; null: as the input
  bool marked;         // the mark follows
  const char* logged;  // the log's entries in order, a line each
};

const ListCase LISTS[] = {
    // Later declarators: left as written, the statement marked.
    {"extern int pipe(), dup();\n", nullptr, true, "SHOULD-BE-MODIFIED pipe\nSHOULD-BE-MODIFIED dup"},
    {"static void a(), free();\n", nullptr, true, "SHOULD-BE-MODIFIED free"},
    {"char *getenv(), *malloc();\n", nullptr, true, "SHOULD-BE-MODIFIED malloc"},
    {"extern int f(), x, (*g)(), pipe();\n", nullptr, true, "SHOULD-BE-MODIFIED pipe"},
    {"extern void abort (), free ();\n", nullptr, true, "SHOULD-BE-MODIFIED abort\nSHOULD-BE-MODIFIED free"},
    {"int mkdir(), /* c */ close();\n", nullptr, true, "SHOULD-BE-MODIFIED mkdir\nSHOULD-BE-MODIFIED close"},
    {"extern int a = 1, b[2], **pipe();\n", nullptr, true, "SHOULD-BE-MODIFIED pipe"},
    {"int f(int a, int b), pipe(int fd[2]);\n", nullptr, true, "SHOULD-BE-MODIFIED pipe"},  // a parameter list's commas
    {"static char *p = q, *strdup();\n", nullptr, true, "SHOULD-BE-MODIFIED strdup"},
    {"int x; extern int a, dup(); close(1);\n", "int x; extern int a, dup(); _close(1);\n", true,
     "SHOULD-BE-MODIFIED dup\nFUNC-NAME-CONVERT  close"},
    // Calls in initializers and bounds: converted.
    {"int n = read(fd, b, 1), m;\n", "int n = _read(fd, b, 1), m;\n", false, "FUNC-NAME-CONVERT  read"},
    {"char *p = getenv(\"X\"), *q = strdup(p);\n", "char *p = getenv(\"X\"), *q = _strdup(p);\n", false,
     "FUNC-NAME-CONVERT  strdup"},
    {"char buf[getpid()], c;\n", "char buf[_getpid()], c;\n", false, "FUNC-NAME-CONVERT  getpid"},
    {"int x = (a, close(1)), y;\n", "int x = (a, _close(1)), y;\n", false, "FUNC-NAME-CONVERT  close"},
    {"void *p = malloc(4), *q = malloc(8);\n",
     "void *p = VirtualAlloc(NULL,4,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE), "
     "*q = VirtualAlloc(NULL,8,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);\n",
     false, "FUNC-ARG-CONVERT   malloc\nFUNC-ARG-CONVERT   malloc"},
    // Mixed: the initializer's call converted, the later declarator marked.
    {"int n = read(fd, b, 1), pipe();\n", "int n = _read(fd, b, 1), pipe();\n", true,
     "FUNC-NAME-CONVERT  read\nSHOULD-BE-MODIFIED pipe"},
    {"char *s = strdup(t), *malloc();\n", "char *s = _strdup(t), *malloc();\n", true,
     "FUNC-NAME-CONVERT  strdup\nSHOULD-BE-MODIFIED malloc"},
    // Commas of expressions: calls.
    {"f(x), close(fd);\n", "f(x), _close(fd);\n", false, "FUNC-NAME-CONVERT  close"},
    {"x = 1, close(fd);\n", "x = 1, _close(fd);\n", false, "FUNC-NAME-CONVERT  close"},
    {"return a, close(fd);\n", "return a, _close(fd);\n", false, "FUNC-NAME-CONVERT  close"},
    {"*p, close(fd);\n", "*p, _close(fd);\n", false, "FUNC-NAME-CONVERT  close"},
};

TEST(NameLead, EveryDeclaratorOfAListIsDeclaredInitializersStillCall) {
  for (const ListCase& row : LISTS) {
    SCOPED_TRACE(row.input);
    std::string logged;
    for (std::string_view rest = row.logged; !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      logged += "line        1: " + std::string(rest.substr(0, end)) + "\n";
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    const std::string converted = std::string(row.output == nullptr ? row.input : row.output) + (row.marked ? MARK : "");
    for (const bool token_loop_only : {false, true}) {
      const auto [output, log] = convert_with_f_and_m(row.input, token_loop_only);
      EXPECT_EQ(output, std::string("#ifndef WIN32\n") + row.input + "#else\n" + converted + "#endif\n");
      EXPECT_NE(log.find(logged), std::string::npos) << log;
    }
  }
}

TEST(NameLead, ListsGoOnAcrossLinesOnlyAfterADeclarationsComma) {
  // Each declarator on a line of its own, with comments and a blank line
  // between; lines that end in an expression's comma, and the statement
  // after a list, are read afresh.
  const std::string input =
      "extern void perror(),\n"
      "\tfree();\n"
      "char *getenv(), /* the environment */\n"
      "\n"
      "     /* and memory */\n"
      "     *malloc();\n"
      "int n = read(fd, b, 1),\n"
      "    m = close(n),\n"
      "    pipe();\n"
      "static int count, // so far\n"
      "  mkdir();\n"
      "int a,\n"
      "  b;\n"
      "close(a);\n"
      "f(a,\n"
      "  close(b));\n"
      "A,\n"
      "close(c);\n";
  const std::string mark = MARK;
  const std::string want =
      "extern void perror(),\n"
      "#ifndef WIN32\n\tfree();\n#else\n\tfree();\n" + mark + "#endif\n"
      "char *getenv(), /* the environment */\n"
      "\n"
      "     /* and memory */\n"
      "#ifndef WIN32\n     *malloc();\n#else\n     *malloc();\n" + mark + "#endif\n"
      "#ifndef WIN32\nint n = read(fd, b, 1),\n#else\nint n = _read(fd, b, 1),\n#endif\n"
      "#ifndef WIN32\n    m = close(n),\n#else\n    m = _close(n),\n#endif\n"
      "#ifndef WIN32\n    pipe();\n#else\n    pipe();\n" + mark + "#endif\n"
      "static int count, // so far\n"
      "#ifndef WIN32\n  mkdir();\n#else\n  mkdir();\n" + mark + "#endif\n"
      "int a,\n"
      "  b;\n"
      "#ifndef WIN32\nclose(a);\n#else\n_close(a);\n#endif\n"
      "f(a,\n"
      "#ifndef WIN32\n  close(b));\n#else\n  _close(b));\n#endif\n"
      "A,\n"
      "#ifndef WIN32\nclose(c);\n#else\n_close(c);\n#endif\n";
  for (const bool token_loop_only : {false, true}) {
    SCOPED_TRACE(token_loop_only ? "token loop" : "fast paths");
    start_test_run(input, true, true);
    test_run().token_loop_only = token_loop_only;
    run_conversion(test_run());
    const std::string output = contents_of(test_run().output);
    end_test_run();
    EXPECT_EQ(output, want);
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

bool same_lead(const NameLead& a, const NameLead& b) {
  return a.member_next == b.member_next && a.tag_next == b.tag_next && a.declaration == b.declaration &&
         a.words == b.words &&
         a.depth == b.depth;
}

TEST(NameLead, PlainStretchReadsAsItsTokensOneByOne) {
  // What a plain stretch may hold: blanks, identifiers, punctuation; a
  // backslash and "\r" before its newline.
  const char* const pieces[] = {"int", "x", "return", "else", "sizeof", "9", "*", ";", "{", "}", "(", ")", ".",
                                "-", ">", "=", " ", "\t", ",", "[", "]", ",", "(", ")", "struct", "union", "enum"};
  const DeclarationLead declarations[] = {DeclarationLead::none,        DeclarationLead::words,
                                          DeclarationLead::declarator,  DeclarationLead::initializer,
                                          DeclarationLead::list,        DeclarationLead::list_head,
                                          DeclarationLead::other};
  std::mt19937 random(19);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 9);
    for (int i = 0; i < count; ++i) {
      text += pieces[random() % std::size(pieces)];
      if (random() % 3 == 0) text += ' ';
    }
    if (random() % 4 == 0) text += random() % 2 == 0 ? "\\" : "\\\r";
    const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
    ScanContext context{};
    context.buffer = const_cast<char*>(marked.data());
    context.input_end = text.size() + 1;
    for (const bool member : {false, true}) {
      for (const DeclarationLead declaration : declarations) {
        const NameLead start{member, random() % 2 == 0, declaration, static_cast<std::uint8_t>(random() % 3),
                              static_cast<std::uint32_t>(random() % 2)};
        const NameLead want = by_tokens(context, text, start);
        context.names = start;
        note_plain_stretch(context, 0, text.size());
        ASSERT_TRUE(same_lead(context.names, want)) << '"' << text << '"';
      }
    }
  }
}

// The fast paths leave to the token loop every statement whose lead may go
// on into the next one; the token loop's reading of each statement must
// never go on where the bytes say it cannot.
TEST(NameLead, LeadGoesOnOnlyWhereTheBytesSayItMay) {
  const char* const pieces[] = {"int", "x", "return", "9", "*", ";", "{", "}", "(", ")", "=", " ", ",",
                                "[", "]", ".", "->", "\"s\"", "/* c */", "#", "struct", "enum"};
  std::mt19937 random(23);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      text += pieces[random() % std::size(pieces)];
      if (random() % 3 == 0) text += ' ';
    }
    text += "\n";
    start_test_run(text);
    test_run().token_loop_only = true;
    ScanContext context{};
    context.run = &test_run();
    scan_statement(context);
    const bool goes_on = lead_goes_on(context.names);
    release_main_context(context);
    end_test_run();
    if (!goes_on) continue;
    // The passes ask at the newline and at each comment's start.
    bool may = may_leave_lead_going_on(text.data(), 0, text.size() - 1);
    for (std::size_t at = text.find("/*"); !may && at != std::string::npos; at = text.find("/*", at + 1))
      may = may_leave_lead_going_on(text.data(), 0, at);
    ASSERT_TRUE(may) << '"' << text << '"';
  }
}

}  // namespace
