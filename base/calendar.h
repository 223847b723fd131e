#pragma once

#include <cstdint>

namespace skavn {

inline constexpr int64_t kSecondsPerDay = 86400;

// A date of the proleptic Gregorian calendar.
struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// Days from 1970-01-01 to a date, negative before it. A month of 0 or 13 to 15, or a day of 0,
// counts on from the neighbouring dates, as the packed fields allow such values.
int64_t DaysFromCivil(const CivilDate& date);

// The date of a day counted from 1970-01-01.
CivilDate CivilFromDays(int64_t days);

}  // namespace skavn
