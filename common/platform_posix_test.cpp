// POSIX-only behaviour of the platform layer: starting programs, the choice
// of the temporary directory, and the safe file operations against links,
// FIFOs, devices and folders that others can write.
#include "platform.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test works in its own folder under the system's temporary directory. The folder carries
// only the test's name, not its suite's, so a name used both here and in SafeFolderTest would give
// two tests the same folder.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("portun_posix_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, so that every test starts with an
    // empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // GoogleTest calls this even after a failed or skipped SetUp. Links inside the folder are
  // removed as links, since remove_all does not follow them.
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// After `-c script` the shell takes the next argument as $0, hence the second "sh". The entries of
// `extra` then start at $1, so {"a", "b"} gives $1 = a and $2 = b, and "$@" holds exactly those
// two.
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
  // $$ is the shell's own process id, so the shell ends itself by SIGTERM, number 15. The expected
  // result is therefore 143, the form shells use for death by a signal.
  EXPECT_EQ(run_shell("kill -TERM $$"), 128 + 15);
}

TEST_F(PosixPlatformTest, RunProgramCannotStartIsMinusOne) {
  EXPECT_EQ(platform::run_program(path("missing"), {"missing"}), -1);
  const std::string not_executable = path("plain.txt");
  // The stream creates the file without any execute bit, so starting it fails even for root. Being
  // a temporary, it is flushed and closed at the end of this statement, before the file is tried.
  std::ofstream(not_executable) << "exit 0\n";
  EXPECT_EQ(platform::run_program(not_executable, {"plain.txt"}), -1);
  EXPECT_EQ(platform::run_program(dir_.string(), {"dir"}), -1);
}

TEST_F(PosixPlatformTest, RunProgramKeepsEnvironmentAndArguments) {
  const std::string out = path("args.txt");
  // Set in the test process only. The script learns where to write from this variable alone, so
  // the output file appears only if the child inherits the environment.
  ASSERT_EQ(setenv("PORTUN_TEST_OUT", out.c_str(), 1), 0);
  // Spaces, quotes, operators and an empty string. If the arguments were joined into a command
  // line anywhere, the $(touch ...) would run and leave the file "pwned" behind.
  const std::vector<std::string> odd = {"a b", "$(touch " + path("pwned") + ")", "';`&|*\"", ""};
  // The brackets make the boundaries visible: an argument split at its space would give two lines,
  // and the empty one still shows as [].
  ASSERT_EQ(run_shell("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$PORTUN_TEST_OUT\"", odd), 0);
  std::ifstream in(out);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "[a b]\n[$(touch " + path("pwned") + ")]\n[';`&|*\"]\n[]\n");
  EXPECT_FALSE(fs::exists(path("pwned")));
  unsetenv("PORTUN_TEST_OUT");
}

TEST_F(PosixPlatformTest, RunProgramStartsInTheFolderGiven) {
  fs::create_directory(dir_ / "work");
  // The script writes to a relative name, so the place where "here" turns up shows the working
  // folder as much as its text does.
  EXPECT_EQ(platform::run_program("/bin/sh", {"sh", "-c", "pwd > here"}, nullptr, path("work").c_str()), 0);
  std::ifstream in(path("work/here"));
  std::string line;
  std::getline(in, line);
  // The expected side is canonical because the temporary directory may itself be reached through a
  // link, while the shell can print the resolved path.
  EXPECT_EQ(fs::path(line), fs::canonical(dir_ / "work"));
  EXPECT_EQ(platform::run_program("/bin/sh", {"sh", "-c", "true"}, nullptr, path("missing").c_str()), -1)
      << "a folder it cannot enter: not started";
}

