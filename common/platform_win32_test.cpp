// What only the Win32 platform layer does: command-line quoting, exit codes,
// the PATH search, library loading and folders' access lists. Runs under
// Wine in CI.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Has to be an absolute path without a trailing backslash: the names below add their own, and the
// PATH tests expect this entry to be found where relative ones are skipped.
const std::string HELPER_DIR = PORTUN_WIN32_HELPER_DIR;
const std::string STAND_IN_PERL = HELPER_DIR + "\\perl.exe";
const std::string PROBE_LIBRARY = HELPER_DIR + "\\probe.dll";

// Gives each test an empty folder of its own and puts back the working directory and PATH
// afterwards. A test that changes another variable, such as TMP, has to restore it itself.
class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("portun_win32_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that died before TearDown may have left its folder here, so it is emptied before use.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* path = std::getenv("PATH");
    // Copied at once, because the pointer from getenv need not survive the set_env calls a test
    // makes.
    saved_path_ = path != nullptr ? path : "";
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // Comes before the removal below, since Windows will not delete a folder that is a process's
    // working directory.
    fs::current_path(saved_cwd_);
    set_env("PATH", saved_path_);
    // _putenv_s removes a variable when its value is empty, so the next test starts without these
    // two.
    set_env("PORTUN_STAND_IN_RECORD", "");
    set_env("PORTUN_STAND_IN_EXIT", "");
    fs::remove_all(dir_);
  }
  static void set_env(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::string read(const char* name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
  fs::path saved_cwd_;
  std::string saved_path_;
};

TEST(Win32LineEnds, OnlyTheCrOfCrLfIsDropped) {
  // In "\r\r\n" just the second CR goes, and \x1a is an ordinary byte, not an end of file. The
  // lengths 6 and 5 are given because a plain literal would stop at its NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"lone\rcr\n", "lone\rcr\n"},
      {"\r\r\n", "\r\n"},
      {"end\r", "end\r"},
      {"\x1a\r\n\x1a", std::string("\x1a\n\x1a")},
      {std::string("nul\0\r\n", 6), std::string("nul\0\n", 5)},
  };
  for (const auto& [input, expected] : cases) {
    std::string text = input;
    // The folding works in place and returns the new length, so the text must be cut to it or old
    // bytes would remain at the end.
    text.resize(platform::fold_line_ends(text.data(), text.size()));
    EXPECT_EQ(text, expected);
  }
}

TEST_F(Win32PlatformTest, ArgumentsArriveUnchanged) {
  set_env("PORTUN_STAND_IN_RECORD", path("record"));
  // The hard cases are backslashes next to quotes. "blank trail\" needs quotes for its blank, and
  // its last backslash must then be doubled, or it would escape the closing quote and swallow the
  // next argument.
  const std::vector<std::string> args = {
      "perl",       "plain",         "two words",       "",        "a\"quote",        "\"",
      "back\\slash", "trail\\",      "blank trail\\",   "\\\\",    "\\\"",            "a & b | c",
      "%PATH%",     "^caret",        "tab\there",       "<in>",    "c:\\my dir\\x.c", "trail\\\\",
  };
  ASSERT_EQ(platform::run_program(STAND_IN_PERL, args), 0);
  std::string expected;
  // The program's own name, args[0], is not in the record. The others stand in brackets, as in
  // "[plain] [two words] []", so an empty argument or a lost blank shows up.
  for (std::size_t i = 1; i < args.size(); ++i) expected += (i > 1 ? " [" : "[") + args[i] + "]";
  EXPECT_EQ(read("record"), expected + "\r\n");
}

TEST_F(Win32PlatformTest, ExitCodeIsPassedOnWhole) {
  for (const auto& [choice, status] : std::vector<std::pair<const char*, int>>{
           {"0", 0}, {"7", 7}, {"300", 300}, {"4294967295", -1}, {"kvrppccn.pl=9", 0}}) {
    set_env("PORTUN_STAND_IN_EXIT", choice);
    EXPECT_EQ(platform::run_program(STAND_IN_PERL, {"perl", "x\\kvrppfle.pl"}), status) << choice;
  }
  // The same setting with the matching script name now yields the 9.
  set_env("PORTUN_STAND_IN_EXIT", "kvrppccn.pl=9");
  EXPECT_EQ(platform::run_program(STAND_IN_PERL, {"perl", "x\\kvrppccn.pl"}), 9);
  EXPECT_EQ(platform::process_exit_status(-1), -1);
}

TEST_F(Win32PlatformTest, ProgramThatCannotStartGivesMinusOne) {
  EXPECT_EQ(platform::run_program(path("missing.exe"), {"missing"}), -1);
  // Windows reads the program name at the head of a command line without any escape for a quote,
  // so this name could not arrive intact and the start is refused.
  EXPECT_EQ(platform::run_program(STAND_IN_PERL, {"say \"hi\""}), -1);
}

