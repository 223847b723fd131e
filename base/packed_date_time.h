#pragma once

#include <cstdint>

namespace skavn {

// A date in the high word and a time in the low word, two-second resolution. 0 stands for no
// known time. The words, from the high bit down: year - 1980 (7 bits), month (4), day (5);
// hour (5), minute (6), second / 2 (5).
using PackedDateTime = uint32_t;

inline constexpr int kFirstPackedYear = 1980;
inline constexpr int kLastPackedYear = 2107;

struct DateTimeFields {
  int64_t year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// The year must lie from kFirstPackedYear to kLastPackedYear; odd seconds round down.
PackedDateTime PackDateTime(const DateTimeFields& fields);
DateTimeFields UnpackDateTime(PackedDateTime time);

inline uint16_t DateWord(PackedDateTime time) { return static_cast<uint16_t>(time >> 16); }
inline uint16_t TimeWord(PackedDateTime time) { return static_cast<uint16_t>(time & 0xFFFF); }

// The instant that the fields name when read as UTC, in seconds since 1970-01-01 00:00:00.
int64_t PackedToUnixSeconds(PackedDateTime time);

}  // namespace skavn
