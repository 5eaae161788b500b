/*
 * Checks the platform layer against real files on disk, so the expectations rest on what the file
 * system reports. The fixture gives a test its own scratch folder, made empty before the test and
 * removed after it. The helpers touch, write and contents prepare and read back files with the
 * standard library alone, so a fault in the tested functions cannot hide behind itself. Several
 * tests hold the scratch folder open as a Folder and then work by single names inside it. The two
 * plain TEST cases ask about the running program and need no folder.
 */
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class PlatformTest : public ::testing::Test {
 protected:
  // The folder is removed before it is made, because a run that was killed never reaches TearDown
  // and its leftovers would upset a test that counts entries. The test's name in the folder's name
  // keeps tests of different names apart.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("portun_platform_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns a temporary string: path("x").c_str() is valid inside the call it is passed to, but
  // must not be stored for a later statement.
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Mode "w" also empties a file that exists. A failed ASSERT returns from this helper only, so the
// calling test runs on.
void touch(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(PlatformTest, SameFileUnderTwoNames) {
  touch(path("a.c"));
  touch(path("b.c"));
  // The added "." makes the two strings differ while they name one file, so a comparison of the
  // texts would fail here.
  const std::string dotted = (dir_ / "." / "a.c").string();
  EXPECT_TRUE(platform::is_same_file(path("a.c").c_str(), dotted.c_str()));
  EXPECT_FALSE(platform::is_same_file(path("a.c").c_str(), path("b.c").c_str()));
  EXPECT_FALSE(platform::is_same_file(path("a.c").c_str(), path("missing.c").c_str()));
  // A missing file has no identity to compare, so it does not even equal itself.
  EXPECT_FALSE(platform::is_same_file(path("missing.c").c_str(), path("missing.c").c_str()));
}

TEST_F(PlatformTest, PathKinds) {
  touch(path("file"));
  // PathKind::other is whatever exists and is no directory, so a plain file belongs there.
  EXPECT_EQ(platform::path_kind(path("file").c_str()), platform::PathKind::other);
  EXPECT_EQ(platform::path_kind(dir_.string().c_str()), platform::PathKind::directory);
  EXPECT_EQ(platform::path_kind(path("none").c_str()), platform::PathKind::missing);
}

TEST(Platform, OwnProgramPathNamesAnExistingFile) {
  const std::string self = platform::own_program_path();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(platform::path_kind(self.c_str()), platform::PathKind::other);
}

// Read in binary mode, so line ends and null bytes arrive unchanged. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// when the next line runs.
void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

TEST_F(PlatformTest, AtomicFileReplacesTheTargetOnlyOnCommit) {
  const std::string target = path("out.c");
  write(target, "old");
  {
    platform::AtomicFile file;
    ASSERT_TRUE(file.begin(target, 0644));
    std::fputs("new", file.stream());
    // Flushing puts the new bytes on disk, in the temporary file, so the next check shows the
    // target untouched by bytes really written and not just by bytes still buffered.
    std::fflush(file.stream());
    EXPECT_EQ(contents(target), "old") << "not before commit";
  }  // abandoned
  EXPECT_EQ(contents(target), "old");
  // Two files are open at once in one folder. Each needs its own temporary name, and mixed-up
  // streams would show in the contents below.
  platform::AtomicFile first;
  platform::AtomicFile second;
  ASSERT_TRUE(first.begin(target, 0644));
  ASSERT_TRUE(second.begin(path("other.c"), 0644));
  std::fputs("first", first.stream());
  std::fputs("second", second.stream());
  ASSERT_TRUE(first.commit());
  ASSERT_TRUE(second.commit());
  EXPECT_EQ(contents(target), "first");
  EXPECT_EQ(contents(path("other.c")), "second");
  EXPECT_FALSE(first.commit()) << "once only";
  // The length 3 is given because the string has a null byte inside; built from the plain literal
  // it would stop after "a".
  ASSERT_TRUE(platform::write_file_atomically(target, std::string("a\0b", 3), 0644));
  EXPECT_EQ(contents(target), std::string("a\0b", 3));
  // Nothing but the targets is left behind.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) entries += entry.is_regular_file() ? 1 : 0;
  // These are out.c and other.c; a temporary file left by the abandoned, committed or repeated
  // steps would make it three.
  EXPECT_EQ(entries, 2u);
  EXPECT_FALSE(platform::write_file_atomically(path("missing/out.c"), "x", 0644));
  // A target that ends in a separator has an empty last name, so there is no file to write.
  EXPECT_FALSE(platform::write_file_atomically(dir_.string() + platform::DIRECTORY_SEPARATOR, "x", 0644));
}

TEST_F(PlatformTest, FilesInAHeldFolder) {
  platform::Folder folder;
  ASSERT_TRUE(platform::open_folder(dir_.string(), folder));
  EXPECT_EQ(folder.path(), dir_.string());
  std::FILE* made = platform::create_file_in(folder, "a.txt", 0600);
  ASSERT_NE(made, nullptr);
  std::fputs("text", made);
  ASSERT_EQ(std::fclose(made), 0);
  EXPECT_EQ(platform::create_file_in(folder, "a.txt", 0600), nullptr) << "never over an existing file";
  std::FILE* read = platform::open_file_in(folder, "a.txt");
  ASSERT_NE(read, nullptr);
  // Eight zeroed bytes for four characters: the rest stays zero and ends the string for the
  // comparison below.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, read), 4u);
  std::fclose(read);
  EXPECT_STREQ(text, "text");

  ASSERT_TRUE(platform::make_folder_in(folder, "sub", 0700));
  EXPECT_EQ(platform::open_file_in(folder, "sub"), nullptr) << "a folder is no regular file";
  platform::Folder sub;
  ASSERT_TRUE(platform::open_subfolder(folder, "sub", sub));
  ASSERT_TRUE(platform::rename_in(folder, "a.txt", sub, "b.txt"));
  platform::FileIdentity identity;
  ASSERT_TRUE(platform::identity_in(sub, "b.txt", identity));
  EXPECT_EQ(identity.type, platform::FileType::regular);
  // A name that is not there is an answer, not a failure: the call succeeds and the type says
  // missing.
  ASSERT_TRUE(platform::identity_in(folder, "a.txt", identity));
  EXPECT_EQ(identity.type, platform::FileType::missing);
  ASSERT_TRUE(platform::identity_in(folder, "sub", identity));
  EXPECT_EQ(identity.type, platform::FileType::folder);

  ASSERT_TRUE(platform::make_folder_in(sub, "deeper", 0700));
  write(path("sub") + platform::DIRECTORY_SEPARATOR + "deeper" + platform::DIRECTORY_SEPARATOR + "c.txt", "c");
  // The held handle can keep the folder from being removed, so it is given up before the tree that
  // contains it goes.
  sub.close();
  EXPECT_TRUE(platform::remove_tree_in(folder, "sub"));
  EXPECT_FALSE(fs::exists(path("sub")));
  EXPECT_TRUE(platform::remove_tree_in(folder, "sub")) << "nothing left is done";
  write(path("x"), "x");
  EXPECT_TRUE(platform::remove_file_in(folder, "x"));
  // Removing a single file that is gone fails, whereas removing a tree that is gone succeeds
  // above.
  EXPECT_FALSE(platform::remove_file_in(folder, "x"));
}

TEST_F(PlatformTest, NamesInAFolderAreSingleNames) {
  platform::Folder folder;
  ASSERT_TRUE(platform::open_folder(dir_.string(), folder));
  fs::create_directories(path("sub"));
  // The empty name, the folder itself, its parent and two names with a separator: each could reach
  // something other than a direct entry of the held folder.
  for (const char* name : {"", ".", "..", "sub/a", "../a"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::create_file_in(folder, name, 0600), nullptr);
    EXPECT_FALSE(platform::make_folder_in(folder, name, 0700));
    EXPECT_FALSE(platform::remove_tree_in(folder, name));
  }
  EXPECT_FALSE(fs::exists(path("sub/a")));
  EXPECT_TRUE(fs::exists(path("sub")));
}

TEST_F(PlatformTest, RemoveContentsKeepsTheFolder) {
  fs::create_directories(path("run/inner"));
  write(path("run/T1"), "1");
  write(path("run/inner/T2"), "2");
  platform::Folder run;
  ASSERT_TRUE(platform::open_folder(path("run"), run));
  // The folder is still held here, so only its entries can go, the nested one with its file
  // included.
  EXPECT_TRUE(platform::remove_contents(run));
  EXPECT_TRUE(fs::is_empty(path("run")));
}

TEST_F(PlatformTest, PrivateFolderIsHeldAndNew) {
  platform::Folder first;
  platform::Folder second;
  ASSERT_TRUE(platform::make_private_folder(dir_.string(), "run-", first));
  ASSERT_TRUE(platform::make_private_folder(dir_.string(), "run-", second));
  EXPECT_NE(first.path(), second.path());
  EXPECT_EQ(fs::path(first.path()).filename().string().substr(0, 4), "run-");
  // Four characters of prefix and six generated ones make ten.
  EXPECT_EQ(fs::path(first.path()).filename().string().size(), 10u);
  EXPECT_TRUE(fs::is_directory(first.path()));
  std::FILE* made = platform::create_file_in(first, "T1", 0600);
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  platform::Folder none;
  EXPECT_FALSE(platform::make_private_folder(path("missing"), "run-", none));
  EXPECT_FALSE(none.is_open());
}

TEST_F(PlatformTest, ReadRegularFileIsBounded) {
  write(path("four"), "four");
  // Starts filled, so that the checks below show the text is replaced or cleared and not merely
  // left alone.
  std::string out = "stale";
  EXPECT_EQ(platform::read_regular_file(path("four"), 4, out), platform::ReadStatus::ok);
  EXPECT_EQ(out, "four");
  // The limit is inclusive: four bytes pass with a limit of 4 and are refused with 3.
  EXPECT_EQ(platform::read_regular_file(path("four"), 3, out), platform::ReadStatus::too_large);
  EXPECT_EQ(out, "") << "nothing kept of a refused file";
  EXPECT_EQ(platform::read_regular_file(path("none"), 4, out), platform::ReadStatus::missing);
  EXPECT_EQ(platform::read_regular_file(dir_.string(), 4, out), platform::ReadStatus::not_regular);
}

TEST_F(PlatformTest, FolderCheckOfAPrivateFolder) {
  platform::Folder run;
  ASSERT_TRUE(platform::make_private_folder(dir_.string(), "run-", run));
  // The check covers the parents too, and a machine's temporary folder may fail it by its own
  // permissions; then nothing can be said about the folder made inside it.
  const platform::FolderCheck base = platform::check_folder_safe(dir_.string());
  if (!base.safe) GTEST_SKIP() << "the test folder itself is unsafe: " << base.folder << ": " << base.reason;
  EXPECT_TRUE(platform::check_folder_safe(run.path()).safe);
  write(path("file"), "x");
  const platform::FolderCheck file = platform::check_folder_safe(path("file"));
  EXPECT_FALSE(file.safe);
  EXPECT_EQ(file.reason, "not a folder");
  EXPECT_FALSE(platform::check_folder_safe(path("missing")).safe);
}

// What a handle reads is known apart from its name; a file's time moves only
// when set, in ticks the platform names.
TEST_F(PlatformTest, IdentityOfAHandleAndTimesInAHeldFolder) {
  {
    std::ofstream(path("a.c"), std::ios::binary) << "12345";
  }
  touch(path("b.c"));
  platform::Folder folder;
  ASSERT_TRUE(platform::open_folder(dir_.string(), folder));
  platform::FileIdentity a;
  platform::FileIdentity b;
  ASSERT_TRUE(platform::identity_in(folder, "a.c", a));
  ASSERT_TRUE(platform::identity_in(folder, "b.c", b));
  std::FILE* opened = platform::open_file_in(folder, "a.c");
  ASSERT_NE(opened, nullptr);
  platform::FileIdentity held;
  EXPECT_TRUE(platform::identity_of(opened, held));
  std::fclose(opened);
  EXPECT_EQ(held.type, platform::FileType::regular);
  // The inode number is unique only within its device, so both are compared together.
  EXPECT_TRUE(held.device == a.device && held.inode == a.inode);
  EXPECT_FALSE(held.device == b.device && held.inode == b.inode);

  std::uint64_t size = 0;
  std::int64_t time = 0;
  ASSERT_TRUE(platform::size_and_time_in(folder, "a.c", size, time));
  EXPECT_EQ(size, 5u);
  // Five whole seconds back in the platform's own ticks, so the time can be expected back exactly.
  const std::int64_t earlier = time - 5 * platform::TIME_TICKS_PER_SECOND;
  ASSERT_TRUE(platform::set_time_in(folder, "a.c", earlier));
  std::int64_t now = 0;
  ASSERT_TRUE(platform::size_and_time_in(folder, "a.c", size, now));
  EXPECT_EQ(now, earlier);
  EXPECT_FALSE(platform::size_and_time_in(folder, "missing", size, now));
}

// Names made whole before any folder is held: what exists is resolved, the
// rest kept as given, and no trailing separator is invented.
TEST_F(PlatformTest, ResolvedAndAbsolutePaths) {
  fs::create_directory(dir_ / "sub");
  // The temporary folder may itself be reached through a link, so the expected paths start from
  // its resolved form.
  const fs::path real = fs::canonical(dir_);
  const std::string dotted = (dir_ / "sub" / ".." / "sub").string();
  EXPECT_EQ(fs::path(platform::resolved_path(dotted)), real / "sub");
  EXPECT_EQ(fs::path(platform::resolved_path((dir_ / "new" / "deeper").string())), real / "new" / "deeper");
  EXPECT_EQ(fs::path(platform::absolute_path("x/./y")), (fs::current_path() / "x" / "y").lexically_normal());

  touch(path("file"));
  platform::FileIdentity found;
  ASSERT_TRUE(platform::identity_at(path("file"), found));
  EXPECT_EQ(found.type, platform::FileType::regular);
  ASSERT_TRUE(platform::identity_at(path("sub"), found));
  EXPECT_EQ(found.type, platform::FileType::folder);
  ASSERT_TRUE(platform::identity_at(path("none"), found));
  EXPECT_EQ(found.type, platform::FileType::missing);
  std::error_code error;
  // Creating a link may need a right this account lacks; the error code lets the test go on
  // without that part.
  fs::create_symlink(path("file"), path("link"), error);
  if (!error) {
    ASSERT_TRUE(platform::identity_at(path("link"), found));
    EXPECT_EQ(found.type, platform::FileType::link) << "the link itself, not followed";
  }
}

TEST(Platform, CompanionProgramLiesBesideThisOne) {
  const std::string folder = platform::install_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(platform::own_program_path()).parent_path(), fs::path(folder));
  EXPECT_EQ(fs::path(platform::companion_program("portunc")),
            fs::path(folder) / (std::string("portunc") + platform::PROGRAM_SUFFIX));
}

}  // namespace
