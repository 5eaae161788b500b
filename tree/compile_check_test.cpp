// The compile check's readers: compiler messages in both forms, dependency
// files, the marked places of an output, database flags and the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_diagnostics.h"
#include "compile_results.h"
#include "compile_setup.h"
#include "status_file.h"
#include "tree_options.h"

namespace {

// Both message forms must give the same fields: path:line:column: from gcc and path(line,column):
// from cl, the column being optional in each.
TEST(CompilerOutput, ReadsGccAndClFormsAndMissingHeaders) {
  struct Case {
    const char* line;
    bool found;
    // False for a warning, which is still a finding with a path and a line.
    bool error;
    const char* path;
    unsigned long number;
    const char* message;
    // Belongs to the whole output and not to one diagnostic, so it is checked even on rows where
    // nothing is found.
    bool missing_header;
  };
  // The awkward rows are paths that contain the separators themselves: a drive letter's colon, and
  // a folder named with parentheses. With cl the code, such as C2065, stays at the front of the
  // message. Notes, context lines and source excerpts give no diagnostic.
  const Case cases[] = {
      {"a.c:12:5: error: 'x' undeclared", true, true, "a.c", 12, "'x' undeclared", false},
      {"sub/b.h:3: warning: unused", true, false, "sub/b.h", 3, "unused", false},
      {"C:\\src\\a.c:7:1: error: bad", true, true, "C:\\src\\a.c", 7, "bad", false},
      {"a.c:1:10: fatal error: glob.h: No such file or directory", true, true, "a.c", 1,
       "glob.h: No such file or directory", true},
      {"a.c(9): error C2065: 'SIGALRM': undeclared identifier", true, true, "a.c", 9,
       "C2065: 'SIGALRM': undeclared identifier", false},
      {"dir (x)\\a.c(4,12): warning C4013: 'f' undefined", true, false, "dir (x)\\a.c", 4, "C4013: 'f' undefined", false},
      {"a.c(1): fatal error C1083: Cannot open include file: 'unistd.h'", true, true, "a.c", 1,
       "C1083: Cannot open include file: 'unistd.h'", true},
      {"a.c:5:3: note: declared here", false, false, "", 0, "", false},
      {"a.c: In function 'main':", false, false, "", 0, "", false},
      {"    5 | int x = y;", false, false, "", 0, "", false},
  };
  for (const Case& c : cases) {
    // Each line is fed with a Windows line end; a carriage return left on the message would make
    // the comparison below fail.
    const CompilerOutput out = read_compiler_output(std::string(c.line) + "\r\n");
    // An ASSERT, because the first element is read below and would not exist if the count were 0.
    ASSERT_EQ(out.diagnostics.size(), c.found ? 1u : 0u) << c.line;
    EXPECT_EQ(out.missing_header, c.missing_header) << c.line;
    if (!c.found) continue;
    const Diagnostic& d = out.diagnostics[0];
    EXPECT_EQ(d.error, c.error) << c.line;
    EXPECT_EQ(d.path, c.path) << c.line;
    EXPECT_EQ(d.line, c.number) << c.line;
    EXPECT_EQ(d.message, c.message) << c.line;
  }
}

TEST(CompilerOutput, AHiddenHeaderStopsAtTheIncludeOfIt) {
  const CompilerOutput out = read_compiler_output(
      "In file included from sub/x.h:3,\n"
      "                 from a.c:2:\n"
      "/out/.portun-tree/win32-stubs/unistd.h:1:2: error: #error \"unistd.h is not a Win32 header\"\n");
  ASSERT_EQ(out.diagnostics.size(), 1u);
  // Set even though the message has neither compiler's usual wording for a header that cannot be
  // found.
  EXPECT_TRUE(out.missing_header);
  EXPECT_EQ(out.diagnostics[0].path, "sub/x.h");
  EXPECT_EQ(out.diagnostics[0].line, 3u);
}

TEST(DependencyFile, ListsThePrerequisitesOfTheFirstRule) {
  // The escaped space belongs to the file name, the backslash at the line end continues the list,
  // and the second rule, for sub/b.h alone, adds nothing.
  EXPECT_EQ(read_dependency_file("a.o: a.c sub/b.h \\\n /usr/x\\ y.h\n\nsub/b.h:\n"),
            (std::vector<std::string>{"a.c", "sub/b.h", "/usr/x y.h"}));
  // In make syntax $$ stands for one dollar sign, and a continuation must also work before a CR LF
  // line end.
  EXPECT_EQ(read_dependency_file("a.o: a.c \\\r\n c$$d.h\r\n"), (std::vector<std::string>{"a.c", "c$d.h"}));
  EXPECT_TRUE(read_dependency_file("").empty());
}

TEST(MarkedPlaces, ABlockHoldingAMarkOrALoneMarkAndItsLine) {
  const std::string text =
      "#ifndef WIN32\n"                               // 1
      "a();\n"                                        // 2
      "#else\n"                                       // 3
      "#if X\n"                                       // 4
      "b();\n"                                        // 5
      "#endif\n"                                      // 6
      "/* @@@ PORTUN: Should be modified. @@@ */\n"  // 7
      "#endif\n"                                      // 8
      "#ifndef WIN32\n"                               // 9: converted, no mark
      "c();\n"                                        // 10
      "#else\n"                                       // 11
      "d();\n"                                        // 12
      "#endif\n"                                      // 13
      "/* @@@ PORTUN: Should be modified. @@@ */\n"  // 14
      "e();\n"                                        // 15
      "f();\n";                                       // 16
  const auto ranges = marked_ranges(text, "WIN32");
  for (unsigned long line = 1; line <= 16; ++line)
    EXPECT_EQ(is_marked(ranges, line), line <= 8 || line == 14 || line == 15) << line;
  // The blocks test the run's define name.
  EXPECT_FALSE(is_marked(marked_ranges(text, "NT"), 2));
}

TEST(CompilationDatabase, KeepsTreeFoldersAndDefinesOnly) {
  // Folders inside the tree, folders outside it, and options that have no place in a syntax check,
  // with values both attached and as separate words.
  const std::vector<std::string> args{"cc",   "-I",         "inc",       "-I/usr/include", "-iquote/src/q",
                                      "-isystem", "/opt/x", "-DA=1",     "-D",             "B",
                                      "-UC",  "-std=c99",   "-include",  "cfg.h",          "-pthread",
                                      "-O2",  "-Wall",      "-o",        "x.o",            "-c",
                                      "x.c"};
  // A relative folder is taken from the working folder and then moved to the output tree: inc in
  // /src/sub becomes /out/sub/inc, and /src/q becomes /out/q. Folders outside /src are dropped
  // along with their option, so -isystem leaves no stray word behind. The separate -D and B come
  // back joined as -DB.
  EXPECT_EQ(kept_database_flags(args, "/src/sub", "/src", "/out"),
            (std::vector<std::string>{"-I", "/out/sub/inc", "-iquote", "/out/q", "-DA=1", "-DB", "-UC", "-std=c99",
                                      "-include", "/out/sub/cfg.h"}));
  // Quotes may begin in the middle of a word and join it, an escaped quote stays as a character,
  // and an escaped space does not split.
  EXPECT_EQ(split_command_line("cc -I'a b' \"-DX=\\\"y\\\"\" c\\ d"),
            (std::vector<std::string>{"cc", "-Ia b", "-DX=\"y\"", "c d"}));
}

TEST(CompileSetup, RoundTripsAndRefusesDamage) {
  CompileSetup setup;
  setup.program = "/usr/bin/cc";
  setup.gcc_like = false;
  setup.define_name = "NT";
  // A word with a space, like the empty flag for a.c below, is there to show that words come back
  // with their exact bounds.
  setup.words = {"cc", "-x y"};
  setup.default_flags = {"-iquote", "/out"};
  setup.file_flags["a.c"] = {"-DA", ""};
  CompileSetup read;
  ASSERT_TRUE(parse_compile_setup(format_compile_setup(setup), read));
  EXPECT_EQ(read.program, setup.program);
  EXPECT_FALSE(read.gcc_like);
  EXPECT_EQ(read.define_name, "NT");
  EXPECT_EQ(read.words, setup.words);
  EXPECT_EQ(read.flags_of("a.c"), setup.file_flags["a.c"]);
  // A file with no entry of its own gets the default flags.
  EXPECT_EQ(read.flags_of("b.c"), setup.default_flags);
  std::string damaged = format_compile_setup(setup);
  // Words are stored with their length in front. Claiming 9 characters for the two of cc no longer
  // fits the record, which must then be refused and not read in part.
  damaged.replace(damaged.find("word 2:cc"), 9, "word 9:cc");
  EXPECT_FALSE(parse_compile_setup(damaged, read));
  // The decision goes by the program's name without folder, case or .exe. The name clang-cl counts
  // as the cl kind, and a cross compiler's prefix does not hide gcc.
  EXPECT_FALSE(is_gcc_like("C:\\vc\\CL.EXE"));
  EXPECT_FALSE(is_gcc_like("clang-cl"));
  EXPECT_TRUE(is_gcc_like("/usr/bin/x86_64-w64-mingw32-gcc"));
}

TEST(Status, KeepsTheCompileFindings) {
  FileStatus status;
  status.result = JobResult::converted;
  status.compile = CompileResult::errors;
  // The path holds a space, one message holds a colon and the other is empty, so that none of
  // these can be mistaken for a field's end.
  status.diagnostics = {{true, "dir with space/a.h", 3, "x: y", false}, {false, "a.c", 9, "", true}};
  status.depends = {"dir with space/a.h"};
  FileStatus read;
  ASSERT_TRUE(parse_status(format_status(status), read));
  EXPECT_EQ(read.compile, CompileResult::errors);
  ASSERT_EQ(read.diagnostics.size(), 2u);
  EXPECT_EQ(read.diagnostics[0].path, "dir with space/a.h");
  EXPECT_EQ(read.diagnostics[0].message, "x: y");
  EXPECT_FALSE(read.diagnostics[0].marked);
  EXPECT_TRUE(read.diagnostics[1].marked);
  EXPECT_FALSE(read.diagnostics[1].error);
  EXPECT_EQ(read.depends, status.depends);
  // Without the check, the record is as before.
  EXPECT_EQ(format_status(FileStatus{}).find("compile"), std::string::npos);
  // In turn: an unknown result, a line number that is no number, a path length beyond the text,
  // and an unknown entry.
  for (const char* damage : {"compile maybe\n", "compile errors\ndiagnostic error x marked 1:a m\n",
                             "compile errors\ndiagnostic error 1 marked 9:a m\n", "compile errors\nother\n"})
    EXPECT_FALSE(parse_status(format_status(FileStatus{}) + damage, read)) << damage;
}

TEST(CommandLine, CompileCheckOptions) {
  // Puts the program's name in front, as argv[0], so the cases list just the arguments.
  const auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "portun-tree");
    return parse_tree_command(static_cast<int>(args.size()), args.data());
  };
  ParsedCommand p = parse({"--compile-check", "s", "o"});
  ASSERT_EQ(p.command, TreeCommand::tree);
  EXPECT_TRUE(p.options.compile_check);
  EXPECT_EQ(p.options.compile_command, "");
  // The command must be attached with an equals sign, since a separate word would be taken as a
  // folder; the database option takes its value as the next word.
  p = parse({"--compile-check=cl /Zs", "--compile-commands", "db.json", "s", "o"});
  ASSERT_EQ(p.command, TreeCommand::tree);
  EXPECT_EQ(p.options.compile_command, "cl /Zs");
  EXPECT_EQ(p.options.compile_database, "db.json");
  EXPECT_EQ(parse({"--compile-check= ", "s", "o"}).command, TreeCommand::refused);
  EXPECT_EQ(parse({"--compile-commands=db.json", "s", "o"}).command, TreeCommand::refused);
  // The option takes s as its file, which leaves one folder where two are needed.
  EXPECT_EQ(parse({"--compile-check", "--compile-commands", "s", "o"}).command, TreeCommand::refused);
}

