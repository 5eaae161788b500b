#include "read_ahead_judges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "c_bytes.h"
#include "code_scan.h"
#include "conversion_rule.h"
#include "fast_simple_lines.h"
#include "statement.h"
#include "statement_ahead.h"
#include "test_streams.h"

namespace {

constexpr std::size_t BLOCK = ReadAheadJudges::BLOCK_SIZE;

struct Judged {
  std::vector<PassedLines> runs;
  std::vector<JudgedInclude> includes;
};

Judged judge_all(const std::string& text, std::size_t from = 0) {
  start_test_run("");
  const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
  Judged result;
  judge_lines(marked.data(), from, text.size(), text.size(), *test_run().registry, result.runs, result.includes, 1000);
  end_test_run();
  return result;
}

std::vector<PassedLines> judged(const std::string& text, std::size_t from = 0) { return judge_all(text, from).runs; }

struct JudgeCase {
  const char* text;
  std::size_t from;
  // start, end and entries_from, less the origin, 1000
  std::vector<std::array<std::size_t, 3>> runs;
};

TEST(JudgeLines, OnlyStatementsThatAreEachWholeAndPlain) {
  const JudgeCase cases[] = {
      {"a;\nb;\n", 0, {{0, 6, 0}}},
      {"a;\nclose(1);\nb;\n", 0, {{0, 3, 0}, {13, 16, 13}}},  // a name with a rule
      {"/* x\ny */\nz;\n", 0, {{0, 13, 10}}},                // a comment over two lines; its second is no start
      {"a;\n/* x\ny */\n/* z\n*/\n", 0, {{0, 3, 0}, {3, 13, 13}, {13, 21, 21}}},
      {"#include <x.h>\na;\n", 0, {{15, 18, 15}}},             // includes are the recognisers'
      {"x = 1 + \\\n2;\na;\n", 0, {{0, 16, 13}}},             // a spliced statement
      {"\n\na;\n", 0, {{0, 5, 0}}},                            // empty lines are statements too
      {"a\nb;\n", 0, {{0, 5, 0}}},                             // the look-ahead finds a plain line
      {"a;\nb\n", 0, {{0, 3, 0}}},                             // ...or a line not wholly read
      {"#if X\na;\n#endif\n", 0, {{0, 16, 0}}},
      {"s = \"/*\"; // c\n'\\'';\n", 0, {{0, 21, 0}}},
      {"s = \"a\nb\";\nc;\n", 0, {{11, 14, 11}}},             // a literal broken by a newline
      {"zz\na;\n", 3, {{3, 6, 3}}},
      {"close(1, \"x\\\n/*\" );\nclose(2); */ b;\n", 0, {{13, 36, 36}}},  // no statement start at 20
  };
  for (const JudgeCase& c : cases) {
    std::vector<std::array<std::size_t, 3>> runs;
    for (const PassedLines& run : judged(c.text, c.from)) {
      runs.push_back({run.start - 1000, run.end - 1000, run.entries_from - 1000});
      EXPECT_EQ(run.lines, count_newlines(c.text + run.start - 1000, c.text + run.end - 1000)) << c.text;
    }
    EXPECT_EQ(runs, c.runs) << c.text;
  }
}

TEST(JudgeLines, IncludeLinesWithTheirNamesAndRules) {
  const std::string text = "#include <unistd.h>\n  # include \"x.h\" \n#include <a.h> // c\na;\n";
  struct Expected {
    std::size_t at, open, close, newline;
    const char* rule;
  };
  // The third line is the token loop's, for its comment.
  const Expected expected[] = {{0, 9, 18, 19, "unistd.h"}, {20, 32, 36, 38, nullptr}};
  const Judged judged = judge_all(text);
  ASSERT_EQ(judged.includes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const JudgedInclude& found = judged.includes[i];
    const Expected& want = expected[i];
    EXPECT_EQ(found.at - 1000, want.at);
    EXPECT_EQ(found.line.open - 1000, want.open);
    EXPECT_EQ(found.line.close - 1000, want.close);
    EXPECT_EQ(found.line.newline - 1000, want.newline);
    EXPECT_STREQ(found.rule == nullptr ? nullptr : found.rule->name, want.rule);
  }
}

Conversion token_loop_alone(const std::string& input) {
  start_test_run(input);
  test_run().token_loop_only = true;
  run_conversion(test_run());
  Conversion result{contents_of(test_run().output), contents_of(test_run().log)};
  end_test_run();
  return result;
}

TEST(JudgeLines, StatementsWithARuleConvertedAheadAsTheTokenLoopWouldAlone) {
  const std::string text =
      "a;\n"
      "close(fd);\n"
      "x = mkdir(path,\n"
      "      0755);\n"
      // Judged from its second line on, the literal is a failing call: left,
      // and the lines after it are judged on.
      "s = \"x\\\n"
      "sleep();\";\n"
      "if (fork() < 0) exit(1);\n"
      // Not a call after all: kept, with no block, to be passed.
      "p = fork /* c */;\n"
      // Its arguments run past the bytes read: left.
      "y = mkdir(\n";
  start_test_run("");
  StatementsAhead ahead;
  ahead.start(test_run(), convert_statement_ahead);
  const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
  Judged judged;
  judge_lines(marked.data(), 0, text.size(), text.size(), *test_run().registry, judged.runs, judged.includes, 1000,
              nullptr, &ahead);
  struct Made {
    std::size_t start, end;
    std::string output, log;
  };
  std::vector<Made> made;
  for (const AheadStatement& statement : ahead.statements())
    made.push_back({statement.start - 1000, statement.end() - 1000,
                    std::string(ahead.output() + statement.output_at, ahead.output() + statement.output_end),
                    std::string(ahead.log() + statement.log_at, ahead.log() + statement.log_end)});
  end_test_run();
  const std::vector<std::size_t> starts = {text.find("close"), text.find("x ="), text.find("if"), text.find("p =")};
  ASSERT_EQ(made.size(), starts.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].start, starts[i]);
    // Its log's numbers count from its own block, as the run alone does;
    // one without a block is the text as it stands.
    const std::string statement = text.substr(made[i].start, made[i].end - made[i].start);
    const Conversion alone = token_loop_alone(statement);
    EXPECT_EQ(made[i].output.empty() ? statement : made[i].output, alone.output);
    EXPECT_EQ(made[i].log + "Input File", alone.log.substr(0, made[i].log.size() + 10));
  }
  EXPECT_TRUE(made[3].output.empty());
}

