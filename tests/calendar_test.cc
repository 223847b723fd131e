#include "base/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace skavn::testing {
namespace {

struct CalendarCase {
  CivilDate date;
  int64_t days;
};

// Expected values from Python: date(y, m, d).toordinal() - date(1970, 1, 1).toordinal().
constexpr CalendarCase kCalendarCases[] = {
    {{1601, 1, 1}, -134774}, {{1900, 2, 28}, -25509}, {{1900, 3, 1}, -25508},
    {{1969, 12, 31}, -1},    {{1970, 1, 1}, 0},       {{2000, 2, 29}, 11016},
    {{2000, 3, 1}, 11017},   {{2107, 12, 31}, 50402}, {{2400, 12, 31}, 157419},
};

TEST(CalendarTest, CountsDaysFromTheUnixEpochBothWays) {
  for (const CalendarCase& c : kCalendarCases) {
    SCOPED_TRACE(::testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
    EXPECT_EQ(DaysFromCivil(c.date), c.days);
    CivilDate back = CivilFromDays(c.days);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
  }
}

// Each day from 1601 to 2500 follows its predecessor: the next day of the month, or the first
// of the next month after the month's last day, by the leap-year rule written out here.
TEST(CalendarTest, EveryDayFollowsItsPredecessor) {
  CivilDate expected{1601, 1, 1};
  for (int64_t days = -134774; expected.year <= 2500; ++days) {
    CivilDate date = CivilFromDays(days);
    ASSERT_TRUE(date.year == expected.year && date.month == expected.month &&
                date.day == expected.day)
        << days << " gives " << date.year << "-" << date.month << "-" << date.day;
    ASSERT_EQ(DaysFromCivil(date), days);
    int64_t y = expected.year;
    bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    const int kMonthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++expected.day > kMonthDays[expected.month - 1]) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

}  // namespace
}  // namespace skavn::testing
