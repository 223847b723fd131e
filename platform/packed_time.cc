#include "platform/packed_time.h"

namespace skavn {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a proleptic Gregorian date, by 400-year eras that start on 1 March
// so that the leap day falls at the end of each year. A month of 0 or 13 to 15, or a day of 0,
// counts on from the neighbouring dates, as the packed fields allow such values.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  if (month <= 2) --year;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

int64_t PackedToUnixSeconds(PackedDateTime time) {
  uint32_t date = time >> 16;
  uint32_t clock = time & 0xFFFF;
  int64_t year = 1980 + (date >> 9);
  auto month = static_cast<int>((date >> 5) & 15);
  auto day = static_cast<int>(date & 31);
  int64_t hour = clock >> 11;
  int64_t minute = (clock >> 5) & 63;
  int64_t second = int64_t{clock & 31} * 2;
  return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

}  // namespace skavn
