/*
 * Feeds the parser one text that mixes good, repeated and faulty lines, then checks the names kept
 * and the exact fault messages with their line numbers. A second test formats one name and parses
 * the result, so writer and reader must agree on the format.
 */
#include "own_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(OwnNames, ReadsNamesAndTheirPlacesAndReportsEachFaultyLine) {
  const std::string text =
      "# a comment\n"
      "pipe\tsrc/util.c:40\r\n"
      "\n"
      "error\tC:\\src\\log.c:7\n"     // the last ':' ends the path
      "error\tother.c:1\n"             // the first place stays
      "pipe src/util.c:40\n"
      "2x\ta.c:1\n"
      "x\ta.c\n"
      "y\t:3\n"
      "z\ta.c:\n"
      "w\ta.c:4x\n"
      "last\ta.c:9";
  OwnNames names;
  std::vector<std::string> faults;
  parse_own_names(text, "own.txt", names, faults);
  // Twelve lines give three names: two are skipped, one repeats `error` and six are faulty.
  ASSERT_EQ(names.places.size(), 3u);
  EXPECT_EQ(*names.place_of("pipe"), "src/util.c:40");
  EXPECT_EQ(*names.place_of("error"), "C:\\src\\log.c:7");
  EXPECT_EQ(*names.place_of("last"), "a.c:9");
  EXPECT_EQ(names.place_of("pip"), nullptr);
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "own.txt:6: no tab between the name and its place",
                        "own.txt:7: not a C identifier before the tab",
                        "own.txt:8: no PATH:LINE after the tab",
                        "own.txt:9: no PATH:LINE after the tab",
                        "own.txt:10: no line number after the last ':'",
                        "own.txt:11: no line number after the last ':'",
                    }));
}

TEST(OwnNames, WhatIsFormattedReadsBack) {
  // The blank in the path must survive, since only the tab and the last colon separate the parts.
  const std::string line = format_own_name("S_ISDIR", "lib/sys stat.in.h", 120);
  EXPECT_EQ(line, "S_ISDIR\tlib/sys stat.in.h:120\n");
  OwnNames names;
  std::vector<std::string> faults;
  parse_own_names(line, "f", names, faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(*names.place_of("S_ISDIR"), "lib/sys stat.in.h:120");
}
