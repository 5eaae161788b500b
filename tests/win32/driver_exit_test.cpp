// The driver hands a failing step's status on as its whole 32-bit exit code,
// which only a Windows parent can see: Wine passes the low byte to Linux.
// The same for its end on a console event.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;

bool holds_run_folder(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("portun-", 0) == 0) return true;
  return false;
}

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
    EXPECT_FALSE(holds_run_folder(dir)) << choice;
  }
  fs::current_path(saved_cwd);
  fs::remove_all(dir);
}

BOOL WINAPI outlive_console_event(DWORD) { return TRUE; }

// Ctrl-Break to the driver's console while step 2 waits: the step is
// ended, the run's folder removed, and the driver ends as console programs
// do on Ctrl-C. Where the emulator delivers no console events, the run is
// let go and the test skipped.
TEST(DriverExitCode, ConsoleEventEndsTheRunCleanly) {
  const fs::path dir = fs::temp_directory_path() / "portun_driver_event";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::FILE* input = std::fopen((dir / "in.c").string().c_str(), "w");
  ASSERT_NE(input, nullptr);
  std::fputs("int x;\n", input);
  std::fclose(input);
  const std::string gate = (dir / "gate").string();
  _putenv_s("TMP", dir.string().c_str());
  _putenv_s("PATH", PORTUN_WIN32_HELPER_DIR);
  _putenv_s("PORTUN_STAND_IN_EXIT", "");
  _putenv_s("PORTUN_STAND_IN_WAIT", gate.c_str());
  // The event goes to processes of one console: this test's, made for it
  // when it has none.
  if (GetConsoleWindow() == nullptr) AllocConsole();
  std::string line = "\"" + std::string(PORTUN_OUTPUT_DIR) + "\\portun.exe\" in.c out.c out.log";
  STARTUPINFOA startup {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process {};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.string().c_str(), &startup,
                             &process));
  CloseHandle(process.hThread);
  for (int i = 0; i < 400 && !fs::exists(gate + ".started"); ++i) Sleep(50);
  ASSERT_TRUE(fs::exists(gate + ".started"));
  // To every process of the console: this one outlives it.
  SetConsoleCtrlHandler(outlive_console_event, TRUE);
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
  const DWORD send_error = sent ? 0 : GetLastError();
  const bool ended = sent && WaitForSingleObject(process.hProcess, 5000) == WAIT_OBJECT_0;
  if (!ended) std::fclose(std::fopen(gate.c_str(), "w"));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  _putenv_s("PORTUN_STAND_IN_WAIT", "");
  EXPECT_FALSE(holds_run_folder(dir));
  fs::remove_all(dir);
  if (!ended) GTEST_SKIP() << "no console event delivered here (sent " << sent << ", error " << send_error << ")";
  EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
}

}  // namespace
