// The log reader on real and cut logs, the area table, and the text helpers
// of the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api_areas.h"
#include "conversion_rule.h"
#include "json_text.h"
#include "log_reader.h"
#include "report_html.h"
#include "report_paths.h"

using namespace report;

namespace {

// Reads a case file whole, in binary mode, so that its bytes, line ends included, reach the reader
// as they are stored. A file that cannot be opened fails the calling test but still yields an
// empty string, since gtest's ASSERT macros cannot be used in a function that returns a value.
std::string read_case(const std::string& name) {
  std::ifstream file(std::string(PORTUN_REPORT_CASES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The matcher reads a line against the printf format that would print it and hands back the text
// of each conversion in order. The format may end in a newline that the line no longer has.
TEST(MatchFormat, DriverRecordsAndNumbers) {
  std::vector<std::string_view> fields;
  // The second %s holds a parenthesis of its own. It has to run on to the ")" that " Start."
  // follows; stopping at the first ")" would give "Check Column length(Over 72".
  ASSERT_TRUE(match_format("KVR2001I(fu2n) *** PORTUN(Check Column length(Over 72)) Start. 04:33:30 ***",
                           "KVR2001I(%s) *** PORTUN(%s) Start. %s ***\n", fields));
  EXPECT_EQ(fields[1], "Check Column length(Over 72)");
  // %8d pads with blanks on the left, which must not show up in the field, and %% matches a single
  // percent sign.
  ASSERT_TRUE(match_format("Converted  :       10 lines,       90%", "Converted  : %8d lines, %8d%%\n", fields));
  EXPECT_EQ(fields[0], "10");
  EXPECT_EQ(fields[1], "90");
  // PRId64 expands to "ld" on some platforms and "lld" on others, so the matcher has to take the
  // length modifier of the platform it is built for.
  ASSERT_TRUE(match_format("x.c: line 12: EOF", "%s: line %" PRId64 ": EOF\n", fields));
  EXPECT_EQ(fields[1], "12");
  ASSERT_TRUE(match_format("Code = -1 ****", "Code = %d ****", fields));
  EXPECT_EQ(fields[0], "-1");
  EXPECT_FALSE(match_format("Code = x ****", "Code = %d ****", fields));
  // The format must account for the line to its end: the text after the closing *** makes this no
  // match.
  EXPECT_FALSE(match_format("KVR2001I(fu2n) *** PORTUN(x) Start. 1 *** more", "KVR2001I(%s) *** PORTUN(%s) Start. %s ***\n", fields));
}

TEST(LogReader, CompleteRunWithHistoryComment) {
  const FileReport file = parse_log(read_case("single-run/single.log"), "single.log");
  EXPECT_EQ(file.status, RunStatus::complete);
  EXPECT_EQ(file.input_path, "src/sample.c");
  EXPECT_EQ(file.output_path, "single.c");
  EXPECT_EQ(file.last_step, 6);
  // The checks of shifted lines below mean something only when the history comment has lines, so
  // the test stops here if it has none.
  ASSERT_GT(file.history_lines, 0);
  EXPECT_TRUE(file.has_statistics);
  for (const Finding& finding : file.findings) {
    // Steps 2 and 4 count the history comment; the input does not hold it.
    if (finding.step == 4) {
      EXPECT_EQ(finding.side, Side::input);
      EXPECT_EQ(finding.side_line, finding.line - file.history_lines);
    }
    // Steps 1, 5 and 6 count the lines of the file they name.
    if (finding.step == 1 || finding.step >= 5) {
      EXPECT_EQ(finding.side_line, finding.line);
    }
    // Comparing the two truths checks both directions at once: findings of step 5 and later lie in
    // the output, and those of earlier steps in the input.
    EXPECT_EQ(finding.side == Side::output, finding.step >= 5) << finding.id;
  }
}

// A log up to step 4's start, after a history comment of 4 lines.
const std::string HISTORY_LOG_HEAD =
    "PORTUN Version 1.1\n*** Convert Information ***\nInput File   : a.c\nOutput File  : b.c\n\n"
    "KVR2001I(fu2n) *** PORTUN(Convert char. code & Add history comments) Start. 01:02:03 ***\n"
    "KVR5108I(padh) History comment of 4 lines from h.txt put at the head of /t/u2n2\n"
    "KVR2001I(fu2n) *** PORTUN(Check Column length(Over 72)) Start. 01:02:03 ***\n";

// Step 4 names the input with its own lines, or (in older logs) the
// intermediate file with the history comment's lines counted.
TEST(LogReader, StepFourFindingsByTheFileTheyName) {
  // Where a finding is expected to land: the file it belongs to and the line counted in that file.
  struct Placed {
    Side side;
    std::int64_t line;
  };
  const struct {
    const char* step_lines;
    std::vector<Placed> placed;
  } cases[] = {
      {"KVR5301I(pccn) /t/u2n2: line 3: 80 columns\nKVR5301I(pccn) /t/u2n2: line 9: 80 columns\n",
       {{Side::output, 3}, {Side::input, 5}}},
      {"KVR5303I(pccn) a.c: in the history comment: 80 columns\nKVR5301I(pccn) a.c: line 3: 80 columns\n",
       {{Side::input, 3}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.step_lines);
    const FileReport file = parse_log(HISTORY_LOG_HEAD + row.step_lines, "x.log");
    // The sizes must agree before the loop indexes both lists by the same `i`.
    ASSERT_EQ(file.findings.size(), row.placed.size());
    for (std::size_t i = 0; i < row.placed.size(); ++i) {
      EXPECT_EQ(file.findings[i].side, row.placed[i].side);
      EXPECT_EQ(file.findings[i].side_line, row.placed[i].line);
    }
    // The log stops inside step 4, with neither an end of the run nor a failure, so the findings
    // read so far are kept and the run counts as cut short.
    EXPECT_EQ(file.status, RunStatus::cut_short);
  }
  // The history comment's finding has no line: a note.
  const FileReport named = parse_log(HISTORY_LOG_HEAD + cases[1].step_lines, "x.log");
  // Calling back() on an empty vector is undefined, so an absent note has to stop the test here.
  ASSERT_FALSE(named.notes.empty());
  EXPECT_EQ(named.notes.back().text, "a.c: in the history comment: 80 columns");
}

TEST(LogReader, FailedRunNamesStepCodeAndFirstError) {
  const FileReport file = parse_log(read_case("tree/logs/sub/broken.c.log"), "broken.c.log");
  EXPECT_EQ(file.status, RunStatus::failed);
  EXPECT_EQ(file.failed_step, 3);
  EXPECT_EQ(file.failed_code, 1);
  // The message is the error's whole line, its id and program name included, unlike a note's text,
  // which is kept without them.
  EXPECT_EQ(file.failure_message, "KVR3004E(mtkg) /tmp/u2n2: line 3: EOF in comment");
  EXPECT_FALSE(file.has_statistics);
}

// Every cut of a real log reads without harm, as cut short, and never shows
// more than the whole log; CR LF reads as LF.
TEST(LogReader, EveryCutOfARealLogIsCutShort) {
  const std::string log = read_case("single-run/single.log");
  const FileReport whole = parse_log(log, "l");
  ASSERT_EQ(whole.status, RunStatus::complete);
  // The cuts run from the empty log to the one that lacks just its last byte. ASSERT ends the test
  // at the first bad cut instead of reporting thousands of them.
  for (std::size_t size = 0; size < log.size(); ++size) {
    const FileReport cut = parse_log(std::string_view(log).substr(0, size), "l");
    ASSERT_EQ(cut.status, RunStatus::cut_short) << size;
    ASSERT_LE(cut.conversions.size(), whole.conversions.size());
    ASSERT_LE(cut.findings.size(), whole.findings.size());
  }
  std::string crlf;
  // Each LF becomes CR LF, and the counts below must come out the same as for the log as stored.
  for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const FileReport folded = parse_log(crlf, "l");
  EXPECT_EQ(folded.status, RunStatus::complete);
  EXPECT_EQ(folded.conversions.size(), whole.conversions.size());
  EXPECT_EQ(folded.findings.size(), whole.findings.size());
}

TEST(LogReader, BytesOfAnyKindNeverHarm) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string junk;
  // About one byte in seven is a newline, which breaks the junk into many short lines; the others
  // take the low eight bits of a second draw, NUL and bytes above 0x7F included.
  for (int i = 0; i < 200000; ++i) junk += static_cast<char>(random() % 7 == 0 ? '\n' : random() & 0xFF);
  EXPECT_EQ(parse_log(junk, "j").status, RunStatus::cut_short);
  // A step record with 1,048,576 opening parentheses and no end. It must not count as a step's
  // start, and a matcher that went back over the rest at each parenthesis would take quadratic
  // time here.
  const std::string long_record = "PORTUN Version 1.1\n\nKVR2001I(fu2n) *** PORTUN(" + std::string(1 << 20, '(') + "\n";
  EXPECT_EQ(parse_log(long_record, "j").last_step, 0);
  // The length is given because a string built from the bare literal would end at the first NUL.
  // The 23 bytes are 18 of text, a newline, two NULs, a newline and the literal's own terminator,
  // so the log ends in a line without a newline.
  EXPECT_EQ(parse_log(std::string("PORTUN Version 1.1\n\0\0\n", 23), "j").status, RunStatus::cut_short);
}

TEST(LogReader, ConverterLinesAlone) {
  const FileReport file = parse_log(
      "line        1: SHOULD-BE-MODIFIED fork\nline        2:                    odd.h\n"
      "Input File :        1 lines\nOutput File:        5 lines\nConverted  :        5 lines,      100%\n",
      "c.log");
  // There is no PORTUN heading and no step record here; the three statistics lines are enough to
  // make the run complete.
  EXPECT_EQ(file.status, RunStatus::complete);
  ASSERT_EQ(file.conversions.size(), 2u);
  // The second line has blanks where the first has its category word. It is still a conversion,
  // one without a category.
  EXPECT_EQ(file.conversions[1].category, NO_CATEGORY);
  EXPECT_EQ(file.output_lines, 5);
}

// A name left alone as the program's own is a note to check: neither a
// conversion, nor hand work, nor a finding.
TEST(LogReader, OwnNamesLeftAloneAreNotes) {
  const FileReport file = parse_log(
      "KVR4003I(tmke) Use rules: recommended\n"
      "line        1: SHOULD-BE-MODIFIED unistd.h\n"
      "KVR3051I(manl) input.c: line 5: pipe left as written: defined by the program at input.c:5\n"
      "KVR3051I(manl) input.c: line 14: error left as written: defined by the program at lib/log.c:12\n"
      "Input File :       19 lines\nOutput File:       44 lines\nConverted  :       28 lines,       63%\n",
      "c.log");
  EXPECT_EQ(file.status, RunStatus::complete);
  EXPECT_EQ(file.conversions.size(), 1u);
  EXPECT_TRUE(file.findings.empty());
  // The two KVR3051I records fill the count, so the KVR4003I line about the rules in use leaves no
  // note behind.
  ASSERT_EQ(file.notes.size(), 2u);
  EXPECT_EQ(file.notes[1].id, "KVR3051I");
  EXPECT_EQ(file.notes[1].text, "input.c: line 14: error left as written: defined by the program at lib/log.c:12");
}

// Takes the entries read_log hands out and drops them, for tests that look at the returned summary
// alone.
struct Ignored : LogEntries {
  void conversion(const Conversion&) override {}
  void finding(const Finding&) override {}
  void note(const StepNote&) override {}
};

TEST(ReadLog, WhatIsNoRegularFileIsUnreadable) {
  Ignored ignored;
  const FileSummary missing = read_log("no/such/file.log", ignored);
  EXPECT_EQ(missing.status, RunStatus::unreadable);
  EXPECT_EQ(missing.failure_message, "cannot open the log");
  // The cases folder itself is passed as a log. Some systems let a folder be opened for reading,
  // so a check that the open succeeded would not be enough to refuse it.
  EXPECT_EQ(read_log(PORTUN_REPORT_CASES, ignored).status, RunStatus::unreadable);
}

// The same log in pieces of any size, cut inside CR LF and inside the
// statistics, reads as it does whole.
TEST(LogReader, PiecesReadAsTheWhole) {
  std::string log = read_case("single-run/single.log");
  std::string crlf;
  for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {log, crlf, read_case("tree/logs/sub/broken.c.log")}) {
    const FileReport whole = parse_log(text, "l");
    // A piece of 1 puts a boundary between every two bytes, so each possible cut is met; the
    // larger sizes also bring several lines, or a line and part of the next, in one call.
    for (std::size_t piece : {1, 2, 3, 7, 64, 1000}) {
      FileReport pieces;
      EntriesInReport collect(pieces);
      LogReader reader("l", collect);
      // substr shortens the last piece to what is left of the text.
      for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(std::string_view(text).substr(at, piece));
      // The entries went into `pieces` through `collect` while the log was fed; finish() returns
      // the summary alone. Assigning to the base part fills that in and leaves the collected lists
      // as they are.
      static_cast<FileSummary&>(pieces) = reader.finish();
      ASSERT_EQ(pieces.status, whole.status) << piece;
      EXPECT_EQ(pieces.has_statistics, whole.has_statistics) << piece;
      EXPECT_EQ(pieces.output_lines, whole.output_lines) << piece;
      EXPECT_EQ(pieces.failure_message, whole.failure_message) << piece;
      ASSERT_EQ(pieces.conversions.size(), whole.conversions.size()) << piece;
      ASSERT_EQ(pieces.findings.size(), whole.findings.size()) << piece;
      ASSERT_EQ(pieces.notes.size(), whole.notes.size()) << piece;
      for (std::size_t i = 0; i < whole.findings.size(); ++i) EXPECT_EQ(pieces.findings[i].text, whole.findings[i].text);
    }
  }
}

// The statistics are three lines; a near miss leaves its lines to be read
// as what they are, and the statistics may follow it at once.
TEST(LogReader, StatisticsAfterANearMiss) {
  const std::string statistics =
      "Input File :        1 lines\nOutput File:        5 lines\nConverted  :        5 lines,      100%\n";
  // The first line could open the statistics, but a conversion follows in place of the second.
  // That conversion must still be counted, and the real statistics after it must still be
  // recognised.
  const FileReport file = parse_log("Input File :        1 lines\nline        1: SHOULD-BE-MODIFIED fork\n" + statistics, "c");
  EXPECT_EQ(file.status, RunStatus::complete);
  EXPECT_EQ(file.conversions.size(), 1u);
  EXPECT_EQ(file.output_lines, 5);
  // Without its final newline the third statistics line is not known to be whole, so the run does
  // not count as complete.
  EXPECT_EQ(parse_log(statistics.substr(0, statistics.size() - 1), "c").status, RunStatus::cut_short);
}

TEST(AreaTable, AssignsEveryStandardRuleOnce) {
  std::string error;
  const std::vector<AreaEntry> entries = parse_area_table(area_table_text(), error);
  EXPECT_EQ(error, "");
  std::set<std::string> names;
  // insert() reports false for a name already in the set, which is how a name listed twice is
  // found.
  for (const AreaEntry& entry : entries) EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
  for (const ConversionRule* table : {kvrtfcvt, kvrtvcvt, kvrtacvt, kvrticvt, kvrthcvt})
    for (const ConversionRule* rule = table; rule->name != nullptr; ++rule)
      EXPECT_TRUE(names.count(rule->name)) << rule->name << " has no area in api_areas.txt";
  EXPECT_EQ(AREAS[area_of("fork")].key, std::string("process"));
  // A name missing from the table is no error: it falls into the catch-all area.
  EXPECT_EQ(area_of("a_name_of_no_table"), OTHER_AREA);
}

TEST(AreaTable, RefusesUnknownAreas) {
  std::string error;
  parse_area_table("# comment\nfork process\nbind networking\n", error);
  EXPECT_EQ(error, "line 3: expected a name and one of the areas");
}

TEST(JsonText, EscapesAndKeepsUtf8Valid) {
  // Valid two- and three-byte sequences pass through unchanged. Each byte that is part of no valid
  // sequence becomes U+FFFD, the bytes EF BF BD: two for the EUC-JP pair, with the x after it
  // kept, and three for the surrogate. DEL is escaped too, though JSON does not demand it.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\n\t\x01\x7f", "\\n\\t\\u0001\\u007f"},
      {"\xC3\xA9\xE3\x81\x82", "\xC3\xA9\xE3\x81\x82"},
      {"\xA4\xA2x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},  // EUC-JP bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {std::string("\0", 1), "\\u0000"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string_body(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(JsonText, Layout) {
  std::string out;
  JsonWriter json(out);
  json.begin_object();
  json.field("a", 1);
  json.key("b");
  // With true the elements stay on one line; the outer object has a line for each member.
  json.begin_array(true);
  json.string("x");
  json.null();
  json.end_array();
  json.key("c");
  json.begin_array();
  // An array closed with nothing in it is written as [] with no line break inside.
  json.end_array();
  json.end_object();
  EXPECT_EQ(out, "{\n  \"a\": 1,\n  \"b\": [\"x\", null],\n  \"c\": []\n}\n");
}

// A long value goes out in pieces, and the pieces make the same text.
TEST(JsonText, DrainedInsideALongString) {
  const std::string value = std::string(1 << 20, '\x01') + "\xC3\xA9";
  std::string whole;
  JsonWriter(whole).string(value);
  std::string out, drained;
  std::size_t largest = 0;
  // The drain has to empty the text it is given, or the same bytes would be handed over again with
  // the next piece.
  const Drain drain = [&](std::string& text) {
    largest = std::max(largest, text.size());
    drained += text;
    text.clear();
  };
  JsonWriter(out, &drain).string(value);
  // What was written after the last drain is still in `out` and belongs to the text.
  drained += out;
  EXPECT_EQ(drained, whole);
  // The buffer may pass DRAIN_AT by a few bytes, as when a six-byte escape is added just below the
  // limit, but it must not grow with the value.
  EXPECT_LE(largest, DRAIN_AT + 8);
}

TEST(ReportPaths, NormalFormsAndRoots) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a//b/./c", "a/b/c"}, {"/x/../y", "/y"},   {"../a", "../a"},       {"/..", "/"},
      {".", "."},            {"C:/a/b", "C:/a/b"}, {"//srv/share/a", "//srv/share/a"},
  };
  // A ".." removes the folder before it, stays when a relative path has none to remove, and is
  // dropped at the root. The double slash that opens a share's name is kept, unlike one inside a
  // path.
  for (const auto& c : cases) EXPECT_EQ(normal_path(c.in), c.out) << c.in;
  EXPECT_EQ(path_inside("/t/out/a.c", "/t/out"), "a.c");
  // "/t/outer" begins with the text "/t/out" but is another folder, so the comparison has to end
  // at a separator.
  EXPECT_EQ(path_inside("/t/outer/a.c", "/t/out"), "");
  // The closing slash matters: a relative reference resolved against a URI without it would
  // replace the last folder instead of going below it.
  EXPECT_EQ(Roots::uri_of("/t/my tree"), "file:///t/my%20tree/");
  EXPECT_EQ(Roots::uri_of("C:/t"), "file:///C:/t/");

  FileReport file;
  file.input_path = "/src//sub/a.c";
  file.output_path = "/t/out/sub/a.c";
  const Roots roots = find_roots("/t/out/", "", "/cwd", {file});
  EXPECT_EQ(roots.output_root, "/t/out");
  // Below the output root the output is sub/a.c. The input, /src/sub/a.c in normal form, ends the
  // same way, and what stands before that ending is taken as the source root.
  EXPECT_EQ(roots.source_root, "/src");
  EXPECT_EQ(locate(roots, file, Side::input).path, "sub/a.c");
  // Relative roots are taken from the working folder, the third argument.
  EXPECT_EQ(find_roots("out", "", "/cwd", {}).output_root, "/cwd/out");
  // A given source root wins over the guess, which a source folder that
  // ends like the output's would mislead.
  const Roots given = find_roots("/t/out", "/src/sub", "/cwd", {file});
  EXPECT_EQ(given.source_root, "/src/sub");
  EXPECT_EQ(locate(given, file, Side::input).path, "a.c");
  EXPECT_EQ(find_roots("/t/out", "src", "/cwd", {}).source_root, "/cwd/src");
}

TEST(ReportHtml, BarsScaleToTheLargestAndNeverDivideByZero) {
  EXPECT_EQ(bar_width(0, 0), 0);
  EXPECT_EQ(bar_width(5, 10), BAR_WIDTH / 2);
  EXPECT_EQ(bar_width(10, 10), BAR_WIDTH);
  EXPECT_EQ(percent_of(0, 0), 0);
  // 10 of 11 is 90.9 percent and is rounded down, so a share short of the whole does not show as
  // 100.
  EXPECT_EQ(percent_of(10, 11), 90);
}

}  // namespace