TEST_F(Win32PlatformTest, PathSearchSkipsRelativeEntriesAndUnquotes) {
  // A semicolon in the folder's name makes the quotes in PATH necessary. The second copy, in the
  // working directory, is bait for a search that follows ".", an empty entry or another relative
  // one.
  fs::create_directories(dir_ / "a;b");
  fs::copy_file(STAND_IN_PERL, dir_ / "a;b" / "perl.exe");
  fs::copy_file(STAND_IN_PERL, dir_ / "perl.exe");
  fs::current_path(dir_);
  const std::string quoted = "\"" + path("a;b") + "\"";
  set_env("PATH", ".;;perl.exe;" + quoted + ";" + HELPER_DIR);
  EXPECT_EQ(platform::find_program_on_path("perl.exe"), path("a;b") + "\\perl.exe");
  // The helper entry ends in a backslash here, and the result must still have a single one before
  // the file name.
  set_env("PATH", ".;" + dir_.filename().string() + ";" + HELPER_DIR + "\\");
  EXPECT_EQ(platform::find_program_on_path("perl.exe"), HELPER_DIR + "\\perl.exe");
  // Without quotes this splits into "a" and "b", both relative, so nothing is found although the
  // copy in "a;b" exists.
  set_env("PATH", ".;a;b");
  EXPECT_EQ(platform::find_program_on_path("perl.exe"), "");
}

TEST_F(Win32PlatformTest, LibrariesComeOnlyFromTheNamedPlace) {
  // Puts a loadable copy in the working directory, so that the null result for the bare name shows
  // that this directory is not searched.
  fs::copy_file(PROBE_LIBRARY, dir_ / "probe.dll");
  fs::current_path(dir_);
  EXPECT_EQ(platform::open_library("probe.dll"), nullptr);
  platform::LibraryHandle probe = platform::open_library(PROBE_LIBRARY.c_str());
  ASSERT_NE(probe, nullptr);
  // The symbol is a variable, not a function, so its address is read as a pointer to int.
  const int* value = static_cast<const int*>(platform::find_symbol(probe, "portun_probe_value"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 42);
  EXPECT_EQ(platform::find_symbol(probe, "absent"), nullptr);
  platform::close_library(probe);
  // The file exists and begins like an executable, so the failure comes from its contents and not
  // from a missing path.
  std::ofstream(path("damaged.dll"), std::ios::binary) << "MZ and nothing a loader could use";
  EXPECT_EQ(platform::open_library(path("damaged.dll").c_str()), nullptr);
}

TEST_F(Win32PlatformTest, TempDirectoryFromTmpUnquotedThenFallbacks) {
  const char* saved = std::getenv("TMP");
  // Has to be a copy, as TMP is changed several times before it is restored from here.
  const std::string saved_tmp = saved != nullptr ? saved : "";
  set_env("TMP", dir_.string());
  EXPECT_EQ(platform::temp_directory(), dir_.string());
  set_env("TMP", "\"" + dir_.string() + "\"");
  EXPECT_EQ(platform::temp_directory(), dir_.string());
  set_env("TMP", path("missing"));
  // Makes the drive of dir_ the current one, so that the last fallback is that drive's root, such
  // as "C:\", when c:\temp does not exist.
  fs::current_path(dir_);
  const std::string fallback = fs::exists("c:\\temp") ? "c:\\temp" : dir_.root_path().string();
  EXPECT_EQ(platform::temp_directory(), fallback);
  set_env("TMP", saved_tmp);
}

TEST_F(Win32PlatformTest, SameFileThroughCaseAndSeparators) {
  std::FILE* file = std::fopen(path("Name.c").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Differs from the first name in case, in its slashes and by a "." step, yet leads to the same
  // file, so comparing the strings would not do.
  const std::string other = dir_.string() + "/./NAME.C";
  EXPECT_TRUE(platform::is_same_file(path("Name.c").c_str(), other.c_str()));
  EXPECT_TRUE(platform::is_same_file(dir_.string().c_str(), (dir_.string() + "\\.").c_str()));
}

// The returned SID points into the buffer, so the caller must keep the buffer alive and unresized
// while using it. Null means that the token could not be opened or read.
PSID current_user(std::vector<unsigned char>& buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // Called without a buffer, this fails but stores the number of bytes needed, which depends on
  // the length of the SID.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  buffer.resize(size);
  const bool known = GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
  CloseHandle(token);
  return known ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

// A folder in a shared temporary directory would take that directory's
// permissions; the run's folder has its own list, for its user alone, read
// back here as the system keeps it. Wine keeps no access list of its own:
// it shows one made from the folder's owner-only mode, which adds the system
// account and is not protected.
TEST_F(Win32PlatformTest, RunFolderHasAProtectedListForTheUserAlone) {
  platform::Folder temp;
  platform::Folder run;
  ASSERT_TRUE(platform::open_folder(dir_.string(), temp));
  ASSERT_TRUE(platform::make_private_folder(temp, "portun-", run));
  const std::string folder = run.path();
  // The 8 counts the backslash and "portun-"; what follows is chosen by the call and is not
  // checked.
  EXPECT_EQ(folder.substr(0, dir_.string().size() + 8), dir_.string() + "\\portun-");
  // The list and the owner both point into the descriptor, so it is freed once, after their last
  // use.
  PACL dacl = nullptr;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Wine's ntdll exports this function and the one in Windows does not, which tells the two apart
  // at run time.
  const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  if (!wine) {
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited";
  }
  std::vector<unsigned char> user_buffer;
  const PSID user = current_user(user_buffer);
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(EqualSid(owner, user));
  unsigned char system_buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof system_buffer;
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system_buffer, &size));
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, wine ? 2 : 1);
  bool user_allowed = false;
  // Every entry has to allow access to the user, or to the system account under Wine. The flag
  // makes sure that the user is really among them.
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // The SID lies inside the entry and begins at SidStart, so the address of that member is the
    // SID.
    const auto sid = reinterpret_cast<PSID>(&ace->SidStart);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    user_allowed = user_allowed || EqualSid(sid, user);
    EXPECT_TRUE(EqualSid(sid, user) || (wine && EqualSid(sid, system_buffer))) << "entry " << i;
  }
  EXPECT_TRUE(user_allowed);
  LocalFree(descriptor);
  EXPECT_TRUE(platform::check_folder_safe(folder).safe);

  // Held, the folder cannot be renamed away.
  EXPECT_FALSE(MoveFileA(folder.c_str(), path("moved").c_str()));
  std::FILE* t1 = platform::create_file_in(run, "u2n2", 0600);
  ASSERT_NE(t1, nullptr);
  // Closed first, because an open file can keep Windows from removing the folder around it. The
  // file itself stays, so the removal has to cope with contents.
  std::fclose(t1);
  EXPECT_TRUE(platform::remove_held_folder(temp, run));
  EXPECT_FALSE(run.is_open());
  EXPECT_FALSE(fs::exists(folder));
}

