/*
 * Feeds hand-built times through format_full_date and format_clock and compares the text exactly,
 * so that neither the clock nor the time zone affects the result.
 */
#include "log_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns calendar values into tm's own counting: 1998 becomes 98 and September becomes 8. The
// weekday is taken as given and not worked out from the date, so a new case must supply the right
// one.
std::tm make_time(int year, int month, int day, int weekday, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_wday = weekday;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(LogRecords, TimeFormsPadWithZeros) {
  struct Case {
    std::tm time;
    const char* full_date;
    const char* clock;
  };
  const Case cases[] = {
      {make_time(1998, 9, 8, 2, 4, 33, 30), "Tue Sep 08 04:33:30 1998\n", "04:33:30"},
      {make_time(2024, 1, 1, 1, 4, 5, 9), "Mon Jan 01 04:05:09 2024\n", "04:05:09"},
      {make_time(1999, 12, 31, 5, 23, 59, 59), "Fri Dec 31 23:59:59 1999\n", "23:59:59"},
      {make_time(2000, 2, 27, 0, 0, 0, 0), "Sun Feb 27 00:00:00 2000\n", "00:00:00"},
      {make_time(2001, 6, 16, 6, 12, 0, 1), "Sat Jun 16 12:00:01 2001\n", "12:00:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_date);
    EXPECT_EQ(format_full_date(c.time), c.full_date);
    EXPECT_EQ(format_clock(c.time), c.clock);
  }
}

}  // namespace