TEST_F(PosixPlatformTest, StandardOutputFileIsKnownByIdentity) {
  const std::string name = path("stdout.txt");
  std::ofstream(name) << "";
  EXPECT_FALSE(platform::is_standard_output_file(name.c_str()));
  const int saved = dup(STDOUT_FILENO);
  // Text still buffered for the real standard output must leave before the descriptor changes, or
  // it would end up in the test file.
  std::fflush(stdout);
  const int fd = open(name.c_str(), O_WRONLY);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  // The result is kept and checked only after standard output is back, since a failure message
  // printed now would go into the file. The extra "." spells the path differently, so equal text
  // cannot be what decides.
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
  // One setting of both variables with the folder expected from it. The row where TMP names a
  // plain file expects that file back: existence is what counts, not being a folder.
  struct Case {
    const char* label;
    std::string tmp_value;
    std::string tmpdir_value;
    std::string expected;
  };
  const Case cases[] = {
      {"TMP exists", tmp, tmpdir, tmp},
      {"TMP missing", path("none"), tmpdir, tmpdir},
      {"TMP empty", "", tmpdir, tmpdir},
      {"TMP names a file", file, tmpdir, file},
      {"both missing", path("none"), path("none2"), "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setenv("TMP", c.tmp_value.c_str(), 1);
    setenv("TMPDIR", c.tmpdir_value.c_str(), 1);
    EXPECT_EQ(platform::temp_directory(), c.expected);
  }
  // The folders named here vanish in TearDown. A variable left pointing at one could make
  // fs::temp_directory_path fail in the SetUp of a later test.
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
  // From here the entry "bin" really leads to the tool. Without this change of folder the empty
  // result below would prove nothing about relative entries.
  fs::current_path(dir_);
  setenv("PATH", ":bin:.", 1);
  EXPECT_EQ(platform::find_program_on_path("tool"), "");
  // The usable absolute entry comes last, so the search has to pass over the empty and the
  // relative one and go on, not give up at them.
  setenv("PATH", (":relative:" + bin).c_str(), 1);
  EXPECT_EQ(platform::find_program_on_path("tool"), tool);
  setenv("PATH", saved.c_str(), 1);
  // Leaves the test folder before TearDown removes it, so the process does not stay in a deleted
  // working directory.
  fs::current_path(saved_cwd);
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare with text that is not empty.
std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An unused uid and gid for the other local user.
constexpr uid_t OTHER_USER = 54321;

// Runs `attack` in a child that has become the other user; true when it
// ended with 0.
template <typename Attack>
bool as_other_user(Attack attack) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. _exit ends the child without running the exit handlers or flushing the stdio buffers
    // copied from the test process.
    if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0) _exit(99);
    _exit(attack() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Adds a precondition to the plain fixture. The folder check also looks at ancestors, so if the
// test folder or one above it were unsafe, that folder would be reported instead of the one a test
// sets up.
class SafeFolderTest : public PosixPlatformTest {
 protected:
  void SetUp() override {
    PosixPlatformTest::SetUp();
    // A trust list inherited from the caller's environment could hide an unsafe base folder, so it
    // goes before the check.
    unsetenv("PORTUN_TRUSTED_FOLDERS");
    const platform::FolderCheck base = platform::check_folder_safe(dir_.string());
    if (!base.safe) GTEST_SKIP() << "the test folder itself is unsafe: " << base.folder << ": " << base.reason;
  }
  void TearDown() override {
    unsetenv("PORTUN_TRUSTED_FOLDERS");
    PosixPlatformTest::TearDown();
  }
  // The mode is set by a separate chmod because creation is subject to the umask: under 022 a
  // folder meant to be 0777 would come out as 0755. For a nested name only the last folder gets
  // the mode.
  std::string folder(const char* name, mode_t mode) {
    const std::string made = path(name);
    fs::create_directories(made);
    chmod(made.c_str(), mode);
    return made;
  }
};

TEST_F(SafeFolderTest, FolderCheckTable) {
  const std::string safe = folder("safe", 0755);
  const std::string group = folder("group", 0775);
  const std::string world = folder("world", 0777);
  // With the sticky bit, users may add entries but not rename or remove those of others, which is
  // why the table expects this folder to pass although it is world-writable.
  const std::string sticky = folder("sticky", 01777);
  // Private itself, so whatever the check reports for it comes from its parent.
  const std::string below = folder("world/below", 0700);
  folder("safe/inner", 0700);
  fs::create_directory_symlink(safe, path("link"));
  // Makes the text of a path and its real course disagree: safe/to-below/.. reads like "safe", but
  // the link leads to world/below, whose parent is "world".
  fs::create_directory_symlink(below, path("safe/to-below"));
  // `trusted` is a colon-separated list for the environment variable. `folder` is the one at
  // fault, which may be an ancestor of `path`; it and `reason` are empty when the path passes.
  struct Case {
    const char* label;
    std::string path;
    std::string trusted;
    bool safe;
    std::string folder;
    const char* reason;
  };
  const Case cases[] = {
      {"own folder", safe, "", true, "", ""},
      {"relative spelling", safe + "/../safe/.", "", true, "", ""},
      {"group-writable", group, "", false, group, "writable by its group"},
      {"world-writable", world, "", false, world, "writable by others"},
      {"world-writable with sticky bit", sticky, "", true, "", ""},
      {"a link as last name", path("link"), "", false, path("link"), "a link"},
      {"an unsafe ancestor", below, "", false, world, "writable by others"},
      {"a link on the way", path("link") + "/inner", "", true, "", ""},
      {"'..' after a link goes where the link leads", safe + "/to-below/..", "", false, world, "writable by others"},
      {"a missing folder", path("none"), "", false, path("none"), "No such file or directory"},
      {"trusted", world, world, true, "", ""},
      {"below a trusted folder", below, "/elsewhere:" + world, true, "", ""},
      {"ancestor of a trusted folder", world, below, true, "", ""},
      {"relative trust is ignored", world, "world", false, world, "writable by others"},
  };
  const fs::path saved_cwd = fs::current_path();
  // Here the relative entry "world" would name the very folder under test, so the last row fails
  // if relative trust is ever honoured.
  fs::current_path(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setenv("PORTUN_TRUSTED_FOLDERS", c.trusted.c_str(), 1);
    const platform::FolderCheck got = platform::check_folder_safe(c.path);
    EXPECT_EQ(got.safe, c.safe);
    EXPECT_EQ(got.folder, c.folder);
    EXPECT_EQ(got.reason, c.reason);
  }
  fs::current_path(saved_cwd);
}

TEST_F(SafeFolderTest, FolderOwnedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  // Mode 0755 lets nobody else write, so the owner is the only thing left to object to.
  const std::string theirs = folder("theirs", 0755);
  ASSERT_EQ(chown(theirs.c_str(), OTHER_USER, OTHER_USER), 0);
  // Passed with a trailing slash, while the folder reported back is expected without one.
  const platform::FolderCheck got = platform::check_folder_safe(theirs + "/");
  EXPECT_FALSE(got.safe);
  EXPECT_EQ(got.folder, theirs);
  EXPECT_EQ(got.reason, "owned by another user");
  ASSERT_EQ(chown(theirs.c_str(), 0, 0), 0);
  EXPECT_TRUE(platform::check_folder_safe(theirs).safe) << "root's own";
}

TEST_F(PosixPlatformTest, RemoveTreeNeverFollowsALink) {
  const std::string victim = path("victim");
  fs::create_directories(victim + "/inner");
  std::ofstream(victim + "/inner/keep") << "keep";
  fs::create_directories(path("tree/sub"));
  fs::create_directory_symlink(victim, path("tree/sub/to-victim"));
  fs::create_symlink(victim + "/inner/keep", path("tree/to-file"));
  fs::create_symlink(path("nowhere"), path("tree/dangling"));
  platform::Folder base;
  ASSERT_TRUE(platform::open_folder(dir_.string(), base));
  EXPECT_TRUE(platform::remove_tree_in(base, "tree"));
  // symlink_status looks at the name itself. A plain exists follows links and would call a
  // dangling one absent even if it were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("tree"))));
  EXPECT_EQ(contents(victim + "/inner/keep"), "keep");
  // A link given as the tree itself goes, its target stays.
  fs::create_directory_symlink(victim, path("run"));
  EXPECT_TRUE(platform::remove_tree_in(base, "run"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("run"))));
  EXPECT_EQ(contents(victim + "/inner/keep"), "keep");
}

TEST_F(PosixPlatformTest, HeldFolderOutlivesASwapOfItsPath) {
  fs::create_directories(path("run"));
  fs::create_directories(path("victim"));
  std::ofstream(path("victim/keep")) << "keep";
  platform::Folder run;
  ASSERT_TRUE(platform::open_folder(path("run"), run));
  // The stream belongs to the caller, who closes it.
  std::FILE* t1 = platform::create_file_in(run, "T1", 0600);
  ASSERT_NE(t1, nullptr);
  std::fclose(t1);
  // Someone moves the folder away and puts a link to the victim's in its place.
  fs::rename(path("run"), path("moved"));
  fs::create_directory_symlink(path("victim"), path("run"));
  platform::Folder again;
  EXPECT_FALSE(platform::open_folder(path("run"), again)) << "a link as last name";
  // Works on the folder held since before the swap, now named "moved". Going by the stored path
  // instead would follow the new link and delete victim/keep.
  EXPECT_TRUE(platform::remove_contents(run));
  EXPECT_TRUE(fs::is_empty(path("moved")));
  EXPECT_EQ(contents(path("victim/keep")), "keep");
}

TEST_F(PosixPlatformTest, NoLinkIsWrittenThrough) {
  const std::string victim = path("victim");
  std::ofstream(victim) << "victim";
  platform::Folder folder;
  ASSERT_TRUE(platform::open_folder(dir_.string(), folder));
  fs::create_symlink(victim, path("planted"));
  // An ordinary creating open would follow this link and make "nowhere"; the check after the loop
  // shows that it did not appear.
  fs::create_symlink(path("nowhere"), path("dangling"));
  for (const char* name : {"planted", "dangling"}) {
    SCOPED_TRACE(name);
    // Cleared so that the EEXIST below can only come from this call, not from the round before.
    errno = 0;
    EXPECT_EQ(platform::create_file_in(folder, name, 0600), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(platform::open_file_in(folder, name), nullptr);
  }
  EXPECT_FALSE(fs::exists(path("nowhere")));
  // Links where temporaries might go are passed over, and a link at the
  // target is replaced by the file, not written through.
  for (const char* name : {".out.AAAAAA", ".out.tmp", "out.new", "out.tmp"})
    fs::create_symlink(victim, path(name));
  fs::create_symlink(victim, path("out"));
  ASSERT_TRUE(platform::write_file_atomically(path("out"), "mine", 0644));
  EXPECT_FALSE(fs::is_symlink(path("out")));
  EXPECT_EQ(contents(path("out")), "mine");
  EXPECT_EQ(contents(victim), "victim");
  platform::FileIdentity identity;
  // Describes the entry itself, as lstat does; following it would report the victim, a regular
  // file.
  ASSERT_TRUE(platform::identity_in(folder, "planted", identity));
  EXPECT_EQ(identity.type, platform::FileType::link);
  EXPECT_TRUE(platform::remove_file_in(folder, "planted"));
  EXPECT_EQ(contents(victim), "victim");
}

TEST_F(PosixPlatformTest, ReadRegularFileNeverWaitsOrRunsAway) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string out;
  // Opening a FIFO to read normally blocks until a writer comes, and none ever does here, so a
  // blocking open would hang the test instead of failing it.
  EXPECT_EQ(platform::read_regular_file(fifo, 1 << 20, out), platform::ReadStatus::not_regular);
  // /dev/zero never ends, so only the limit of 1 << 20 bytes stops the read. Despite the
  // function's name, these two character devices are read and not refused as the FIFO is.
  EXPECT_EQ(platform::read_regular_file("/dev/zero", 1 << 20, out), platform::ReadStatus::too_large);
  EXPECT_EQ(platform::read_regular_file("/dev/null", 1 << 20, out), platform::ReadStatus::ok);
  EXPECT_EQ(out, "");
  platform::Folder folder;
  ASSERT_TRUE(platform::open_folder(dir_.string(), folder));
  EXPECT_EQ(platform::open_file_in(folder, "fifo"), nullptr);
}

TEST_F(PosixPlatformTest, ModesOfNewFiles) {
  // umask can only be read by setting it, so this call also fetches the value to put back. It
  // holds for the whole process.
  const mode_t saved = umask(022);
  struct Case {
    unsigned source;
    mode_t mask;
    unsigned expected;
  };
  // The expected mode is the source's permission bits less the mask, with set-user-ID,
  // set-group-ID and sticky dropped. For 03777 under 027, 0777 remains and then 0750.
  const Case cases[] = {
      {0600, 022, 0600}, {0755, 022, 0755}, {0666, 022, 0644}, {04755, 022, 0755}, {03777, 027, 0750}, {0777, 0, 0777},
  };
  for (const Case& c : cases) {
    // The trace prints the mode in decimal, so 0755 shows up as 493.
    SCOPED_TRACE(c.source);
    umask(c.mask);
    EXPECT_EQ(platform::creation_mode(c.source), c.expected);
  }
  // The private folder is 0700 whatever the umask, and held as made.
  umask(0777 & ~0100);
  // The mask is now 0677, which would cut a folder created with 0700 down to 0100. The full 0700
  // expected below thus needs more than the mode given at creation.
  platform::Folder run;
  ASSERT_TRUE(platform::make_private_folder(dir_.string(), "run-", run));
  umask(saved);
  struct stat st {};
  ASSERT_EQ(stat(run.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  ASSERT_TRUE(platform::write_file_atomically(path("private"), "x", 0600));
  ASSERT_EQ(stat(path("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SafeFolderTest, AnotherUserCannotSwapAHeldPrivateFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A shared folder as the system's temporary folder is: sticky, world-writable.
  const std::string shared = folder("shared", 01777);
  platform::Folder run;
  ASSERT_TRUE(platform::make_private_folder(shared, "portun-", run));
  const std::string run_path = run.path();
  const std::string planted = path("planted");
  fs::create_directories(planted);
  chown(planted.c_str(), OTHER_USER, OTHER_USER);
  // Each attempt fails, so the child ends with 1.
  EXPECT_FALSE(as_other_user([&] {
    // One success would make the whole chain true. The sticky bit stops others from moving or
    // replacing root's folder, and the folder's own mode 0700 keeps them from creating a file in
    // it.
    return std::rename(run_path.c_str(), (shared + "/theirs").c_str()) == 0 ||
           std::rename(planted.c_str(), run_path.c_str()) == 0 || open((run_path + "/T1").c_str(), O_CREAT | O_WRONLY, 0644) >= 0;
  }));
  std::FILE* t1 = platform::create_file_in(run, "T1", 0600);
  ASSERT_NE(t1, nullptr);
  std::fclose(t1);
  // Created through the held folder and seen through the path, so both still mean the same folder.
  EXPECT_TRUE(fs::exists(run_path + "/T1"));
}

// A rename on one device; across devices a copy beside the target, renamed
// over it. Either way a link at the target is replaced, the original goes,
// and a failure leaves the old target.
TEST_F(PosixPlatformTest, MoveFileIntoPlaceOnOneDeviceOrAcross) {
  std::vector<std::string> targets = {path("target")};
  struct stat here {};
  struct stat shm {};
  const std::string other = "/dev/shm/portun_move_" + std::to_string(getpid());
  // The second device is used only if /dev/shm exists and differs from the test folder's device.
  // mkdir comes last, so nothing is created there unless the rest holds.
  const bool across = stat(dir_.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
                      mkdir(other.c_str(), 0700) == 0;
  // Cleans up the folder on the second device, which TearDown does not cover, even when an ASSERT
  // leaves the test early. An empty name means there is nothing to remove, and the error code
  // keeps remove_all from throwing in a destructor.
  struct RemovedAtEnd {
    std::string folder;
    ~RemovedAtEnd() {
      std::error_code ignored;
      if (!folder.empty()) fs::remove_all(folder, ignored);
    }
  } removed{across ? other : std::string()};
  if (across) targets.push_back(other + "/target");
  std::ofstream(path("victim")) << "victim";
  platform::Folder from;
  ASSERT_TRUE(platform::open_folder(dir_.string(), from));
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    // Made afresh for each target, because a successful move takes the source away.
    std::ofstream(path("made")) << "made";
    fs::create_symlink(path("victim"), target);
    ASSERT_TRUE(platform::move_file_into_place(from, "made", target, 0640));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contents(target), "made");
    EXPECT_FALSE(fs::exists(path("made")));
    // The source is gone by now, so this move has to fail, and the target must still hold what the
    // first one put there.
    EXPECT_FALSE(platform::move_file_into_place(from, "made", target, 0640)) << "nothing to move";
    EXPECT_EQ(contents(target), "made");
  }
  EXPECT_EQ(contents(path("victim")), "victim");
  if (across) {
    std::vector<std::string> names;
    // Lists everything beside the target, so a temporary copy left behind would show up under
    // whatever name it had.
    for (const auto& entry : fs::directory_iterator(other)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"target"}) << "no temporary left beside the target";
    struct stat copied {};
    ASSERT_EQ(stat((other + "/target").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 0777, platform::creation_mode(0640)) << "the given bits less the umask";
  } else {
    // The test passes either way, so this line is the only sign that the copy across devices was
    // not exercised.
    std::printf("no second device here: only the rename was tried\n");
  }
}

}  // namespace
