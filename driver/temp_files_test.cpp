/*
 * Exercises the run folder's making and removal on the real file system. Each test gets an empty
 * directory named after itself, and those that make a run folder point TMP at their chosen place
 * first, since make_run_folder looks up the temporary directory when called.
 */
#include "temp_files.h"

#include <gtest/gtest.h>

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
    // Clears what a run that ended early may have left under the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* tmp = std::getenv("TMP");
    saved_tmp_ = tmp != nullptr ? tmp : "";
    // Kept apart from saved_tmp_, which is empty both for an unset TMP and for an empty one.
    had_tmp_ = tmp != nullptr;
  }
  void TearDown() override {
    // The folder to remove is remembered process-wide, so a test that stopped at a failed
    // assertion would otherwise leave its folder behind.
    remove_run_folder();
    set_tmp(had_tmp_ ? saved_tmp_.c_str() : nullptr);
    fs::remove_all(dir_);
  }
  static void set_tmp(const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, which matches unsetenv below.
    _putenv_s("TMP", value != nullptr ? value : "");
#else
    if (value != nullptr)
      setenv("TMP", value, 1);
    else
      unsetenv("TMP");
#endif
  }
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
  ASSERT_EQ(make_run_folder(folder), 0);
  EXPECT_EQ(fs::path(folder.path).parent_path(), fs::path(dir_));
  EXPECT_EQ(folder.intermediate, (fs::path(folder.path) / "u2n2").string());
  EXPECT_EQ(folder.scratch, (fs::path(folder.path) / "u2n3").string());
  EXPECT_FALSE(fs::exists(folder.intermediate)) << "the steps make the files";
  std::ofstream(folder.intermediate) << "T1\n";
  std::ofstream(folder.scratch) << "T2\n";
  remove_run_folder();
  EXPECT_FALSE(fs::exists(folder.path));
  // "someone else's" is 14 bytes and the newline 1. The file was opened as binary so that the
  // newline stays one byte on Windows too.
  EXPECT_EQ(fs::file_size(in_dir("u2n2")), 15u) << "nothing else is removed";
  remove_run_folder();  // again: nothing to do
}

TEST_F(TempFilesTest, DirectoryThatIsNoneGivesOneAndUnwritableGivesTwo) {
  std::ofstream(in_dir("file")) << "x\n";
  RunFolder folder;
  set_tmp(in_dir("file").c_str());
  EXPECT_EQ(make_run_folder(folder), 1);
#ifndef _WIN32
  // /proc passes the directory check but takes no new directories, even from root, so the failure
  // comes from making the folder.
  set_tmp("/proc");
  EXPECT_EQ(make_run_folder(folder), 2);
#endif
  // The struct is filled only on success, so the failed calls leave it empty.
  EXPECT_TRUE(folder.path.empty());
}

TEST_F(TempFilesTest, RemoveIfExistsIsQuietEitherWay) {
  std::ofstream(in_dir("u2n2")) << "x\n";
  remove_if_exists(in_dir("u2n2"));
  EXPECT_FALSE(fs::exists(in_dir("u2n2")));
  remove_if_exists(in_dir("u2n2"));
}

}  // namespace
