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
    dir_ = fs::temp_directory_path() /
           ("portun_platform_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

void touch(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(PlatformTest, SameFileUnderTwoNames) {
  touch(path("a.c"));
  touch(path("b.c"));
  const std::string dotted = (dir_ / "." / "a.c").string();
  EXPECT_TRUE(platform::is_same_file(path("a.c").c_str(), dotted.c_str()));
  EXPECT_FALSE(platform::is_same_file(path("a.c").c_str(), path("b.c").c_str()));
  EXPECT_FALSE(platform::is_same_file(path("a.c").c_str(), path("missing.c").c_str()));
  EXPECT_FALSE(platform::is_same_file(path("missing.c").c_str(), path("missing.c").c_str()));
}

TEST_F(PlatformTest, PathKinds) {
  touch(path("file"));
  EXPECT_EQ(platform::path_kind(path("file").c_str()), platform::PathKind::other);
  EXPECT_EQ(platform::path_kind(dir_.string().c_str()), platform::PathKind::directory);
  EXPECT_EQ(platform::path_kind(path("none").c_str()), platform::PathKind::missing);
}

TEST_F(PlatformTest, ReserveIsExclusive) {
  const std::string name = path("u2n2");
  EXPECT_EQ(platform::reserve_new_file(name.c_str()), platform::ReserveResult::reserved);
  EXPECT_EQ(platform::reserve_new_file(name.c_str()), platform::ReserveResult::exists);
  EXPECT_EQ(platform::reserve_new_file(path("nodir/u2n2").c_str()), platform::ReserveResult::failed);
  EXPECT_TRUE(platform::remove_file(name.c_str()));
  EXPECT_FALSE(platform::remove_file(name.c_str()));
}

TEST(Platform, OwnProgramPathNamesAnExistingFile) {
  const std::string self = platform::own_program_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(platform::path_kind(self.c_str()), platform::PathKind::other);
}

}  // namespace