TEST(JudgeLines, StatementsNotPassedCostLinearTime) {
  // Inside the literal each line seems to start a statement that runs on to
  // its end and fails there; passing from each anew, or converting from
  // each ahead, would read some 2 GB.
  for (const auto& [line, count] : {std::pair{"x = 1;", 20000}, std::pair{"close(fd);", 6000}}) {
    std::string text = "s = \"\\\n";
    for (int i = 0; i < count; ++i) text += line + std::string("\\\n");
    text += "\";\n";
    start_test_run("");
    StatementsAhead ahead;
    ahead.start(test_run(), convert_statement_ahead);
    const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
    Judged judged;
    const auto start = std::chrono::steady_clock::now();
    judge_lines(marked.data(), 0, text.size(), text.size(), *test_run().registry, judged.runs, judged.includes, 0,
                nullptr, &ahead);
    // Some milliseconds; from each line anew took seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << line;
    end_test_run();
    EXPECT_TRUE(ahead.statements().empty()) << line;
  }
}

// Include lines of every kind: replaced, left alone, deleted, marked.
const char* const INCLUDES =
    "#include <alloca.h>\n#include <stdio.h>\n  #  include \"sys/socket.h\"  \n#include <unistd.h>\n";

struct BuiltRuns {
  IncludeRuns runs;
  std::vector<JudgedInclude> includes;
};

void build_runs(const std::string& text, BuiltRuns& built) {
  start_test_run("");
  built.runs.clear(block_opening(test_run()));
  const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
  std::vector<PassedLines> passed;
  judge_lines(marked.data(), 0, text.size(), text.size(), *test_run().registry, passed, built.includes, 0, &built.runs);
  end_test_run();
}

