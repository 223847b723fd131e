#include "base/packed_date_time.h"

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

PackedDateTime PackDateTime(const DateTimeFields& fields) {
  auto date =
      static_cast<uint32_t>((fields.year - kFirstPackedYear) << 9 | fields.month << 5 | fields.day);
  auto time = static_cast<uint32_t>(fields.hour << 11 | fields.minute << 5 | fields.second / 2);
  return date << 16 | time;
}

DateTimeFields UnpackDateTime(PackedDateTime time) {
  uint32_t date = DateWord(time);
  uint32_t clock = TimeWord(time);
  return {kFirstPackedYear + int64_t{date >> 9}, static_cast<int>((date >> 5) & 15),
          static_cast<int>(date & 31),           static_cast<int>(clock >> 11),
          static_cast<int>((clock >> 5) & 63),   static_cast<int>(clock & 31) * 2};
}

int64_t PackedToUnixSeconds(PackedDateTime time) {
  DateTimeFields f = UnpackDateTime(time);
  return DaysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + int64_t{f.hour} * 3600 +
         int64_t{f.minute} * 60 + f.second;
}

}  // namespace skavn
