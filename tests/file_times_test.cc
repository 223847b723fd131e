/*
 * Checks the conversion of 64-bit file times to packed dates and of packed dates to Unix seconds,
 * then how a known time reaches a file or directory. The conversions are compared with tables
 * worked out elsewhere and with a calendar counted day by day. The date setters run against a
 * platform and an output file that record the times they are given, and the tests compare those
 * records afterwards. A packed value of 0 links the two halves: the conversion gives it for a date
 * that the packed form cannot hold, and the setters take it as no time.
 */
#include "extract/file_times.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/packed_date_time.h"
#include "platform/output_stream.h"
#include "platform/platform.h"

namespace skavn::testing {
namespace {

// No dated row of the table expects this value, so a result equal to it can only be the default
// handed back, not a converted time or the 0 for a date out of range.
constexpr PackedDateTime kDefault = 0x12345678;

// The packed form holds, from the top bit, year less 1980 (7 bits), month (4), day (5), hour (5),
// minute (6) and seconds halved (5). In 0x4ECF6DAF these are 39, 6, 15, 13, 45 and 15, which reads
// 2019-06-15 13:45:30; the odd second 31 is lost in the halving.
struct FileTimeCase {
  const char* label;
  // Ticks of 100 ns since 1601-01-01. Only 0 and -1 count as unstamped in these rows; -20 is a
  // time before 1980 like any other and gives 0, not the default.
  int64_t fileTime;
  PackedDateTime expected;
};

// Expected values from Python, whose int / int division rounds correctly:
// floor(ft / 10**7) seconds after 1601-01-01, then the packed fields.
constexpr FileTimeCase kFileTimeCases[] = {
    {"2019-06-15 13:45:31", 132050799310000000, 0x4ECF6DAF},
    {"2004-12-31 23:59:59", 127490111990000000, 0x319FBF7D},
    {"2005-01-01 00:00:00", 127490112000000000, 0x32210000},
    {"1980-01-01 00:00:00", 119600064000000000, 0x00210000},
    {"2107-12-31 23:59:59", 159992927990000000, 0xFF9FBF7D},
    {"2000-02-29 12:00:00", 125962992000000000, 0x285D6000},
    // The days around the leap day that ends a 400-year era, where the date conversion's
    // eras begin.
    {"2000-02-28 23:59:59", 125962559990000000, 0x285CBF7D},
    {"2000-02-29 23:59:59", 125963423990000000, 0x285DBF7D},
    {"2000-03-01 00:00:00", 125963424000000000, 0x28610000},
    {"2000-03-02 08:30:00", 125964594000000000, 0x286243C0},
    {"2000-03-05 12:00:00", 125967312000000000, 0x28656000},
    {"2000-03-06 00:00:00", 125967744000000000, 0x28660000},
    {"2001-02-28 12:00:00", 126278352000000000, 0x2A5C6000},
    {"2001-03-01 12:00:00", 126279216000000000, 0x2A616000},
    {"2100-02-28 23:59:58", 157520159980000000, 0xF05CBF7D},
    {"2100-03-01, no leap day", 157520160000000000, 0xF0610000},
    {"1979-12-31 23:59:59", 119600063990000000, 0},
    {"2108-01-01 00:00:00", 159992928000000000, 0},
    {"before 1601", -20, 0},
    {"largest tick count", INT64_MAX, 0},
    // Ticks just short of a second: from 9999991 on, the nearest double is the next second.
    {"13:45:31.9999990 stays", 132050799319999990, 0x4ECF6DAF},
    {"13:45:31.9999991 rounds up", 132050799319999991, 0x4ECF6DB0},
    {"13:45:31.9999999 rounds up", 132050799319999999, 0x4ECF6DB0},
    {"rounds up into 2024-03-01", 133537247999999999, 0x58610000},
    {"rounds twice in double arithmetic", 139429553719999991, 0x7D619930},
    {"stays in 2107", 159992927999999990, 0xFF9FBF7D},
    {"rounds up into 2108", 159992927999999991, 0},
    {"stays in 1979", 119600063999999990, 0},
    {"rounds up into 1980", 119600063999999991, 0x00210000},
    // Halfway between the two-second steps 13:45:30 and 13:45:32: the step below.
    {"13:45:31.0000000 halfway", 132050799310000000, 0x4ECF6DAF},
    {"13:45:31.5000000 past halfway", 132050799315000000, 0x4ECF6DAF},
    {"13:45:32.0000000 on the step", 132050799320000000, 0x4ECF6DB0},
    {"unstamped zero", 0, kDefault},
    {"unstamped minus one", -1, kDefault},
};

TEST(FileTimeToPackedTest, PacksFileTimes) {
  for (const FileTimeCase& c : kFileTimeCases) {
    SCOPED_TRACE(c.label);
    // Near 13,205,079,931 seconds, doubles lie 2^-19 apart, about 0.0000019, so a time rounds to
    // the next second when it is less than half of that away. A fraction of .9999991 is 0.0000009
    // short and rounds up; .9999990 is 0.0000010 short and stays.
    EXPECT_EQ(FileTimeToPacked(c.fileTime, kDefault), c.expected);
  }
}

// Every day that the packed form holds, counted one by one from 1980-01-01 with the leap-year
// rule, at noon: a calendar written apart from the conversion's eras.
TEST(FileTimeToPackedTest, EveryDayFrom1980To2107PacksItsOwnDate) {
  // The 64-bit first factor keeps the product from overflowing an int: a day has 864,000,000,000
  // ticks.
  constexpr int64_t kTicksPerDay = int64_t{86400} * 10'000'000;
  constexpr int64_t kNoon = int64_t{12} * 3600 * 10'000'000;
  int64_t ticks = 119600064000000000;  // 1980-01-01 00:00:00 (kFileTimeCases)
  for (int year = 1980; year <= 2107; ++year) {
    // Within this range the century rule matters twice: 2000 is a leap year, 2100 is not.
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int kMonthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= kMonthDays[month - 1]; ++day) {
        // Unsigned because the shift by 16 below fills the top bit for late years: 2107-12-31
        // gives 0xFF9F.
        auto date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
        // Noon packs as hour 12 with no minutes or seconds, 0x6000. The assertion ends the test at
        // the first wrong day, since one slip in the calendar could otherwise report thousands of
        // the days after it.
        ASSERT_EQ(FileTimeToPacked(ticks + kNoon, kDefault), date << 16 | (12u << 11))
            << year << "-" << month << "-" << day;
        ticks += kTicksPerDay;
      }
    }
  }
}

