// The converter run: counters past 31 bits, and a comment file read to its end.
#include "converter_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_streams.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Just below 2^31: the next lines pass the largest 32-bit count.
constexpr std::int64_t NEAR_31_BITS = (std::int64_t{1} << 31) - 2;

// The counters of a fresh run, started where a file of that many lines
// would have them.
void start_line_counts_at(std::int64_t lines) {
  test_run().input_lines = lines;
  test_run().output_lines = lines;
  test_run().converted_lines = lines;
}

Conversion convert_from_line(const std::string& input, std::int64_t lines) {
  start_test_run(input);
  start_line_counts_at(lines);
  run_conversion(test_run());
  Conversion result{contents_of(test_run().output), contents_of(test_run().log)};
  end_test_run();
  return result;
}

TEST(LineCounts, GoPast31BitsInTheLogAndTheStatistics) {
  // One plain line, then a block of five lines, then a plain line.
  const Conversion result = convert_from_line("int a;\nx = unlink(p);\nint b;\n", NEAR_31_BITS);
  EXPECT_EQ(result.log,
            "line 2147483648: FUNC-NAME-CONVERT  unlink\n"
            "Input File : 2147483649 lines\n"
            "Output File: 2147483653 lines\n"
            "Converted  : 2147483651 lines,       99%\n");
  // The output itself does not depend on the counts.
  EXPECT_EQ(result.output, convert_text("int a;\nx = unlink(p);\nint b;\n").output);
}

TEST(LineCounts, GoPast32BitsInMessages) {
  const std::int64_t past_32_bits = (std::int64_t{1} << 32) + 2;
  EXPECT_EXIT(convert_from_line("int a;\n/* open\n", past_32_bits), testing::ExitedWithCode(1),
              "^KVR3004E\\(mtkg\\) in.c: line 4294967300: EOF in comment\n$");
}

#ifndef _WIN32
// A pipe has no size to go by: what the other end writes, all of it, is the
// comment, however much more than one pipe buffer it is.
TEST(CommentFile, IsReadToItsEndFromAPipe) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("comment_pipe_" + std::to_string(::getpid()));
  std::filesystem::create_directory(folder);
  const std::string input = (folder / "in.c").string();
  const std::string comment = (folder / "comment").string();
  const std::string output = (folder / "out.c").string();
  const std::string log = (folder / "out.log").string();
  std::ofstream(input) << "int x;\n";
  ASSERT_EQ(::mkfifo(comment.c_str(), 0600), 0);
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "/* comment line " + std::to_string(i) + " */\n";
  std::thread writer([&] { std::ofstream(comment, std::ios::binary) << text; });
  const char* argv[] = {"portunc", "-c", comment.c_str(), input.c_str(), output.c_str(), log.c_str()};
  open_run(test_run(), test_workers(), 6, argv);
  writer.join();
  ASSERT_NE(test_run().comment_text, nullptr);
  EXPECT_EQ(std::string(test_run().comment_text, test_run().comment_length), text);
  close_run(test_run());
  test_run() = ConverterRun{};
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
