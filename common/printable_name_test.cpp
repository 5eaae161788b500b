#include "printable_name.h"

#include <gtest/gtest.h>

TEST(PrintableName, EscapesControlBytesAndDelKeepsHighBytes) {
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      {"plain.c", "plain.c"},
      {"\033]0;title\007x.c", "\\033]0;title\\007x.c"},
      {"a\nb\rc\td", "a\\012b\\015c\\011d"},
      {std::string_view("nul\0x", 5), "nul\\000x"},
      {"del\x7f.c", "del\\177.c"},
      {"\x83\x5c.c", "\x83\x5c.c"},            // Shift_JIS with a 0x5C second byte
      {"\xe6\x97\xa5.c", "\xe6\x97\xa5.c"},    // UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(printable_name(c.name), c.shown) << c.shown;
}
