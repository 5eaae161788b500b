// Reading ctags' output and making each file's own names from it.
#include "own_name_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// ctags' lines as ctags_arguments asks for them, over a .c file and a
// configure template (both read as C, so a header's macros come file-scoped).
constexpr const char* TAGS =
    "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
    "MIN\ta.c\t/^#define MIN(/;\"\td\tline:5\tfile:\n"
    "pipe\ta.c\t/^int pipe(int fd[2])$/;\"\tf\tline:11\n"
    "helper\ta.c\t/^static int helper(void)$/;\"\tf\tline:18\tfile:\n"
    "_\tstat.in.h\t/^#define _@/;\"\td\tline:2\tfile:\n"
    "S_ISLNK\tstat.in.h\t/^# define S_ISLNK(/;\"\td\tline:19\tfile:\n"
    "lstat\tstat.in.h\t/^static int lstat (const char *name)$/;\"\tf\tline:10\tfile:\n"
    "broken line without tabs\n";

// The fixture names two inputs. The "!_TAG" header line and the line without tabs must add neither
// a key nor a definition, or the counts of 2, 3 and 2 would be off.
TEST(OwnNameList, CtagsOutputReadAsDefinitionsAndScopes) {
  const auto found = parse_ctags_output(TAGS);
  ASSERT_EQ(found.size(), 2u);
  const std::vector<DefinedName>& c = found.at("a.c");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].name, "MIN");
  EXPECT_EQ(c[0].line, 5);
  EXPECT_EQ(c[0].kind, 'd');
  EXPECT_TRUE(c[0].file_scoped);
  // pipe's line ends without the "file:" field, which is what sets it apart from MIN and helper.
  EXPECT_FALSE(c[1].file_scoped);
  const std::vector<DefinedName>& h = found.at("stat.in.h");
  ASSERT_EQ(h.size(), 2u) << "the guard glued to a placeholder is dropped";
  // A header's macro is every includer's; a static definition its own.
  EXPECT_FALSE(counts_in_own_file_only("lib/stat.in.h", h[0]));
  EXPECT_TRUE(counts_in_own_file_only("lib/stat.in.h", h[1]));
  EXPECT_TRUE(counts_in_own_file_only("a.c", c[0]));
}

TEST(OwnNameList, EachFileGetsTheNamesItWantsItsOwnPlaceFirst) {
  const std::vector<SourceDefinitions> tree = {
      {"a.c", {{"pipe", 11, false, 'f'}, {"sleep", 18, true, 'f'}}},
      {"b.c", {{"pipe", 3, false, 'f'}, {"sleep", 4, true, 'f'}, {"error", 9, false, 'f'}}},
  };
  const std::set<std::string, std::less<>> wanted = {"pipe", "sleep", "error", "fork"};
  // sleep is static in both files, so a.c gets its own at 18. error comes from b.c, and fork,
  // defined nowhere, gets no line.
  EXPECT_EQ(own_names_of("a.c", wanted, tree), "error\tb.c:9\npipe\ta.c:11\nsleep\ta.c:18\n");
  // c.c defines nothing: both static sleeps are out of its reach, and pipe resolves to a.c:11
  // ahead of b.c:3 because a.c sorts first.
  EXPECT_EQ(own_names_of("c.c", wanted, tree), "error\tb.c:9\npipe\ta.c:11\n");
}

// The letters inside 0x1F and the suffix of 10UL must not surface as names.
TEST(OwnNameList, IdentifiersLeaveNumbersOut) {
  EXPECT_EQ(identifiers_of("x = 0x1F + 10UL; pipe(fd_2);"),
            (std::set<std::string, std::less<>>{"fd_2", "pipe", "x"}));
}

TEST(OwnNameList, CacheReadsBackAndRefusesOtherText) {
  std::map<std::uint64_t, std::vector<DefinedName>> cache = {{0x1234, {{"MIN", 5, true, 'd'}, {"pipe", 11, false, 'f'}}}};
  std::map<std::uint64_t, std::vector<DefinedName>> read;
  ASSERT_TRUE(parse_definitions_cache(format_definitions_cache(cache), read));
  ASSERT_EQ(read.at(0x1234).size(), 2u);
  EXPECT_EQ(read.at(0x1234)[1].name, "pipe");
  EXPECT_EQ(read.at(0x1234)[0].kind, 'd');
  // Each text breaks one rule: no heading, another format number, a definition before any file
  // line, a hash that is not hexadecimal, and a scope flag other than 0 or 1.
  for (const char* text : {"", "portun-tree names 2\n", "portun-tree names 1\nMIN 5 1 d\n",
                           "portun-tree names 1\nfile xyz\n", "portun-tree names 1\nfile 0000000000001234\nMIN 5 2 d\n"}) {
    std::map<std::uint64_t, std::vector<DefinedName>> refused;
    EXPECT_FALSE(parse_definitions_cache(text, refused)) << text;
  }
}

}  // namespace
