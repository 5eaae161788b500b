// The tree's own records read back: anything but what the program wrote is
// damage, so that no edit of them can point a run outside its folders.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "manifest.h"
#include "platform.h"
#include "status_file.h"

namespace {

// Absolute on either system.
const std::string DRIVE = platform::DIRECTORY_SEPARATOR == '\\' ? "C:" : "";

// The valid base for the damaged cases: indices 0 and 1 and the paths "a.c" and "l" are taken, so
// an added entry with index 2 and a new path can fail only for its own fault.
Manifest sound_manifest() {
  return Manifest{DRIVE + "/src", DRIVE + "/out", false, {"-f"},
                  {{0, EntryKind::convert, "a.c", ""}, {1, EntryKind::link, "l", "../../anywhere"}}};
}

TEST(DamagedManifest, PathsThatCouldLeaveTheirFolderAreRefused) {
  struct Case {
    const char* what;
    ManifestEntry entry;
  };
  // The kinds vary because the path rule holds for all of them, even for entries that are gone. A
  // link_copy's last field is a source to be read, so it must stay inside the tree, unlike the
  // target of a plain link.
  const Case cases[] = {
      {"up and out", {2, EntryKind::copy, "../../victim", ""}},
      {"up in the middle", {2, EntryKind::convert, "sub/../../victim", ""}},
      {"absolute", {2, EntryKind::gone, "/home/victim/file", ""}},
      {"empty", {2, EntryKind::copy, "", ""}},
      {"an empty name", {2, EntryKind::copy, "sub//x.c", ""}},
      {"a dot", {2, EntryKind::copy, "./x.c", ""}},
      {"a trailing separator", {2, EntryKind::copy, "sub/", ""}},
      {"a lone dot-dot", {2, EntryKind::gone, "..", ""}},
      {"a copied link's source up and out", {2, EntryKind::link_copy, "w", "../victim"}},
      {"an index twice", {0, EntryKind::copy, "b.c", ""}},
      {"a path twice", {2, EntryKind::copy, "a.c", ""}},
  };
  for (const Case& c : cases) {
    Manifest m = sound_manifest();
    m.entries.push_back(c.entry);
    Manifest back;
    EXPECT_FALSE(parse_manifest(format_manifest(m), back)) << c.what;
  }
  // Each pair has one sound folder, so the refusal must come from the other: a relative source,
  // then an output with ".." in its middle.
  const std::pair<std::string, std::string> unsound_folders[] = {{"src", DRIVE + "/out"},
                                                                 {DRIVE + "/src", DRIVE + "/out/../etc"}};
  for (const auto& [source, output] : unsound_folders) {
    Manifest m = sound_manifest();
    m.source_dir = source;
    m.output_dir = output;
    Manifest back;
    EXPECT_FALSE(parse_manifest(format_manifest(m), back)) << source << ' ' << output;
  }
  const std::string text = format_manifest(sound_manifest());
  Manifest back;
  // Shows that the untouched text parses; without this, the refusals could all come from a base
  // that was never valid.
  ASSERT_TRUE(parse_manifest(text, back)) << "a link's own target may go anywhere";
  // The cuts range from the last byte alone to the whole text, which leaves an empty record.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{14}, text.size() / 2, text.size()}) {
    Manifest again;
    EXPECT_FALSE(parse_manifest(text.substr(0, text.size() - cut), again)) << "cut short by " << cut;
  }
}

TEST(DamagedManifest, TreePathsAreRelativeAndNormal) {
  EXPECT_TRUE(is_tree_path("a.c"));
  // Dots inside a longer name are harmless: "..x" and ".c" are ordinary names, and only a whole
  // component of "." or ".." is refused.
  EXPECT_TRUE(is_tree_path("deep/er/..x/.c"));
  EXPECT_TRUE(is_tree_path("name with blanks$|"));
  EXPECT_FALSE(is_tree_path("a/./b"));
  // The length is given because a plain literal would end at the zero byte and test just "a".
  EXPECT_FALSE(is_tree_path(std::string("a\0b", 3)));
}

TEST(DamagedStatus, OnlyAWholeRecordIsRead) {
  FileStatus s;
  s.has_output_hash = true;
  const std::string good = format_status(s);
  FileStatus back;
  ASSERT_TRUE(parse_status(good, back));
  // If the wanted text is not in the record, find gives npos and replace throws, so a changed
  // format fails the test instead of leaving the record undamaged.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Besides missing, extra and swapped lines, the numbers are tried empty, with a trailing letter,
  // negative and too large for 64 bits, and the heading with another format number.
  const std::string damaged[] = {
      good.substr(0, good.size() - 5),
      good + "result copied\n",
      replaced("status 0\n", ""),
      replaced("status 0\n", "status \n"),
      replaced("status 0\n", "status 0x\n"),
      replaced("source-size 0\n", "source-size -1\n"),
      replaced("source-size 0\n", "source-size 99999999999999999999999\n"),
      replaced("result copied\nstatus 0\n", "status 0\nresult copied\n"),
      replaced("portun-tree status 1", "portun-tree status 2"),
      "",
  };
  for (const std::string& text : damaged) EXPECT_FALSE(parse_status(text, back)) << text;
}

}  // namespace
