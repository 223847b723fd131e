#include "extract/file_times.h"

#include <cmath>
#include <optional>

#include "base/calendar.h"
#include "base/stream_status.h"

namespace skavn {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// 0 stands for no known time (an unstamped entry without a stamped storage above it, or a
// date the packed form cannot hold): such an output keeps the time it was written at.
bool IsKnownTime(PackedDateTime time) { return time != 0; }

bool MantissaIsEven(double value) {
  int exponent;
  double fraction = std::frexp(value, &exponent);
  auto significand = static_cast<int64_t>(std::ldexp(fraction, 53));
  return significand % 2 == 0;
}

// Whether the double nearest to whole + remainder / 10^7 is whole + 1. Seconds are taken as
// the floor of that correctly rounded quotient, so a time a few ticks short of a full second
// counts as the next second once the double can no longer tell the two apart.
bool RoundsUpToNextSecond(int64_t whole, int64_t remainder) {
  // whole < 2^40 for any int64 tick count, so whole + 1 and its neighbour below are exact and
  // the gap between them is a power of two no larger than 2^-13.
  double next = static_cast<double>(whole + 1);
  double gap = next - std::nextafter(next, 0.0);
  int shift = 1 - std::ilogb(gap);
  // The quotient lies shortfall / 10^7 below next; it rounds up when that is less than
  // gap / 2, that is when shortfall * 2^shift < 10^7.
  int64_t shortfall = kTicksPerSecond - remainder;
  // shortfall >= 1, so from 2^24 on the product is past 10^7 (and would not fit).
  if (shift >= 24) return false;
  int64_t scaled = shortfall << shift;
  if (scaled != kTicksPerSecond) return scaled < kTicksPerSecond;
  return MantissaIsEven(next);
}

int64_t SecondsSince1601(int64_t fileTime) {
  int64_t whole = fileTime / kTicksPerSecond;
  int64_t remainder = fileTime % kTicksPerSecond;
  return RoundsUpToNextSecond(whole, remainder) ? whole + 1 : whole;
}

PackedDateTime Pack(const CivilDate& date, int64_t secondOfDay) {
  return PackDateTime({date.year, date.month, date.day, static_cast<int>(secondOfDay / 3600),
                       static_cast<int>(secondOfDay / 60 % 60),
                       static_cast<int>(secondOfDay % 60)});
}

}  // namespace

PackedDateTime FileTimeToPacked(int64_t fileTime, PackedDateTime defaultTime) {
  // Writers leave both values in entries they never stamped.
  if (fileTime == 0 || fileTime == -1) return defaultTime;
  // Before 1601, far outside what the packed form holds.
  if (fileTime < 0) return 0;
  int64_t seconds = SecondsSince1601(fileTime);
  CivilDate date = CivilFromDays(seconds / kSecondsPerDay - kDaysFrom1601To1970);
  if (date.year < kFirstPackedYear || date.year > kLastPackedYear) return 0;
  return Pack(date, seconds % kSecondsPerDay);
}

void CloseChecked(OutputStream& file) {
  file.Close();
  CheckStreamStatus(file.Status(), std::nullopt);
}

void CloseWithFileDate(Platform& platform, OutputStream& file, const std::string& path,
                       PackedDateTime time) {
  const bool known = IsKnownTime(time);
  const bool stamped = file.Close(known ? std::optional(time) : std::nullopt);
  CheckStreamStatus(file.Status(), std::nullopt);
  if (known && !stamped) platform.SetFileTime(path, time);
}

void SetFileDate(Platform& platform, const std::string& path, PackedDateTime time) {
  if (IsKnownTime(time)) platform.SetFileTime(path, time);
}

void SetDirDate(Platform& platform, const std::string& path, PackedDateTime time) {
  if (IsKnownTime(time)) platform.SetDirTime(path, time);
}

}  // namespace skavn
