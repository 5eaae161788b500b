#include "install_directory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

// A path written with '/' in the platform's own spelling.
std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::DIRECTORY_SEPARATOR;
  }
  return path;
}

TEST(InstallDirectory, DirectoryOfNeverTakesTheFirstByte) {
  struct Case {
    const char* path;
    const char* directory;
  };
  const Case cases[] = {
      {"/opt/portun/portun", "/opt/portun"},
      {"/portun", ""},
      {"portun", ""},
      {"", ""},
      {"../bin/portun", "../bin"},
      {"a//portun", "a/"},
      {"dir/", "dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directory_of(native(c.path)), native(c.directory));
  }
}

TEST(InstallDirectory, IsTheRunningProgramsOwn) {
  // Whatever name the test was started by, the answer is where its file lies.
  EXPECT_EQ(find_install_directory("somewhere/else"), directory_of(platform::own_program_path()));
  EXPECT_EQ(join_path(native("/opt/portun"), "kvrppadh.pl"), native("/opt/portun/kvrppadh.pl"));
}

}  // namespace
