/*
 * Checks both ways of showing a name, as a string and as a message line on a stream, against
 * tables of raw and expected bytes.
 */
#include "printable_name.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Views carry their length, so a case can hold a NUL byte if its size is given, as for the five
// bytes of "nul\0x".
struct ShownCase {
  std::string_view raw;
  std::string_view shown;
};

}  // namespace

TEST(PrintableName, EscapesControlBytesAndDelKeepsHighBytes) {
  const ShownCase cases[] = {
      {"plain.c", "plain.c"},
      {"\033]0;title\007x.c", "\\033]0;title\\007x.c"},
      {"a\nb\rc\td", "a\\012b\\015c\\011d"},
      {std::string_view("nul\0x", 5), "nul\\000x"},
      {"del\x7f.c", "del\\177.c"},
      {"\x83\x5c.c", "\x83\x5c.c"},            // Shift_JIS with a 0x5C second byte
      {"\xe6\x97\xa5.c", "\xe6\x97\xa5.c"},    // UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(printable_name(c.raw), c.shown) << c.shown;
}

// Of two newlines at the end, the first is escaped as \012 and the last stays.
TEST(PrintableName, MessageLinesKeepOnlyTheirLineEnd) {
  const ShownCase cases[] = {
      {"KVR1003E(mini) Cannot open file (\033[2J.c)\n", "KVR1003E(mini) Cannot open file (\\033[2J.c)\n"},
      {"a\nb\n", "a\\012b\n"},
      {"\033", "\\033"},
      {"\n", "\n"},
      {"\x83\x5c\x7f\n\n", "\x83\x5c\\177\\012\n"},
  };
  for (const auto& c : cases) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    write_printable_line(stream, c.raw);
    // A stream must be repositioned between writing and reading; this also takes the reading back
    // to the start.
    std::rewind(stream);
    char written[128] = {};
    const std::size_t size = std::fread(written, 1, sizeof written, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string_view(written, size), c.shown) << c.shown;
  }
}