TEST(JudgeLines, IncludeRunsTakenFromAnyLineMakeWhatTheyWouldFromThere) {
  // A plain line ends a run; the comment makes the line after it the token loop's.
  const std::string tail = std::string(INCLUDES) + INCLUDES;
  const std::string text = INCLUDES + std::string("a;\n") + tail + "#include <x.h> /* c */\n";
  BuiltRuns all;
  build_runs(text, all);
  ASSERT_EQ(all.includes.size(), 12u);
  EXPECT_EQ(all.includes[0].run, 0);
  EXPECT_EQ(all.includes[4].run, 1);
  EXPECT_EQ(all.runs.run(1).start, std::strlen(INCLUDES) + 3);
  EXPECT_EQ(all.runs.run(1).end, std::strlen(INCLUDES) + 3 + tail.size());
  // From each line of the second run: the rest of it, as a run built from there.
  for (std::size_t i = 4; i < 12; ++i) {
    const JudgedInclude& line = all.includes[i];
    const IncludeRun& run = all.runs.run(line.run);
    BuiltRuns rest;
    build_runs(text.substr(line.at, run.end - line.at), rest);
    const IncludeRun& from_there = rest.runs.run(0);
    EXPECT_EQ(run.lines - line.point.lines, from_there.lines);
    EXPECT_EQ(run.output_lines - line.point.output_lines, from_there.output_lines);
    EXPECT_EQ(run.converted_lines - line.point.converted_lines, from_there.converted_lines);
    EXPECT_EQ(std::string(all.runs.output() + line.point.output_at, all.runs.output() + run.output_end),
              std::string(rest.runs.output(), rest.runs.output() + from_there.output_end));
    ASSERT_EQ(run.logs_end - line.point.first_log, from_there.logs_end);
    for (std::size_t log = 0; log < from_there.logs_end; ++log) {
      const RunLog& whole = all.runs.logs()[line.point.first_log + log];
      const RunLog& part = rest.runs.logs()[log];
      EXPECT_EQ(whole.output_line - line.point.output_lines, part.output_line);
      EXPECT_EQ(std::string(all.runs.log_text() + whole.tail_at, whole.tail_size),
                std::string(rest.runs.log_text() + part.tail_at, part.tail_size));
    }
  }
}

