#include "temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform.h"

namespace {

namespace fs = std::filesystem;

// A path written with '/' in the platform's own spelling.
std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::DIRECTORY_SEPARATOR;
  }
  return path;
}

class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("portun_temp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const char* name) const { std::ofstream(in_dir(name), std::ios::binary) << "someone else's\n"; }
  std::string in_dir(const char* name) const { return dir_ + platform::DIRECTORY_SEPARATOR + name; }
  std::string dir_;
};

TEST_F(TempFilesTest, NamesCountFromTwoAndSkipExistingFiles) {
  touch("u2n3");
  TempNamer namer{dir_};
  EXPECT_EQ(next_free_name(namer), in_dir("u2n2"));
  EXPECT_EQ(next_free_name(namer), in_dir("u2n4"));
  EXPECT_FALSE(fs::exists(in_dir("u2n2"))) << "naming creates nothing";

  TempNamer slash{dir_ + platform::DIRECTORY_SEPARATOR};
  EXPECT_EQ(next_free_name(slash), in_dir("u2n2"));
  TempNamer current{"."};
  EXPECT_EQ(next_free_name(current).substr(0, 5), native("./u2n"));
}

TEST_F(TempFilesTest, ReserveMovesOnWhenTheNameWasTaken) {
  TempNamer namer{dir_};
  std::string name = next_free_name(namer);
  touch("u2n2");  // appears between naming and reserving
  ASSERT_TRUE(reserve_temp_file(namer, name));
  EXPECT_EQ(name, in_dir("u2n3"));
  EXPECT_EQ(platform::path_kind(name.c_str()), platform::PathKind::other);
  EXPECT_EQ(fs::file_size(in_dir("u2n2")), 15u) << "the other file is left alone";

  std::string nowhere = in_dir("missing") + native("/u2n2");
  EXPECT_FALSE(reserve_temp_file(namer, nowhere));
}

TEST_F(TempFilesTest, DirectoryOfATemporaryName) {
  struct Case {
    const char* name;
    const char* directory;
  };
  const Case cases[] = {
      {"/tmp/u2n2", "/tmp"}, {"/u2n2", "/"}, {"./u2n2", "."}, {"a/b/u2n2", "a/b"}, {"u2n2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(temp_directory_of(native(c.name)), native(c.directory));
  }
}

TEST_F(TempFilesTest, RemoveIfExistsIsQuietEitherWay) {
  touch("u2n2");
  remove_if_exists(in_dir("u2n2"));
  EXPECT_FALSE(fs::exists(in_dir("u2n2")));
  remove_if_exists(in_dir("u2n2"));
}

}  // namespace
