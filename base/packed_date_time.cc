/*
 * Converts between calendar fields and the packed words by shifts and masks, and gets Unix seconds
 * through the day count of base/calendar.h.
 */
#include "base/packed_date_time.h"

#include "base/calendar.h"

namespace skavn {

PackedDateTime PackDateTime(const DateTimeFields& fields) {
  // Fields must be in range, as nothing is masked: 2024-03-15 gives 44 << 9 | 3 << 5 | 15 =
  // 0x586F.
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
  return DaysFromCivil({f.year, f.month, f.day}) * kSecondsPerDay + int64_t{f.hour} * 3600 +
         int64_t{f.minute} * 60 + f.second;
}

}  // namespace skavn