TEST(JudgeLines, CommentsLeftOpenCostLinearTime) {
  // Judging starts again at each of these lines: searching each comment's
  // end anew would read some 160 GB.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "/* open\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(judged(text).empty());
  // Some milliseconds; searching anew took ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// One statement as the token loop alone scans it: its bytes, whether
// anything in it was converted or marked, and input_lines after its scan.
struct LoopStatement {
  std::size_t start;
  std::size_t end;
  bool converted;
  std::int64_t lines_read;
};

// input_lines when the statement `index` starts.
std::int64_t before_of(const std::vector<LoopStatement>& statements, std::size_t index) {
  return index == 0 ? 0 : statements[index - 1].lines_read;
}

std::vector<LoopStatement> token_loop_statements(const std::string& text) {
  start_test_run(text);
  test_run().token_loop_only = true;
  ScanContext context = test_context();
  std::vector<LoopStatement> statements;
  for (std::size_t at = 0;;) {
    const std::size_t size = scan_statement(context);
    if (size == 0) break;
    const bool converted = (context.flags & (SCAN_CONVERTED | SCAN_SHOULD_MODIFY | SCAN_DELETE_BLOCK)) != 0;
    statements.push_back(LoopStatement{at, at + size, converted, test_run().input_lines});
    at += size;
    flush_statement(context);
  }
  release_main_context(context);
  end_test_run();
  return statements;
}

// C made of pieces that reach every branch of the judging (names with and
// without rules, literals, comments and splices over lines, directives,
// include lines, look-aheads, declaration lists over lines), none of which
// stops the run.
std::string random_c(std::mt19937& random) {
  static const char* const PIECES[] = {
      "a", "b;", "x = 1", "unlink(p)", "close(fd);", "pid_t", "fork", "()", "getcwd\n(b, n)", "mkdir(d,\n 0755)",
      "\"s /* t\"", "'\\''", "\"a\\\nb\"", "/* c */", "/* c\n d */", "// line", "// spliced \\\n", "\\\n",
      "\n", "\n\n", "\r\n", "\t", "#include <unistd.h>", "#include <stdio.h>", "#include \"x.h\"",
      "# include <aio.h> /* c */", "#if X", "#ifdef unlink", "#endif", "#define M(x) \\\n unlink(x)", "stat", "{",
      "int n,", "char *p = q,", "extern int f(), *g,", "getpid(),"};
  std::string text;
  const std::size_t pieces = 5 + random() % 40;
  for (std::size_t i = 0; i < pieces; ++i) {
    text += PIECES[random() % std::size(PIECES)];
    text += random() % 3 == 0 ? "\n" : " ";
  }
  return text + "\n";
}

TEST(JudgeLines, WhereAStatementStartsThatIsJudgedPlainTheTokenLoopConvertsNothing) {
  // From every statement start in a run judged to pass, the token loop
  // alone converts nothing up to the run's end, ends a statement there,
  // and has handed out the lines up to it by then, none after them but
  // what a look-ahead reads early and the scan reads next anyway.
  std::mt19937 random(22);
  for (int round = 0; round < 400; ++round) {
    // As the reader hands it on, where CR LF folds: the judge sees those bytes.
    const std::string text = as_read(random_c(random));
    const std::vector<LoopStatement> statements = token_loop_statements(text);
    const std::vector<PassedLines> runs = judged(text);
    for (const PassedLines& run : runs) {
      const std::size_t start = run.start - 1000, end = run.end - 1000, entries_from = run.entries_from - 1000;
      for (std::size_t first = 0; first < statements.size(); ++first) {
        const std::size_t at = statements[first].start;
        if (at < start || at >= end || (at > start && at < entries_from)) continue;
        std::size_t last = first;
        for (; last < statements.size() && statements[last].end < end; ++last)
          ASSERT_FALSE(statements[last].converted) << text << "\nfrom " << at << " to " << end;
        ASSERT_LT(last, statements.size()) << text;
        ASSERT_EQ(statements[last].end, end) << text << "\nfrom " << at;
        ASSERT_FALSE(statements[last].converted) << text << "\nfrom " << at << " to " << end;
        // A look-ahead before may have read further already; the one after
        // the run's last identifier may read on, over blank lines, into the
        // next line that holds anything, which the scan then reads first.
        const auto lines_to = [&](std::size_t position) {
          return std::max(before_of(statements, first), static_cast<std::int64_t>(count_newlines(
                                                              text.data(), text.data() + position)));
        };
        const std::size_t next = text.find_first_not_of(" \t\v\f\r\n", end);
        const std::size_t next_line_end = next == std::string::npos ? text.size() : text.find('\n', next) + 1;
        ASSERT_GE(statements[last].lines_read, lines_to(end)) << text << "\nfrom " << at << " to " << end;
        ASSERT_LE(statements[last].lines_read, lines_to(next_line_end)) << text << "\nfrom " << at << " to " << end;
      }
    }
  }
}

Conversion convert_with(const std::string& input, ReadAheadJudges::Mode mode, bool convertio, bool convertmem) {
  start_test_run(input, convertio, convertmem);
  test_workers().judges.start(mode, test_run(), judge_lines, convert_statement_ahead);
  run_conversion(test_run());
  test_workers().judges.finish();
  Conversion result{contents_of(test_run().output), contents_of(test_run().log)};
  end_test_run();
  return result;
}

// Lines with something for every branch of the judging, over many blocks.
const char* const SAMPLE =
    "/* a comment\n"
    " * over lines, close(fd) */\n"
    "#include <stdio.h>\n"
    "#include <unistd.h>\n"
    "static int counter = 0;   // counted\n"
    "int main(int argc, char **argv) {\n"
    "    char *s = \"not /* a comment */ but \\\"quoted\\\"\";\n"
    "    char c = '\\'';\n"
    "    if (argc > 1) { close(3); }\n"
    // Converted ahead whole; judged from its second line, a failing call.
    "    x = mkdir(path,\n"
    "              0755);\n"
    "    s = \"x\\\n"
    "sleep();\";\n"
    "    int x = 1 + \\\n"
    "        2;\n"
    "\n"
    "#ifdef FOO\n"
    "    x = fork();\n"
    "#endif\n"
    "    return x\n"
    "        ;\n"
    "}\n"
    // Judged from its second line on, the statement seems to hold a
    // comment over two lines; the scan starts one at the third.
    "close(1, \"x\\\n"
    "/*\" );\n"
    "close(2); */ b;\n";

// Exactly `size` bytes of whole lines.
std::string lines_of(std::size_t size) {
  std::string text;
  while (text.size() + std::char_traits<char>::length(SAMPLE) < size) text += SAMPLE;
  return text + std::string(size - text.size() - 1, ' ') + "\n";
}

TEST(ReadAheadJudges, ConvertsAsTheScanAloneWouldAtEveryBlockEdge) {
  // The threads take over after the first block (or four), which is read
  // at once; the edges lie past the first blocks they read.
  const std::string head = lines_of(4 * BLOCK);
  const std::string tail = lines_of(BLOCK / 2);
  std::vector<std::string> inputs;
  for (std::size_t shift : {0, 1, 7, 63, 200}) inputs.push_back(std::string(shift, ' ') + lines_of(7 * BLOCK));
  // Lines longer than what is copied with a block, and than a block.
  inputs.push_back(head + tail + std::string(100 * 1024, 'x') + "\n" + tail);
  inputs.push_back(head + tail + std::string(BLOCK + 5, 'y') + "\n" + tail + "no final newline");
  // Many more blocks than slots: the reader waits for slots freed, and is
  // woken when enough are free or the scan waits for one.
  inputs.push_back(lines_of(30 * BLOCK));
  // A line of megabytes first: the threads start later.
  inputs.push_back(std::string(5 * BLOCK, 'w') + "\n" + lines_of(2 * BLOCK));
  // A CR LF pair, a splice and a comment split by the end of a block.
  for (const char* split : {"a;\r\nb;\r\n", "x = \\\ny;\n", "/* c\n*/ z;\n"}) {
    const std::string edge = split;
    for (std::size_t before = 1; before < edge.size(); ++before)
      inputs.push_back(head + std::string(BLOCK - before - 1, ' ') + "\n" + edge + tail);
  }
  inputs.push_back(head + std::string(BLOCK - 1, 'z') + "\r");
  inputs.push_back(head + std::string(BLOCK, '\n'));
  inputs.push_back("");
  // Runs of include lines converted ahead: from the start, over block
  // edges, and entered after their first line (the look-ahead after "a"
  // hands out the line after it).
  std::string includes;
  for (int group = 0; includes.size() < 2 * BLOCK; ++group)
    includes += (group % 50 == 7 ? "a\n" : group % 50 == 30 ? "b;\n" : "") + std::string(INCLUDES);
  inputs.push_back(includes);
  for (std::size_t before : {3, 30}) inputs.push_back(head + std::string(BLOCK - before - 1, ' ') + "\n" + includes);

  for (const std::string& input : inputs) {
    for (const bool convert : {false, true}) {
      const Conversion alone = convert_with(input, ReadAheadJudges::Mode::off, convert, convert);
      for (const ReadAheadJudges::Mode mode : {ReadAheadJudges::Mode::at_once, ReadAheadJudges::Mode::threads}) {
        const Conversion ahead = convert_with(input, mode, convert, convert);
        EXPECT_TRUE(ahead.output == alone.output) << input.size() << " bytes, mode " << static_cast<int>(mode);
        EXPECT_TRUE(ahead.log == alone.log) << input.size() << " bytes, mode " << static_cast<int>(mode);
      }
    }
  }
}

}  // namespace
