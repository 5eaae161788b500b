// The tree's pure rules: globs, Ninja escapes, Windows names, the manifest
// and status records, link targets and the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content_hash.h"
#include "glob.h"
#include "manifest.h"
#include "status_file.h"
#include "tree_checks.h"
#include "tree_links.h"
#include "tree_names.h"
#include "tree_paths.h"
#include "tree_options.h"
#include "platform.h"
#include "tree_scan.h"

namespace {

namespace fs = std::filesystem;

TEST(Glob, MatchesAsDocumented) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"*.c", "a.c", true},          {"*.c", "sub/a.c", false},      {"*.c", "a.h", false},
      {"**/*.c", "a.c", true},       {"**/*.c", "x/y/a.c", true},    {"gen/**", "gen/a/b.c", true},
      {"gen/**", "generic.c", false}, {"a?.c", "ab.c", true},        {"a?.c", "a/.c", false},
      {"[ab].c", "b.c", true},       {"[!ab].c", "b.c", false},      {"[a-c]x", "bx", true},
      {"[a", "[a", true},            {"**/test_*.c", "t/test_1.c", true}, {"", "", true},
      {"*", "", true},               {"a*b*c", "aXbYc", true},       {"a*b*c", "aXbY", false},
  };
  // The pattern and text are printed on a mismatch because the loop would otherwise not tell which
  // row failed.
  for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(Selection, IncludesByNameOrPathExcludesByPath) {
  const std::vector<std::string> c_and_h{"*.c", "*.h"};
  EXPECT_TRUE(is_selected("deep/down/x.c", c_and_h, {}));
  EXPECT_FALSE(is_selected("Makefile", c_and_h, {}));
  EXPECT_FALSE(is_selected("gen/x.c", c_and_h, {"gen/**"}));
  EXPECT_TRUE(is_selected("src/gen/x.c", c_and_h, {"gen/**"}));
  EXPECT_TRUE(is_selected("src/x.c", {"src/*.c"}, {}));
  EXPECT_FALSE(is_selected("lib/x.c", {"src/*.c"}, {}));
}

TEST(NinjaNames, EscapesWhatNinjaReadsSpecially) {
  // A space becomes "$ " and a dollar becomes "$$", the leading space included, since Ninja would
  // otherwise strip or split there.
  EXPECT_EQ(ninja_value(" lead $x"), "$ lead$ $$x");
  EXPECT_TRUE(ninja_can_write("tab\there"));
  // Ninja has no escape that puts a line break into a value, so such names have to be detected
  // beforehand instead of being escaped.
  EXPECT_FALSE(ninja_can_write("new\nline"));
  EXPECT_FALSE(ninja_can_write("carriage\rreturn"));
}

// The part of a component before its extension decides, whatever its case, and a space before the
// dot does not hide it, as "prn .c" shows. Folders count too, as in "x/AUX/y.c". The second list
// guards against matching too much: a longer word, the numbers 0 and 10, a missing number, or the
// reserved word as the extension.
TEST(WindowsNames, ReservedComponentsInAnyCaseAndExtension) {
  for (const char* name : {"aux.c", "CON", "sub/nul.h", "Com1.txt", "lpt9", "prn .c", "x/AUX/y.c"})
    EXPECT_TRUE(has_reserved_component(name)) << name;
  for (const char* name : {"auxiliary.c", "com0.c", "com10", "conf/x.c", "lpt", "x.aux"})
    EXPECT_FALSE(has_reserved_component(name)) << name;
}

// The result is a flat list read two at a time. Of three spellings, the one that sorts first in
// byte order is paired with each of the others: X.c with x.C, then X.c with x.c, but not x.C with
// x.c. A name without a rival, such as README, does not appear.
TEST(WindowsNames, CaseClashesArePaired) {
  const std::vector<std::string> clashes = case_clashes({"Src", "src", "src/a.c", "README", "x.C", "x.c", "X.c"});
  const std::vector<std::string> expected{"Src", "src", "X.c", "x.C", "X.c", "x.c"};
  EXPECT_EQ(clashes, expected);
}

