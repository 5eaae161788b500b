// The driver hands a failing step's status on as its whole 32-bit exit code,
// which only a Windows parent can see: Wine passes the low byte to Linux.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;

TEST(DriverExitCode, StepStatusIsPassedOnWhole) {
  const fs::path dir = fs::temp_directory_path() / "portun_driver_exit";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path saved_cwd = fs::current_path();
  fs::current_path(dir);
  std::FILE* input = std::fopen("in.c", "w");
  ASSERT_NE(input, nullptr);
  std::fputs("int x;\n", input);
  std::fclose(input);
  _putenv_s("TMP", dir.string().c_str());
  _putenv_s("PATH", PORTUN_WIN32_HELPER_DIR);
  const std::string driver = std::string(PORTUN_OUTPUT_DIR) + "\\portun.exe";
  for (const auto& [choice, status] : {std::pair{"kvrppfle.pl=300", 300}, std::pair{"kvrppccn.pl=4294967295", -1},
                                       std::pair{"kvrppfle.pl=0", 0}}) {
    _putenv_s("PORTUN_STAND_IN_EXIT", choice);
    EXPECT_EQ(platform::run_program(driver, {"portun", "in.c", "out.c", "out.log"}), status) << choice;
    EXPECT_FALSE(fs::exists(dir / "u2n2")) << choice;
  }
  fs::current_path(saved_cwd);
  fs::remove_all(dir);
}

}  // namespace