// A folder whose list lets everyone delete what it holds is refused, as is
// one below it; a trusted one is not.
TEST_F(Win32PlatformTest, FolderOthersMayChangeIsRefused) {
  const std::string shared = path("shared");
  fs::create_directories(shared + "\\below");
  // Shows that the folder passes beforehand, so the refusal further down is due to the added entry
  // alone.
  ASSERT_TRUE(platform::check_folder_safe(shared + "\\below").safe);
  unsigned char everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
  EXPLICIT_ACCESSA grant {};
  grant.grfAccessPermissions = FILE_ALL_ACCESS;
  grant.grfAccessMode = GRANT_ACCESS;
  // The subfolder does not get the entry, so it can be refused just because its parent was looked
  // at too; got.folder names that parent for both paths.
  grant.grfInheritance = NO_INHERITANCE;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  grant.Trustee.ptstrName = reinterpret_cast<LPSTR>(everyone);
  PACL before = nullptr;
  PACL after = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(shared.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &before,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Builds a new list from the old entries and the grant. The old list lies in the descriptor,
  // which must therefore live until this is done.
  ASSERT_EQ(SetEntriesInAclA(1, &grant, before, &after), static_cast<DWORD>(ERROR_SUCCESS));
  // The result is kept and asserted after both frees, since a failing ASSERT leaves the test at
  // once.
  const DWORD set = SetNamedSecurityInfoA(const_cast<char*>(shared.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, after, nullptr);
  LocalFree(after);
  LocalFree(descriptor);
  ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
  for (const std::string& checked : {shared, shared + "\\below"}) {
    SCOPED_TRACE(checked);
    const platform::FolderCheck got = platform::check_folder_safe(checked);
    EXPECT_FALSE(got.safe);
    EXPECT_EQ(got.folder, shared);
    EXPECT_EQ(got.reason, "writable by others");
  }
  // Entries are separated by semicolons, and trusting the shared folder is enough for the one
  // below it.
  set_env("PORTUN_TRUSTED_FOLDERS", "c:\\nowhere;" + shared);
  EXPECT_TRUE(platform::check_folder_safe(shared + "\\below").safe);
  // TearDown does not reset this variable, so it is removed here.
  set_env("PORTUN_TRUSTED_FOLDERS", "");
}

TEST_F(Win32PlatformTest, StandardOutputFileAndRegularFiles) {
  std::ofstream(path("plain.c")) << "x\n";
  EXPECT_TRUE(platform::is_regular_file(path("plain.c").c_str()));
  EXPECT_FALSE(platform::is_regular_file(dir_.string().c_str()));
  // NUL can be opened like a file but is a device, so it must not count as a regular one.
  EXPECT_FALSE(platform::is_regular_file("NUL"));
  EXPECT_FALSE(platform::is_standard_output_file(path("plain.c").c_str()));
}

}  // namespace