// The record the report reads: what the tree writes comes back whole, a
// header's message that many files share counts once, and damage is refused.
TEST(CompileRecord, RoundTripsCountsSharedMessagesOnceAndRefusesDamage) {
  using report::CompileOutcome;
  // The first two messages are identical, as when two files include h.h; the third is marked, and
  // the last is a warning.
  const std::vector<report::CompileMessage> messages{
      {true, 3, false, "h.h", "shared"}, {true, 3, false, "h.h", "shared"}, {true, 9, true, "a.c", "m"},
      {false, 2, false, "a.c", "w"}};
  report::CompileResults results;
  ASSERT_TRUE(report::parse_compile_record(
      report::format_compile_record({{"a.c", CompileOutcome::errors, false}, {"b.c", CompileOutcome::errors, true}},
                                    messages),
      results));
  // Two files were recorded, and h.h gets an entry of its own because messages name it.
  ASSERT_EQ(results.files.size(), 3u);
  EXPECT_EQ(report::outcome_text(results.files[0]), "1 error, 0 unmarked");
  EXPECT_EQ(results.files[0].warnings, 1);
  // No message names b.c itself, so its errors must lie in headers.
  EXPECT_EQ(report::outcome_text(results.files[1]), "errors in headers, unconverted");
  EXPECT_EQ(results.files[2].path, "h.h");
  // The doubled message counts once.
  EXPECT_EQ(report::outcome_text(results.files[2]), "1 error, 1 unmarked");
  EXPECT_EQ(results.unmarked_errors.size(), 1u);
  EXPECT_EQ(results.per_bucket[static_cast<int>(report::CompileBucket::unmarked_errors)], 1);
  // In turn: another format version, an unknown outcome, an unknown word after the path, a line
  // number that is no number, and a path length of 9 where too little text follows.
  for (const char* damaged : {"portun-report compile 2\n", "portun-report compile 1\nfile fine 3:a.c\n",
                              "portun-report compile 1\nfile errors 3:a.c other\n",
                              "portun-report compile 1\nerror x marked 3:a.c m\n",
                              "portun-report compile 1\nerror 1 marked 9:a.c m\n"}) {
    report::CompileResults refused;
    EXPECT_FALSE(report::parse_compile_record(damaged, refused)) << damaged;
  }
}

}  // namespace