// The same tree is a warning here and a refusal where Windows rules apply.
TEST(WindowsNames, RefusedOnlyWhereThePlatformRefuses) {
  ScannedTree tree;
  tree.files.push_back({0, EntryKind::convert, "aux.c", {}});
  EXPECT_EQ(check_tree_names(tree, "/s", "/o"), !platform::REFUSES_WINDOWS_NAMES);
  ScannedTree long_path;
  long_path.files.push_back({0, EntryKind::copy, std::string(300, 'x'), {}});
  EXPECT_EQ(check_tree_names(long_path, "/s", "/o"), !platform::REFUSES_WINDOWS_NAMES);
  ScannedTree clash;
  clash.files.push_back({0, EntryKind::copy, "A.c", {}});
  clash.files.push_back({0, EntryKind::copy, "a.c", {}});
  EXPECT_EQ(check_tree_names(clash, "/s", "/o"), !platform::REFUSES_WINDOWS_NAMES);
  // A line break in a name is refused on either system, unlike the three cases above, because the
  // name could not be written for Ninja.
  ScannedTree newline;
  newline.files.push_back({0, EntryKind::copy, "a\nb.c", {}});
  EXPECT_FALSE(check_tree_names(newline, "/s", "/o"));
  ScannedTree plain;
  // A space can be escaped, so this name has to pass everywhere.
  plain.files.push_back({0, EntryKind::convert, "sub/a b.c", {}});
  EXPECT_TRUE(check_tree_names(plain, "/s", "/o"));
}