TEST(FileTimeToPackedTest, UnstampedTimesGiveTheDefaultAsIs) {
  // The last value is no real date, its month field being 15, so a default that was checked or
  // repacked on the way would show.
  for (PackedDateTime defaultTime :
       {PackedDateTime{0}, PackedDateTime{0x00210000}, PackedDateTime{0xFFFFFFFF}}) {
    SCOPED_TRACE(defaultTime);
    EXPECT_EQ(FileTimeToPacked(0, defaultTime), defaultTime);
    EXPECT_EQ(FileTimeToPacked(-1, defaultTime), defaultTime);
  }
}

struct UnixCase {
  const char* label;
  PackedDateTime packed;
  // Needs 64 bits: the last second pair of 2107 is 4354819198, beyond even an unsigned 32-bit
  // count.
  int64_t expected;
};

// Expected values from Python's calendar.timegm.
constexpr UnixCase kUnixCases[] = {
    {"2019-06-15 13:45:30", 0x4ECF6DAF, 1560606330},
    {"1980-01-01 00:00:00", 0x00210000, 315532800},
    {"2000-02-29 00:00:00", 0x285D0000, 951782400},
    {"2000-03-01 00:00:00", 0x28610000, 951868800},
    {"2000-03-05 00:00:00", 0x28650000, 952214400},
    {"2107-12-31 23:59:58", 0xFF9FBF7D, 4354819198},
};

TEST(PackedToUnixSecondsTest, CountsFromTheUnixEpoch) {
  for (const UnixCase& c : kUnixCases) {
    SCOPED_TRACE(c.label);
    // The fields are read as UTC and the halved seconds doubled again, so a stored 15 counts as
    // 30.
    EXPECT_EQ(PackedToUnixSeconds(c.packed), c.expected);
  }
}

