// The log's shapes read back as written, the failed step's meaning, and the
// scripts' twin of the module reading the same logs the same way.
#include "portun_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "pipeline_steps.h"

namespace {

// Round trip of the step records. The format functions end their text with a newline and
// read_step_record takes a line without one, so each text loses its last character before it is
// read. The two literals at the end look much like records but must read as none: one has text
// after its closing stars, the other a code that is not a number.
TEST(StepRecords, ReadBackAsWrittenForEveryStep) {
  for (int step = 1; step <= static_cast<int>(PIPELINE_STEP_COUNT); ++step) {
    // Steps count from 1 and the table from 0, so step 1 is entry 0.
    const PipelineStepName& name = PIPELINE_STEP_NAMES[step - 1];
    std::string text = format_step_start(name.title, "04:05:09");
    text.pop_back();
    StepRecord record = read_step_record(text);
    EXPECT_EQ(record.kind, StepRecordKind::start) << text;
    EXPECT_EQ(record.step, step) << text;
    text = format_step_end(name.title, "04:05:09");
    text.pop_back();
    EXPECT_EQ(read_step_record(text).kind, StepRecordKind::end) << text;
    // An error record carries the program's name, not the title, yet must lead back to the same
    // step number. The code -1 checks that the sign survives.
    text = format_step_error(name.program_name, -1);
    text.pop_back();
    record = read_step_record(text);
    EXPECT_EQ(record.kind, StepRecordKind::error) << text;
    EXPECT_EQ(record.step, step) << text;
    EXPECT_EQ(record.code, -1) << text;
  }
  std::string terminated = format_run_terminated();
  terminated.pop_back();
  EXPECT_EQ(read_step_record(terminated).kind, StepRecordKind::terminated);
  EXPECT_EQ(read_step_record("KVR2001I(fu2n) *** PORTUN(x) Start. 1 *** more").kind, StepRecordKind::none);
  EXPECT_EQ(read_step_record("KVR2052E(fu2n) **** Error Occured at PORTUN(x). Code = y ****").kind,
            StepRecordKind::none);
}

// One log and what a StepTracker must report after its last line. The pointers are borrowed, so
// the strings behind them have to outlive the table of cases.
struct FailureCase {
  const char* what;
  const char* log;
  bool failed;
  const char* program;
  const char* first_error;
};

// A step's E line is its own: an earlier step's, which ended well, is not the
// failure's reason.
TEST(StepTracker, TheFirstErrorIsTheFailingStepsOwn) {
  // Table entries 0 and 2 are steps 1 and 3. The pieces below are joined into logs in which step 1
  // ends well and step 3 may fail.
  const std::string start1 = format_step_start(PIPELINE_STEP_NAMES[0].title, "00:00:00");
  const std::string end1 = format_step_end(PIPELINE_STEP_NAMES[0].title, "00:00:00");
  const std::string start3 = format_step_start(PIPELINE_STEP_NAMES[2].title, "00:00:00");
  const std::string error3 = format_step_error("portunc", 1) + format_run_terminated();
  const std::string e1 = "KVR5151E(padh) Cannot run the code conversion command (x)\n";
  const std::string e3 = "KVR3004E(mtkg) a.c: line 7: EOF in comment\n";
  // Named storage for the logs, since the cases keep c_str() pointers into it. The first log has
  // two E lines in step 3, and the earlier one must win; the second has its E line in step 1, so
  // step 3 falls back to its error record.
  const std::string cases_logs[] = {
      start1 + end1 + start3 + e3 + "KVR1005E(fmes) later\n" + error3,
      start1 + e1 + end1 + start3 + error3,
      start1 + end1 + start3 + "partial line\n" + error3,
      start1 + e1 + end1,
      "",
  };
  // The error record without its newline, the form in which getline hands it to the tracker and in
  // which first_error must return it.
  const std::string record = format_step_error("portunc", 1).substr(0, format_step_error("portunc", 1).size() - 1);
  const FailureCase cases[] = {
      {"its own first E line", cases_logs[0].c_str(), true, "portunc", "KVR3004E(mtkg) a.c: line 7: EOF in comment"},
      {"an earlier step's E line is passed over", cases_logs[1].c_str(), true, "portunc", record.c_str()},
      {"no E line: the error record", cases_logs[2].c_str(), true, "portunc", record.c_str()},
      {"no failure", cases_logs[3].c_str(), false, "", ""},
      {"an empty log", cases_logs[4].c_str(), false, "", ""},
  };
  for (const FailureCase& c : cases) {
    // A tracker carries state from line to line, so each log gets a fresh one.
    StepTracker steps;
    std::istringstream lines(c.log);
    // getline drops the newline, as StepTracker::line requires. For the empty log the loop body
    // does not run and the tracker is checked in its initial state.
    for (std::string line; std::getline(lines, line);) steps.line(line);
    EXPECT_EQ(steps.failed(), c.failed) << c.what;
    EXPECT_EQ(steps.failed_program(), c.program) << c.what;
    EXPECT_EQ(steps.first_error(), c.first_error) << c.what;
    // The failing cases all fail in portunc, which is step 3; 0 means that no step failed.
    EXPECT_EQ(steps.failed_step(), c.failed ? 3 : 0) << c.what;
  }
}

TEST(Statistics, ReadBackAsWrittenAndNearMissesRefused) {
  // The first case has no output lines to divide by. The last goes past 32 bits: 2147483648 is
  // 2^31 and 4294967296 is 2^32, so the counts must stay 64 bits wide both in writing and in
  // reading.
  for (const RunStatistics& s : {make_statistics(0, 0, 0), make_statistics(3, 11, 10), make_statistics(2147483648LL, 4294967296LL, 3)}) {
    RunStatistics read;
    const std::string text = format_statistics(s);
    ASSERT_TRUE(parse_statistics(text, 0, read)) << text;
    EXPECT_EQ(read.input_lines, s.input_lines);
    EXPECT_EQ(read.output_lines, s.output_lines);
    EXPECT_EQ(read.converted_lines, s.converted_lines);
    EXPECT_EQ(read.percent, s.percent);
  }
  // 10 of 11 lines is 90.9 per cent, which rounds down to 90.
  EXPECT_EQ(make_statistics(3, 11, 10).percent, 90);
  RunStatistics read;
  // Each text is off in one respect: the percentage lacks its padding, the input count lacks its
  // padding, or the third line is absent.
  for (const char* near_miss : {"Input File :        1 lines\nOutput File:        1 lines\nConverted  :        0 lines, 0%\n",
                                "Input File : 1 lines\nOutput File:        1 lines\nConverted  :        0 lines,        0%\n",
                                "Input File :        1 lines\nOutput File:        1 lines\n"})
    EXPECT_FALSE(parse_statistics(near_miss, 0, read)) << near_miss;
}

TEST(Findings, SplitAtTheExpectedFileOrTheFirstLineMark) {
  FindingText f;
  const std::string name = "a: line 1: b.c";  // a name that holds the mark itself
  const std::string finding = format_finding(name, 12, "text: line 3: x");
  ASSERT_TRUE(split_finding(finding, name, f));
  EXPECT_EQ(f.file, name);
  EXPECT_EQ(f.line, 12);
  EXPECT_EQ(f.text, "text: line 3: x");
  ASSERT_TRUE(split_finding("x.c: line 7: EOF", "", f));
  EXPECT_EQ(f.file, "x.c");
  EXPECT_EQ(f.line, 7);
  // A colon and a number are not enough: without ": line N: " the text is no finding.
  EXPECT_FALSE(split_finding("Lines using WIN32 already: 0", "", f));
}

#ifdef PORTUN_LOG_FACTS

// The facts the scripts' module prints (tests/log/log_facts.pl), in its order.
std::string facts_of(const std::vector<std::string>& logs) {
  // The map iterates in key order, so the label and header facts come out alphabetically by field.
  // The result is compared as one string, so the script has to print the same order.
  const std::map<std::string, std::string_view> labels = {
      {"code_command", log_label::CODE_COMMAND}, {"comment_file", log_label::COMMENT_FILE},
      {"define_value", log_label::DEFINE_VALUE}, {"end_time", log_label::END_TIME},
      {"history_file", log_label::HISTORY_FILE}, {"input_file", log_label::INPUT_FILE},
      {"log_file", log_label::LOG_FILE},         {"output_file", log_label::OUTPUT_FILE},
      {"start_time", log_label::START_TIME},
  };
  std::string facts = "first line head=" + std::string(LOG_FIRST_LINE_HEAD) + "\n";
  facts += "statistics head=" + std::string(STATISTICS_HEAD) + "\n";
  for (const auto& [field, label] : labels) facts += "label " + field + "=" + std::string(label) + "\n";
  // Runs over the enum's values by number, 0 to 8, with `none` last; a reordered enum changes this
  // output.
  for (std::size_t i = 0; i < CONVERSION_CATEGORY_COUNT; ++i)
    facts += std::string("category ") + category_word(static_cast<ConversionCategory>(i)) + "\n";
  for (const std::string& name : logs) {
    std::ifstream in(name, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    facts += "log\n";
    std::string plain;  // LF alone, as the statistics are matched
    std::istringstream lines(text);
    bool in_header = true;
    for (std::string line; std::getline(lines, line);) {
      // The file is opened in binary, so a CRLF line still has its CR here. It is dropped before
      // the line is matched.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      plain += line + "\n";
      if (in_header) {
        // The first empty line ends the header. Lines up to it are tried against the labels alone,
        // and conversions and history notes are looked for after it.
        in_header = !line.empty();
        for (const auto& [field, label] : labels) {
          std::string_view value;
          if (read_labelled_line(line, label, value)) facts += "header " + field + "=" + std::string(value) + "\n";
        }
        continue;
      }
      ConversionLine conversion;
      // parse_conversion_line wants the newline back. ConversionLine holds views, so the text gets
      // a name that lives until the fact has been written.
      const std::string whole = line + "\n";
      if (parse_conversion_line(whole, conversion))
        facts += "conversion " + std::to_string(conversion.output_line) + " " + std::string(conversion.category) + "|" +
                 std::string(conversion.name) + "\n";
      std::int64_t history_lines = 0;
      // The head check has to come first: substr throws when the line is shorter than the 15
      // characters skipped.
      if (has_message_head(line) && line.starts_with(HISTORY_NOTE_ID) &&
          read_history_note(std::string_view(line).substr(MESSAGE_HEAD_LENGTH), history_lines))
        facts += "history note " + std::to_string(history_lines) + "\n";
    }
    // A second pass, because the statistics span three lines; their facts therefore follow the
    // log's other facts. Each line in `plain` ends with a newline, so find succeeds from any line
    // start. Otherwise npos + 1 would wrap to 0 and the scan would begin again.
    for (std::size_t at = 0; at < plain.size(); at = plain.find('\n', at) + 1) {
      RunStatistics s;
      if (parse_statistics(plain, at, s))
        facts += "statistics " + std::to_string(s.input_lines) + " " + std::to_string(s.output_lines) + " " +
                 std::to_string(s.converted_lines) + " " + std::to_string(s.percent) + "\n";
    }
  }
  return facts;
}

// Runs the Perl script on the same logs, in the same order as facts_of reads them, and compares
// the two outputs as whole strings.
TEST(LogTwin, TheScriptsModuleReadsTheSameLogsTheSameWay) {
  const std::string source = PORTUN_SOURCE_DIR;
  const std::vector<std::string> logs = {
      source + "/tests/golden/portun/sample-all-options-stand-in/expected.log",
      source + "/tests/golden/portun/converter-stops-after-history/expected.log",
      source + "/tests/golden/driver/step-killed-mid-line/expected.log",
      source + "/tests/log/near-misses.log",
  };
  // The quotes keep a path with blanks in one piece when popen passes the command to the shell.
  std::string command = std::string("\"") + PORTUN_LOG_FACTS + "\" \"" + source + "/tests/log/log_facts.pl\"";
  for (const std::string& log : logs) command += " \"" + log + "\"";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string perl_facts;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) perl_facts.append(buffer, got);
  // The output is read to its end before pclose waits for the script; a status other than 0 means
  // that it did not finish normally.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(perl_facts, facts_of(logs));
  // The fixtures hold each kind of fact, so that agreement is not vacuous.
  for (const char* kind : {"\nheader ", "\nconversion ", "\nstatistics ", "\nhistory note "})
    EXPECT_NE(perl_facts.find(kind), std::string::npos) << kind;
}

#endif

}  // namespace
