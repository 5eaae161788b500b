/*
 * Checks file identity, path kinds, private directories and the program's own path against real
 * files on disk. The fixture gives each test that uses it an empty directory, removed again
 * afterwards, and touch fills it with empty files. The last test needs no files of its own and so
 * runs without the fixture.
 */
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The prefix differs from that of the POSIX fixture, so tests of the same name in both would
    // not share a directory.
    dir_ = fs::temp_directory_path() /
           ("portun_platform_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// A failed ASSERT_NE returns from this helper only; the calling test is marked as failed but
// carries on.
void touch(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(PlatformTest, SameFileUnderTwoNames) {
  touch(path("a.c"));
  touch(path("b.c"));
  // Joining paths does not normalise them, so the "." stays and one file has two different
  // spellings.
  const std::string dotted = (dir_ / "." / "a.c").string();
  EXPECT_TRUE(platform::is_same_file(path("a.c").c_str(), dotted.c_str()));
  EXPECT_FALSE(platform::is_same_file(path("a.c").c_str(), path("b.c").c_str()));
  EXPECT_FALSE(platform::is_same_file(path("a.c").c_str(), path("missing.c").c_str()));
  // Equal names are not enough: a file that does not exist has no identity to compare.
  EXPECT_FALSE(platform::is_same_file(path("missing.c").c_str(), path("missing.c").c_str()));
}

TEST_F(PlatformTest, PathKinds) {
  touch(path("file"));
  EXPECT_EQ(platform::path_kind(path("file").c_str()), platform::PathKind::other);
  EXPECT_EQ(platform::path_kind(dir_.string().c_str()), platform::PathKind::directory);
  EXPECT_EQ(platform::path_kind(path("none").c_str()), platform::PathKind::missing);
}

TEST_F(PlatformTest, PrivateDirectoriesAreNewEachTimeAndRemovedWhole) {
  const std::string first = platform::make_private_directory(dir_.string());
  const std::string second = platform::make_private_directory(dir_.string());
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(platform::path_kind(first.c_str()), platform::PathKind::directory);
  // The parent must exist already; it is not created, and the failure shows as an empty name.
  EXPECT_TRUE(platform::make_private_directory(path("nodir")).empty());
  // A file one level down makes the removal descend, since a directory that is not empty cannot be
  // removed.
  const std::string inner = first + platform::DIRECTORY_SEPARATOR + "sub";
  fs::create_directories(inner);
  touch(inner + platform::DIRECTORY_SEPARATOR + "u2n2");
  touch(first + platform::DIRECTORY_SEPARATOR + "u2n3");
  platform::remove_directory_tree(first.c_str());
  EXPECT_EQ(platform::path_kind(first.c_str()), platform::PathKind::missing);
  EXPECT_EQ(platform::path_kind(second.c_str()), platform::PathKind::directory) << "nothing else removed";
  EXPECT_FALSE(platform::remove_file(path("missing").c_str()));
}

TEST(Platform, OwnProgramPathNamesAnExistingFile) {
  const std::string self = platform::own_program_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(platform::path_kind(self.c_str()), platform::PathKind::other);
}

}  // namespace
