/*
 * Exercises the run's folder on the real file system: where it is made, when it is refused and
 * what its removal leaves alone. Each test gets a directory named after itself, points TMP at the
 * place to try and calls make_run_folder. The held folder is process-wide, so the fixture removes
 * it after each test, before it restores TMP and deletes the directory. The tests on trust and on
 * a swapped folder need POSIX permissions and are left out on Windows.
 */
#include "temp_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;

class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("portun_temp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
               .string();
    // An earlier run that was cut short may have left its files here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* tmp = std::getenv("TMP");
    // Copied, because changing the environment later may invalidate getenv's pointer. had_tmp_
    // tells an unset TMP from an empty one, so that TearDown can restore either.
    saved_tmp_ = tmp != nullptr ? tmp : "";
    had_tmp_ = tmp != nullptr;
    // A list inherited from the caller's environment could turn an expected refusal into a
    // success.
    set_variable("PORTUN_TRUSTED_FOLDERS", nullptr);
  }
  void TearDown() override {
    remove_run_folder();
    set_tmp(had_tmp_ ? saved_tmp_.c_str() : nullptr);
    set_variable("PORTUN_TRUSTED_FOLDERS", nullptr);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  static void set_variable(const char* name, const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
#endif
  }
  static void set_tmp(const char* value) { set_variable("TMP", value); }
  std::string in_dir(const char* name) const { return (fs::path(dir_) / name).string(); }
  std::string dir_;
  std::string saved_tmp_;
  bool had_tmp_ = false;
};

TEST_F(TempFilesTest, RunFolderHoldsBothNamesAndGoesWithWhatItHolds) {
  // A name another run would have had is of no concern.
  std::ofstream(in_dir("u2n2"), std::ios::binary) << "someone else's\n";
  set_tmp(dir_.c_str());
  RunFolder folder;
  platform::FolderCheck refusal;
  ASSERT_EQ(make_run_folder(folder, refusal), 0);
  EXPECT_TRUE(held_run_folder().is_open());
  EXPECT_EQ(fs::path(folder.path).parent_path(), fs::path(dir_));
  EXPECT_EQ(folder.intermediate, (fs::path(folder.path) / "u2n2").string());
  EXPECT_EQ(folder.scratch, (fs::path(folder.path) / "u2n3").string());
  EXPECT_FALSE(fs::exists(folder.intermediate)) << "the steps make the files";
  std::ofstream(folder.intermediate) << "T1\n";
  std::ofstream(folder.scratch) << "T2\n";
  remove_scratch_file();
  EXPECT_FALSE(fs::exists(folder.scratch));
  EXPECT_TRUE(fs::exists(folder.intermediate));
  remove_run_folder();
  EXPECT_FALSE(fs::exists(folder.path));
  EXPECT_FALSE(held_run_folder().is_open());
  // "someone else's" is 14 bytes and the newline one more, on Windows too because the file was
  // written in binary mode.
  EXPECT_EQ(fs::file_size(in_dir("u2n2")), 15u) << "nothing else is removed";
  remove_run_folder();  // again: nothing to do
  remove_scratch_file();
}

TEST_F(TempFilesTest, DirectoryThatIsNoneGivesOneAndUnwritableGivesTwo) {
  std::ofstream(in_dir("file")) << "x\n";
  RunFolder folder;
  platform::FolderCheck refusal;
  // A regular file fails the test for a directory, before any check of who may write it.
  set_tmp(in_dir("file").c_str());
  EXPECT_EQ(make_run_folder(folder, refusal), 1);
#ifndef _WIN32
  // /proc exists and passes the folder check, but no folder can be created in it, so the failure
  // is the later one, status 2.
  set_tmp("/proc");
  EXPECT_EQ(make_run_folder(folder, refusal), 2);
  EXPECT_TRUE(refusal.safe);
#endif
  // The names are filled in only on success, so both failures leave them empty.
  EXPECT_TRUE(folder.path.empty());
}