using TimeCalls = std::vector<std::pair<std::string, PackedDateTime>>;

// Records the time calls; everything else is unused here.
class TimeRecordingPlatform : public Platform {
 public:
  // Kept apart from dirTimes and in call order, so a comparison with the whole list also catches a
  // call too many or one sent to the wrong kind of path.
  TimeCalls fileTimes;
  TimeCalls dirTimes;

  std::unique_ptr<RandomAccessFile> OpenSource(const std::string&) override { return nullptr; }
  std::unique_ptr<WritableFile> CreateOutput(const std::string&) override { return nullptr; }
  MakeDirResult MakeDirectory(const std::string&) override { return MakeDirResult::kFailed; }
  PathLookup IdentifyPath(const std::string&) override { return {}; }
  void SetFileTime(const std::string& path, PackedDateTime time) override {
    fileTimes.emplace_back(path, time);
  }
  void SetDirTime(const std::string& path, PackedDateTime time) override {
    dirTimes.emplace_back(path, time);
  }
  bool WriteStandardOutput(std::string_view) override { return true; }
  void WriteStandardError(std::string_view) override {}
  char Separator() const override { return '/'; }
  bool IsSeparator(char c) const override { return c == '/'; }
  std::string_view LineEnd() const override { return "\n"; }
};

TEST(SetDateTest, SetsKnownTimesOnly) {
  TimeRecordingPlatform platform;
  // Each known time is followed by a 0 for another path; the 0 must leave no entry at all, not an
  // entry with time 0.
  SetFileDate(platform, "out/a.dat", 0x4ECF6DAF);
  SetFileDate(platform, "out/b.dat", 0);
  SetDirDate(platform, "out/d", 0x00210000);
  SetDirDate(platform, "out/e", 0);
  EXPECT_EQ(platform.fileTimes, (TimeCalls{{"out/a.dat", 0x4ECF6DAF}}));
  EXPECT_EQ(platform.dirTimes, (TimeCalls{{"out/d", 0x00210000}}));
}

// A file that records the times it was given while open, where it can take them.
class StampedFile : public WritableFile {
 public:
  // The vector belongs to the caller and must outlive this object, which keeps a reference to it.
  StampedFile(std::vector<PackedDateTime>& times, bool takesTimes)
      : times_(times), takesTimes_(takesTimes) {}
  IoResult Write(const uint8_t*, size_t) override { return IoResult::kOk; }
  bool SetModificationTime(PackedDateTime time) override {
    // A refused time is not recorded, and the false returned tells the caller that the time still
    // has to be set by path.
    if (takesTimes_) times_.push_back(time);
    return takesTimes_;
  }
  IoResult Close() override { return IoResult::kOk; }
  std::optional<FileIdentity> Identity() override { return std::nullopt; }

 private:
  std::vector<PackedDateTime>& times_;
  bool takesTimes_;
};

TEST(SetDateTest, AClosedFileTakesAKnownTimeOnceOneWayOrTheOther) {
  constexpr PackedDateTime kTime = 0x4ECF6DAF;
  // Both lists are compared in each case, so a time set on the open file and again by path fails
  // as surely as one never set.
  static const struct {
    const char* what;
    PackedDateTime time;
    bool takesTimes;
    std::vector<PackedDateTime> onTheOpenFile;
    TimeCalls byPath;
  } kCases[] = {
      {"on the open file where it can", kTime, true, {kTime}, {}},
      {"else by path once closed", kTime, false, {}, {{"out/a.dat", kTime}}},
      {"no time: neither", 0, true, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TimeRecordingPlatform platform;
    // Declared before the stream, so it is destroyed after the stream and the file that refers to
    // it. The stream owns that file, which is why the times are read from here.
    std::vector<PackedDateTime> given;
    OutputBuffer buffer;
    OutputStream stream(std::make_unique<StampedFile>(given, c.takesTimes), buffer);
    const uint8_t byte = 1;
    stream.Write(&byte, 1);
    CloseWithFileDate(platform, stream, "out/a.dat", c.time);
    EXPECT_EQ(given, c.onTheOpenFile);
    EXPECT_EQ(platform.fileTimes, c.byPath);
  }
}

}  // namespace
}  // namespace skavn::testing
