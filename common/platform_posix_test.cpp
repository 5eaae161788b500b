// POSIX-only behaviour of the platform layer: starting programs and the
// choice of the temporary directory.
#include "platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test works in a directory named after itself, so files left by one test cannot be seen by
// another.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("portun_posix_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was cut short never reached TearDown, so leftovers are cleared before the
    // directory is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The second "sh" becomes $0 of the script, so extra[0] arrives as $1 and "$@" expands to exactly
// the extra arguments.
int run_shell(const std::string& script, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"sh", "-c", script, "sh"};
  args.insert(args.end(), extra.begin(), extra.end());
  return platform::run_program("/bin/sh", args);
}

TEST_F(PosixPlatformTest, RunProgramReturnsExitStatusOrSignal) {
  EXPECT_EQ(run_shell("exit 0"), 0);
  EXPECT_EQ(run_shell("exit 3"), 3);
  // 127 from the program itself is a status, not a failure to start.
  EXPECT_EQ(run_shell("exit 127"), 127);
  // $$ is the shell's own process id: it dies of SIGTERM (15) without an exit status, and the
  // expected result is 143.
  EXPECT_EQ(run_shell("kill -TERM $$"), 128 + 15);
}

TEST_F(PosixPlatformTest, RunProgramCannotStartIsMinusOne) {
  EXPECT_EQ(platform::run_program(path("missing"), {"missing"}), -1);
  const std::string not_executable = path("plain.txt");
  // The new file has no execute permission. Its text is a valid script, so falling back to a shell
  // would give 0 instead of -1.
  std::ofstream(not_executable) << "exit 0\n";
  EXPECT_EQ(platform::run_program(not_executable, {"plain.txt"}), -1);
  EXPECT_EQ(platform::run_program(dir_.string(), {"dir"}), -1);
}

TEST_F(PosixPlatformTest, RunProgramKeepsEnvironmentAndArguments) {
  const std::string out = path("args.txt");
  // The output path travels in the environment, not in the script text, so the file is only
  // written if the child inherits the variable.
  ASSERT_EQ(setenv("PORTUN_TEST_OUT", out.c_str(), 1), 0);
  // Each value is one that a second round of shell parsing would split, run or drop; the
  // substitution would leave a file "pwned" behind as evidence.
  const std::vector<std::string> odd = {"a b", "$(touch " + path("pwned") + ")", "';`&|*\"", ""};
  ASSERT_EQ(run_shell("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$PORTUN_TEST_OUT\"", odd), 0);
  std::ifstream in(out);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "[a b]\n[$(touch " + path("pwned") + ")]\n[';`&|*\"]\n[]\n");
  EXPECT_FALSE(fs::exists(path("pwned")));
  unsetenv("PORTUN_TEST_OUT");
}

TEST_F(PosixPlatformTest, PrivateDirectoryIsTheOwnersAloneAndItsLinksAreNeverFollowed) {
  const std::string folder = platform::make_private_directory(dir_.string());
  ASSERT_FALSE(folder.empty());
  // The mask keeps the nine permission bits, so the result must be 0700; a single group or other
  // bit fails the test.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ofstream(path("kept")) << "kept\n";
  fs::create_directories(path("kept-folder"));
  std::ofstream(path("kept-folder/inside")) << "kept\n";
  // Both links lie inside the folder but point outside it: removal must take the links and leave
  // their targets.
  fs::create_symlink(path("kept"), folder + "/u2n2");
  fs::create_directory_symlink(path("kept-folder"), folder + "/u2n3");
  platform::remove_directory_tree(folder.c_str());
  // symlink_status does not follow a link, so even a dangling one left under this name would count
  // as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::exists(path("kept")));
  EXPECT_TRUE(fs::exists(path("kept-folder/inside")));
}

TEST_F(PosixPlatformTest, StandardOutputFileIsKnownByIdentity) {
  const std::string name = path("stdout.txt");
  std::ofstream(name) << "";
  EXPECT_FALSE(platform::is_standard_output_file(name.c_str()));
  const int saved = dup(STDOUT_FILENO);
  // Text still buffered for the real output must leave before descriptor 1 is switched, or it
  // would end up in the file.
  std::fflush(stdout);
  const int fd = open(name.c_str(), O_WRONLY);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  // The extra "." makes the spelling differ from the opened name, so comparing strings would not
  // do. The answer is kept and checked after standard output is restored, so that a failure
  // message reaches the real output.
  const bool seen = platform::is_standard_output_file((dir_ / "." / "stdout.txt").string().c_str());
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(platform::is_regular_file(name.c_str()));
  EXPECT_FALSE(platform::is_regular_file("/dev/null"));
  EXPECT_FALSE(platform::is_regular_file(dir_.string().c_str()));
}

TEST_F(PosixPlatformTest, TempDirectoryPrefersTmpThenTmpdir) {
  const std::string tmp = path("tmp");
  const std::string tmpdir = path("tmpdir");
  const std::string file = path("file");
  fs::create_directories(tmp);
  fs::create_directories(tmpdir);
  std::ofstream(file) << "x";
  struct Case {
    const char* label;
    std::string tmp_value;
    std::string tmpdir_value;
    std::string expected;
  };
  // Existence alone decides, not kind: a TMP that names a plain file is still returned. An empty
  // TMP counts as unset.
  const Case cases[] = {
      {"TMP exists", tmp, tmpdir, tmp},
      {"TMP missing", path("none"), tmpdir, tmpdir},
      {"TMP empty", "", tmpdir, tmpdir},
      {"TMP names a file", file, tmpdir, file},
      {"both missing", path("none"), path("none2"), "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The fixture's own directory was settled in SetUp, so changing these variables does not
    // affect what TearDown removes.
    setenv("TMP", c.tmp_value.c_str(), 1);
    setenv("TMPDIR", c.tmpdir_value.c_str(), 1);
    EXPECT_EQ(platform::temp_directory(), c.expected);
  }
  unsetenv("TMP");
  unsetenv("TMPDIR");
}

TEST_F(PosixPlatformTest, FindProgramOnPathSkipsRelativeAndEmptyEntries) {
  const std::string bin = path("bin");
  fs::create_directories(bin);
  const std::string tool = bin + "/tool";
  std::ofstream(tool) << "#!/bin/sh\n";
  fs::permissions(tool, fs::perms::owner_all);
  const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const fs::path saved_cwd = fs::current_path();
  // From here the relative entry "bin" really leads to the tool, so an empty result shows that the
  // entry was skipped, not that nothing was there.
  fs::current_path(dir_);
  setenv("PATH", ":bin:.", 1);
  EXPECT_EQ(platform::find_program_on_path("tool"), "");
  setenv("PATH", (":relative:" + bin).c_str(), 1);
  EXPECT_EQ(platform::find_program_on_path("tool"), tool);
  setenv("PATH", saved.c_str(), 1);
  // The working directory is moved back out before TearDown removes it.
  fs::current_path(saved_cwd);
}

}  // namespace