#ifndef _WIN32

constexpr uid_t OTHER_USER = 54321;

TEST_F(TempFilesTest, UnsafeTemporaryDirectoryIsRefusedUnlessTrusted) {
  const std::string shared = in_dir("shared");
  fs::create_directories(shared + "/tmp");
  // Set by chmod, since the umask trims the mode a directory is created with.
  chmod(shared.c_str(), 0777);
  // The inner folder is private, so a refusal of it can only come from the folder above.
  chmod((shared + "/tmp").c_str(), 0700);
  struct Case {
    const char* label;
    std::string tmp;
    std::string trusted;
    int status;
    std::string folder;
  };
  // The second case expects the parent's name in the refusal, not TMP's own. The third shows that
  // the list is split at colons and that trusting the parent is enough for a folder inside it.
  const Case cases[] = {
      {"world-writable", shared, "", 1, shared},
      {"inside a world-writable folder", shared + "/tmp", "", 1, shared},
      {"trusted", shared + "/tmp", "/nowhere:" + shared, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set_tmp(c.tmp.c_str());
    set_variable("PORTUN_TRUSTED_FOLDERS", c.trusted.c_str());
    RunFolder folder;
    platform::FolderCheck refusal;
    EXPECT_EQ(make_run_folder(folder, refusal), c.status);
    EXPECT_EQ(refusal.folder, c.folder);
    if (c.status != 0) {
      EXPECT_EQ(refusal.reason, "writable by others");
      EXPECT_FALSE(held_run_folder().is_open());
    }
    remove_run_folder();
  }
  EXPECT_TRUE(fs::is_empty(shared + "/tmp")) << "nothing left in the trusted one";
}

// With a temporary directory trusted though others can write it, another
// user may move the run's folder away and put a link to the victim's files
// in its place: the end of the run empties the folder it made, wherever it
// is now, and leaves the link and the victim's files alone.
TEST_F(TempFilesTest, AnotherUserSwappingTheRunFolderGetsNothingRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string shared = in_dir("shared");
  const std::string victim = in_dir("victim");
  fs::create_directories(shared);
  fs::create_directories(victim);
  chmod(shared.c_str(), 0777);
  std::ofstream(victim + "/u2n2") << "the victim's\n";
  set_tmp(shared.c_str());
  set_variable("PORTUN_TRUSTED_FOLDERS", shared.c_str());
  RunFolder folder;
  platform::FolderCheck refusal;
  ASSERT_EQ(make_run_folder(folder, refusal), 0);
  std::ofstream(folder.intermediate) << "T1\n";
  const std::string moved = shared + "/moved";
  // A child process makes the swap, because the change of user cannot be undone and the parent
  // must stay root.
  const pid_t attacker = fork();
  if (attacker == 0) {
    // The user ID goes last, since without root the other two calls would fail. The child leaves
    // by _exit, which skips the exit handler inherited from make_run_folder: that handler would
    // remove the run's folder itself.
    if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0) _exit(99);
    // Mode 0777 has no sticky bit, so another user may rename an entry here that root owns.
    if (std::rename(folder.path.c_str(), moved.c_str()) != 0) _exit(1);
    _exit(symlink(victim.c_str(), folder.path.c_str()) == 0 ? 0 : 2);
  }
  int status = 0;
  waitpid(attacker, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the swap itself worked";
  remove_run_folder();
  EXPECT_TRUE(fs::is_symlink(folder.path)) << "the link is left alone";
  // 12 bytes and the newline. The file has the intermediate file's name, so a removal that went by
  // path through the link would have deleted it.
  EXPECT_EQ(fs::file_size(victim + "/u2n2"), 13u) << "the victim's file is kept";
  EXPECT_TRUE(fs::is_directory(moved) && fs::is_empty(moved)) << "the run's own folder was emptied";
}

#endif

}  // namespace