// A plain prefix test would take "/a/bc" for a part of "/a/b". A folder counts as within itself, a
// trailing slash makes no difference, and case matters just where the platform's names distinguish
// it.
TEST(Folders, WithinComparesWholeComponents) {
  EXPECT_TRUE(is_within("/a/b/c", "/a/b"));
  EXPECT_TRUE(is_within("/a/b", "/a/b/"));
  EXPECT_FALSE(is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(is_within("/a", "/a/b"));
  EXPECT_EQ(is_within("/A/B/c", "/a/b"), platform::NAMES_IGNORE_CASE);
}

TEST(Links, TargetsKeepNamingWhatTheyNamed) {
  // Made absolute first because "/src" has no drive on Windows and would not count as an absolute
  // path there.
  const fs::path root = fs::absolute("/src");
  const fs::path outside = fs::absolute("/etc/hostname");
  // From the folder sub, "../a.c" is a.c in the root, still inside, so the text is kept unchanged.
  EXPECT_EQ(recreated_link_target(root, "sub/l", "../a.c"), "../a.c");
  // The absolute target lies under the root, so it is rewritten from the link's own folder: up out
  // of sub, then x/a.c. Comparing as paths leaves the kind of separator out of it.
  EXPECT_EQ(fs::path(recreated_link_target(root, "sub/l", root / "x" / "a.c")), fs::path("../x/a.c").make_preferred());
  EXPECT_EQ(recreated_link_target(root, "l", outside), outside.string());
  // Two steps up from /src/sub is the parent of the root, so the target leaves the tree. Kept
  // relative it would name something else once the link stands in OUTDIR.
  EXPECT_EQ(fs::path(recreated_link_target(root, "sub/l", "../../etc/x")),
            (root.parent_path() / "etc" / "x").lexically_normal());
}

// Gives each case a source folder holding an empty a.c and an output folder, both with a subfolder
// sub, so that links can be placed at the top or one level down.
class LinkPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest runs each case in a process of its own, side by side.
    dir_ = fs::temp_directory_path() /
           ("portun_tree_links_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed may have left its folder behind, and an old link in out would change
    // what place_link finds.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src" / "sub");
    fs::create_directories(dir_ / "out" / "sub");
    std::FILE* file = std::fopen((dir_ / "src" / "a.c").string().c_str(), "wb");
    std::fclose(file);
    paths_ = TreePaths{(dir_ / "src").string(), (dir_ / "out").string()};
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  TreePaths paths_;
};

// Takes the place of the platform's link call and refuses each request, so the fallback can be
// tested even where links are permitted.
platform::LinkResult refuse_links(const std::string&, const std::string&, bool) {
  return platform::LinkResult::not_permitted;
}

// Where a link needs a privilege: a link to a file of the tree becomes a
// copy of that file, any other link is reported as not made.
TEST_F(LinkPlacement, WithoutThePrivilegeALinkToATreeFileBecomesACopy) {
  ManifestEntry inside{0, EntryKind::link, "sub/l.c", "../a.c"};
  // place_link changes the entry it is given: the kind turns into link_copy, and extra changes
  // from the link's target "../a.c" to the tree path "a.c". source_of then leads to the file to
  // copy instead of to the link.
  EXPECT_EQ(place_link(paths_, inside, nullptr, false, refuse_links), LinkOutcome::copied);
  EXPECT_EQ(inside.kind, EntryKind::link_copy);
  EXPECT_EQ(inside.extra, "a.c");
  EXPECT_EQ(paths_.source_of(inside), paths_.source("a.c"));
  // A fresh scan would see a link again, so this entry starts as one and the converted entry is
  // passed along as the earlier state.
  ManifestEntry again{0, EntryKind::link, "sub/l.c", "../a.c"};
  EXPECT_EQ(place_link(paths_, again, &inside, false, refuse_links), LinkOutcome::copied) << "stays a copy";
  ManifestEntry outside{1, EntryKind::link, "o", fs::absolute("/etc/hostname").string()};
  EXPECT_EQ(place_link(paths_, outside, nullptr, false, refuse_links), LinkOutcome::not_made);
  // At the top of the tree "../elsewhere.c" already points outside, so there is no tree file to
  // copy in its place.
  ManifestEntry escaping{2, EntryKind::link, "e", "../elsewhere.c"};
  EXPECT_EQ(place_link(paths_, escaping, nullptr, false, refuse_links), LinkOutcome::not_made);
}

// The platform's own call: a link is made, or refused for want of a privilege.
TEST_F(LinkPlacement, ThePlatformMakesALinkOrSaysItMayNot) {
  ManifestEntry entry{0, EntryKind::link, "l.c", "a.c"};
  const LinkOutcome outcome = place_link(paths_, entry, nullptr, false);
  // On Windows the outcome depends on the rights of the account running the test. Both answers are
  // right there, the copy because a.c belongs to the tree.
  if (platform::REFUSES_WINDOWS_NAMES) {
    EXPECT_TRUE(outcome == LinkOutcome::made || outcome == LinkOutcome::copied);
  } else {
    EXPECT_EQ(outcome, LinkOutcome::made);
    platform::Folder out;
    ASSERT_TRUE(platform::open_folder(paths_.output_dir, out));
    EXPECT_TRUE(is_own_link(out, "l.c", "a.c"));
  }
  // A file already stands where the link should go, and no earlier entry (nullptr) claims it as
  // the run's own, so it must not be replaced.
  std::FILE* users = std::fopen(paths_.output("m.c").c_str(), "wb");
  std::fclose(users);
  ManifestEntry over{1, EntryKind::link, "m.c", "a.c"};
  EXPECT_EQ(place_link(paths_, over, nullptr, false), LinkOutcome::kept) << "a file of the user's stays";
}

TEST(Manifest, RoundTripsAndFindsOneEntryByIndex) {
  // Absolute on either system; ':' stands in names only off Windows.
  const std::string drive = platform::DIRECTORY_SEPARATOR == '\\' ? "C:" : "";
  // Puts characters that Ninja or a field separator could trip over into one path, to show that
  // the format brings them back unchanged.
  const std::string odd = platform::DIRECTORY_SEPARATOR == '\\' ? "a b/c;d$e|f.c" : "a b/c:d$e|f.c";
  Manifest m{drive + "/s d", drive + "/o", true, {"-d", "X Y", "-f"}, {}};
  // The indexes 4, 0, 7 and 2 are out of order and have gaps, so a lookup that took position for
  // index would fail below. The device is the largest 64-bit value, which a signed or
  // floating-point reading would spoil.
  m.entries = {{4, EntryKind::convert, odd, "", 18446744073709551615u, 12},
               {0, EntryKind::link, "l", "../t 1"},
               {7, EntryKind::link_copy, "w", "x/y.c", 3, 99},
               {2, EntryKind::gone, "old.c", ""}};
  const std::string text = format_manifest(m);
  Manifest back;
  ASSERT_TRUE(parse_manifest(text, back));
  EXPECT_EQ(back.source_dir, drive + "/s d");
  EXPECT_TRUE(back.force);
  EXPECT_EQ(back.portun_args, m.portun_args);
  ASSERT_EQ(back.entries.size(), 4u);
  EXPECT_EQ(back.entries[0].path, odd);
  EXPECT_EQ(back.entries[1].extra, "../t 1");
  EXPECT_EQ(back.entries[0].device, 18446744073709551615u) << "the identity the scan saw, all 64 bits";
  EXPECT_EQ(back.entries[0].inode, 12u);

  const fs::path file = fs::temp_directory_path() / "portun_tree_manifest_test";
  {
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    // The file must be closed before it is read back, or buffered text might not have reached it.
    std::fclose(out);
  }
  Manifest header;
  ManifestEntry entry;
  // Index 7 is the third entry written. The header comes back along with the one entry, so a
  // caller needs no full parse to learn the folders.
  ASSERT_TRUE(read_manifest_entry(file.string(), 7, header, entry));
  EXPECT_EQ(entry.kind, EntryKind::link_copy);
  EXPECT_EQ(entry.extra, "x/y.c");
  EXPECT_EQ(entry.inode, 99u);
  EXPECT_EQ(header.output_dir, drive + "/o");
  EXPECT_FALSE(read_manifest_entry(file.string(), 5, header, entry));  // a free slot
  EXPECT_FALSE(read_manifest_entry(file.string(), 8, header, entry));  // past the table
  fs::remove(file);
  Manifest broken;
  // A manifest cut in half must be refused as a whole, not read as a shorter list of files.
  EXPECT_FALSE(parse_manifest(text.substr(0, text.size() / 2), broken));
}

TEST(Status, RoundTripsAndRefusesDamage) {
  FileStatus s;
  s.result = JobResult::failed;
  s.status = 139;
  s.step = "portunc";
  // The trailing carriage return comes back as a space: the message has to stay on one line of the
  // record.
  s.message = "KVR3004E(mtkg) x: line 1: EOF in comment\r";
  s.source_size = 12;
  // A negative time has to survive, since file times may lie before the clock's zero.
  s.source_time = -5;
  s.source_hash = 0x0123456789abcdefULL;
  const std::string text = format_status(s);
  FileStatus back;
  ASSERT_TRUE(parse_status(text, back));
  EXPECT_EQ(back.result, JobResult::failed);
  EXPECT_EQ(back.status, 139);
  EXPECT_EQ(back.message, "KVR3004E(mtkg) x: line 1: EOF in comment ");
  EXPECT_EQ(back.source_time, -5);
  EXPECT_EQ(back.source_hash, s.source_hash);
  // No output hash was set, and the record must keep that apart from a hash that happens to be
  // zero.
  EXPECT_FALSE(back.has_output_hash);
  FileStatus damaged;
  EXPECT_FALSE(parse_status(text.substr(0, text.size() - 20), damaged));
  EXPECT_FALSE(parse_status("portun-tree status 1\nresult lost\n", damaged));
}

TEST(ContentHash, IsFnv1a64) {
  // With no bytes to mix in, the result is the FNV-1a starting value itself.
  EXPECT_EQ(hash_bytes("", 0), 0xcbf29ce484222325ULL);
  EXPECT_EQ(hash_bytes("a", 1), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(hash_bytes("foobar", 6), 0x85944171f73967e8ULL);
  std::uint64_t parsed = 0;
  EXPECT_TRUE(parse_hash(hash_text(0xaf63dc4c8601ec8cULL), parsed));
  EXPECT_EQ(parsed, 0xaf63dc4c8601ec8cULL);
  // The last digit is a capital, which is refused: a hash has one accepted spelling, the
  // lower-case one hash_text writes.
  EXPECT_FALSE(parse_hash("af63dc4c8601ec8C", parsed));
}

TEST(CommandLine, OptionsAndRefusals) {
  const char* full[] = {"portun-tree", "-D", "X", "-f", "--rules", "recommended", "-m", "-j", "4", "--include", "*.x",
                        "--exclude=gen/**", "--force", "in", "--rules=my.rules", "out"};
  // The count must equal the number of strings in the array above. Options may follow a folder, as
  // --rules=my.rules does after "in", and a value may come after '=' or as the next argument.
  ParsedCommand p = parse_tree_command(16, full);
  ASSERT_EQ(p.command, TreeCommand::tree);
  EXPECT_EQ(p.options.jobs, 4u);
  // An include given by the user replaces the default pair of globs instead of adding to it.
  EXPECT_EQ(p.options.includes, std::vector<std::string>{"*.x"});
  EXPECT_EQ(p.options.excludes, std::vector<std::string>{"gen/**"});
  EXPECT_TRUE(p.options.force);
  // The long options anywhere, handed on first and in order.
  EXPECT_EQ(portun_arguments(p.options),
            (std::vector<std::string>{"--rules", "recommended", "--rules", "my.rules", "-d", "X", "-f", "-m"}));
  const char* defaults[] = {"portun-tree", "in", "out"};
  // With no --include, both "*.c" and "*.h" are selected.
  p = parse_tree_command(3, defaults);
  EXPECT_EQ(p.options.includes, (std::vector<std::string>{"*.c", "*.h"}));

  // Covers too few and too many folders, zero jobs, an unknown option, short options run together,
  // a value missing at the end, an empty glob and a job index that is not a number.
  const std::vector<std::vector<const char*>> refused = {
      {"portun-tree", "in"},           {"portun-tree", "a", "b", "c"},    {"portun-tree", "-j", "0", "a", "b"},
      {"portun-tree", "-x", "a", "b"}, {"portun-tree", "-fm", "a", "b"},  {"portun-tree", "a", "b", "-d"},
      {"portun-tree", "--include", "", "a", "b"}, {"portun-tree", "--file-job", "x"},
  };
  for (const auto& args : refused)
    EXPECT_EQ(parse_tree_command(static_cast<int>(args.size()), args.data()).command, TreeCommand::refused)
        << args[1];

  // portun's options as portun reads them, but where portun-tree refuses
  // otherwise or reads on: an empty value is refused, "--" ends the options
  // and "-" is a name.
  struct Difference {
    std::vector<const char*> args;
    TreeCommand command;
    std::string error;
  };
  const std::vector<Difference> differences = {
      {{"portun-tree", "-c", "", "a", "b"}, TreeCommand::refused, "-c needs a value"},
      {{"portun-tree", "-D", "", "a", "b"}, TreeCommand::refused, "-D needs a value"},
      {{"portun-tree", "a", "b", "-k"}, TreeCommand::refused, "-k needs a value"},
      {{"portun-tree", "-t", "x", "a", "b"}, TreeCommand::refused, "unknown option -t"},
      {{"portun-tree", "a", "b", "--rules"}, TreeCommand::refused, "--rules needs a value"},
      {{"portun-tree", "--rules=", "a", "b"}, TreeCommand::refused, "--rules needs a value"},
      {{"portun-tree", "--no-standardx", "a", "b"}, TreeCommand::refused, "unknown option --no-standardx"},
      {{"portun-tree", "-j", "2", "--", "-f", "b"}, TreeCommand::tree, ""},
      {{"portun-tree", "-", "b"}, TreeCommand::tree, ""},
  };
  // The error text is compared as well, because a command line can be refused for the wrong
  // reason. Accepted ones must leave it empty.
  for (const Difference& d : differences) {
    p = parse_tree_command(static_cast<int>(d.args.size()), d.args.data());
    EXPECT_EQ(p.command, d.command) << d.args[1];
    EXPECT_EQ(p.error, d.error) << d.args[1];
  }
  const char* ended[] = {"portun-tree", "-H", "h.txt", "-z", "--", "-f", "b"};
  // After "--" the "-f" is the source folder, so it must be missing from the arguments handed on.
  // The capital -H is passed as -h, just as -D became -d above.
  p = parse_tree_command(7, ended);
  EXPECT_EQ(p.options.source_dir, "-f");
  EXPECT_EQ(portun_arguments(p.options), (std::vector<std::string>{"-h", "h.txt", "-z"}));
  // The form that runs a single job takes an index and no folders.
  const char* job[] = {"portun-tree", "--file-job", "17"};
  p = parse_tree_command(3, job);
  EXPECT_EQ(p.command, TreeCommand::file_job);
  EXPECT_EQ(p.job_index, 17u);
}

}  // namespace
