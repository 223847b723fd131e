// What the run does when the system fails it: a source that cannot be opened or read, reads
// that come back short, output files that cannot be created, written or closed, a full disk.
// Each fault meets one call of one file in the in-memory platform; the table writes down the
// line the run ends with, its exit status and every file left in the target.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/entry_tree.h"
#include "tests/support/fixture_kit.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

using Call = MemoryPlatform::FileCall;
using Effect = MemoryPlatform::FaultEffect;

// 4096-byte blocks, so that every buffered read of the source takes in exactly one block and
// a fault on the reads that take in a block meets the phase that reads it.
constexpr uint16_t kShift = 12;
constexpr size_t kBigSize = 10000;  // three blocks, copied as one run
constexpr size_t kSmallSize = 200;
constexpr size_t kNativeSize = 300;
// The small block stream: 200 and 300 bytes in whole 64-byte blocks.
constexpr int kSmallBlockStreamSize = (4 + 5) * 64;

// What each file of a complete run holds.
std::map<std::string, std::vector<uint8_t>> CompleteFiles() {
  // The length of what follows makes the stream an embedded object with a companion.
  std::vector<uint8_t> native = Native(PatternBytes(kNativeSize - 4, 3));
  return {{"Big", PatternBytes(kBigSize, 1)},
          {"Small", PatternBytes(kSmallSize, 2)},
          {"_1_Ole10Native", native},
          {"_1_Ole10Native.004", {native.begin() + 4, native.end()}}};
}

CompoundFile FaultFixture() {
  BuildOptions options;
  options.sectorShift = kShift;
  std::map<std::string, std::vector<uint8_t>> files = CompleteFiles();
  return RootAndChildren({StreamEntry(u"Big", files["Big"]), StreamEntry(u"Small", files["Small"]),
                          StreamEntry(u"\u0001Ole10Native", files["_1_Ole10Native"])},
                         options);
}

// The part of the source that a read fault is aimed at.
enum class Part { kAny, kHeader, kFat, kMiniFat, kDirectory, kSmallBlockStream, kBigSecondBlock };

int64_t OffsetOf(const CompoundFile& file, Part part) {
  const Layout& layout = file.layout();
  switch (part) {
    case Part::kAny:
      return -1;
    case Part::kHeader:
      return 0;
    case Part::kFat:
      return file.SectorOffset(layout.fatSectors[0]);
    case Part::kMiniFat:
      return file.SectorOffset(layout.miniFatSectors[0]);
    case Part::kDirectory:
      return file.SectorOffset(layout.directorySectors[0]);
    case Part::kSmallBlockStream:
      return file.SectorOffset(layout.entries[0].chain[0]);
    case Part::kBigSecondBlock:
      return file.SectorOffset(layout.entries[1].chain[1]);
  }
  return -1;
}

std::string Hex(int64_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// Where a fault is aimed: the call, the file as the run names it, and what the call then does.
// A read fault may be aimed at the reads that take in one part of the source, and may meet
// every later one of them too.
struct Aim {
  Call call;
  const char* path;
  Effect effect;
  Part part = Part::kAny;
  bool repeats = false;
};

// What reached each file, in the order of the walk: Big, Small, _1_Ole10Native and its
// companion _1_Ole10Native.004; kNotMade for a file that is not there.
constexpr int64_t kNotMade = -1;
using Kept = std::array<int64_t, 4>;
constexpr const char* kKeptFiles[] = {"Big", "Small", "_1_Ole10Native", "_1_Ole10Native.004"};

struct Outcome {
  // The last line; "{at}" stands for the position of the part in eight hexadecimal digits.
  std::string message;
  int exitStatus;
  Kept kept;
  bool targetMade = true;
};

struct FaultCase {
  const char* what;
  Aim aim;
  Outcome outcome;
};

std::string WithPosition(std::string message, int64_t position) {
  size_t at = message.find("{at}");
  if (at != std::string::npos) message.replace(at, 4, Hex(position));
  return message;
}

TEST(SystemFaults, EachFailureEndsTheRunWithItsLineAndLeavesWhatHadReachedTheDisk) {
  constexpr int64_t kNo = kNotMade;
  constexpr int64_t kBig = kBigSize;
  constexpr int64_t kSmall = kSmallSize;
  constexpr Kept kAll = {kBig, kSmall, 300, 296};
  constexpr Kept kNothing = {kNo, kNo, kNo, kNo};
  const std::string tableBlock = "Block read error:{at},l=4096";
  const std::string smallBlocks =
      "Block read error:{at},l=" + std::to_string(kSmallBlockStreamSize);
  const FaultCase cases[] = {
      // The source.
      {"source cannot be opened",
       {Call::kOpen, "in.cfb", Effect::kFail},
       {"in.cfb: Error opening stream.", 99, kNothing, false}},
      {"header read fails",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kHeader},
       {"Block read error:00000000,l=512", 99, kNothing}},
      {"table block read fails",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kFat},
       {tableBlock, 99, kNothing}},
      {"small block table read fails",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kMiniFat},
       {tableBlock, 99, kNothing}},
      {"directory read fails",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kDirectory},
       {tableBlock, 99, kNothing}},
      {"small block stream's load fails once, read again",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kSmallBlockStream},
       {"", 0, kAll}},
      {"small block stream cannot be read",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kSmallBlockStream, true},
       {smallBlocks, 99, kNothing}},
      {"big stream's run fails once, read again block by block",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kBigSecondBlock},
       {"", 0, kAll}},
      {"big stream's second block cannot be read",
       {Call::kRead, "in.cfb", Effect::kFail, Part::kBigSecondBlock, true},
       {"Block read error:{at},l=4096", 99, {0, kNo, kNo, kNo}}},
      {"every read comes back short",
       {Call::kRead, "in.cfb", Effect::kCutShort, Part::kAny, true},
       {"", 0, kAll}},
      // A big stream's file.
      {"big stream's file cannot be created",
       {Call::kOpen, "out/Big", Effect::kFail},
       {"out/Big: Error opening stream.", 99, kNothing}},
      {"big stream's write fails",
       {Call::kWrite, "out/Big", Effect::kFail},
       {"Error accessing file.", 99, {0, kNo, kNo, kNo}}},
      {"big stream's write stops short",
       {Call::kWrite, "out/Big", Effect::kCutShort},
       {"Error accessing file.", 99, {kBig / 2, kNo, kNo, kNo}}},
      {"big stream's write fills the disk",
       {Call::kWrite, "out/Big", Effect::kDiskFull},
       {"Error writing to stream.", 99, {kBig / 2, kNo, kNo, kNo}}},
      {"big stream's close fails",
       {Call::kClose, "out/Big", Effect::kFail},
       {"Error accessing file.", 99, {kBig, kNo, kNo, kNo}}},
      {"big stream's close finds the disk full",
       {Call::kClose, "out/Big", Effect::kDiskFull},
       {"Error writing to stream.", 99, {kBig, kNo, kNo, kNo}}},
      // A small stream's file.
      {"small stream's write fails",
       {Call::kWrite, "out/Small", Effect::kFail},
       {"Error accessing file.", 99, {kBig, 0, kNo, kNo}}},
      {"small stream's write fills the disk",
       {Call::kWrite, "out/Small", Effect::kDiskFull},
       {"Error writing to stream.", 99, {kBig, kSmall / 2, kNo, kNo}}},
      {"small stream's close finds the disk full",
       {Call::kClose, "out/Small", Effect::kDiskFull},
       {"Error writing to stream.", 99, {kBig, kSmall, kNo, kNo}}},
      // An embedded object's file and its companion; the object's file is closed first.
      {"companion cannot be created",
       {Call::kOpen, "out/_1_Ole10Native.004", Effect::kFail},
       {"out/_1_Ole10Native.004: Error opening stream.", 99, {kBig, kSmall, 0, kNo}}},
      {"object's close fails before the companion's",
       {Call::kClose, "out/_1_Ole10Native", Effect::kFail},
       {"Error accessing file.", 99, {kBig, kSmall, 300, 0}}},
      {"companion's write fails",
       {Call::kWrite, "out/_1_Ole10Native.004", Effect::kFail},
       {"Error accessing file.", 99, {kBig, kSmall, 300, 0}}},
      {"companion's write fills the disk",
       {Call::kWrite, "out/_1_Ole10Native.004", Effect::kDiskFull},
       {"Error writing to stream.", 99, {kBig, kSmall, 300, 148}}},
      {"companion's close fails",
       {Call::kClose, "out/_1_Ole10Native.004", Effect::kFail},
       {"Error accessing file.", 99, kAll}},
      {"companion's close finds the disk full",
       {Call::kClose, "out/_1_Ole10Native.004", Effect::kDiskFull},
       {"Error writing to stream.", 99, kAll}},
  };
  const std::map<std::string, std::vector<uint8_t>> complete = CompleteFiles();
  const CompoundFile file = FaultFixture();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    const int64_t position = OffsetOf(file, c.aim.part);
    platform.Inject({c.aim.call, c.aim.path, 1, c.aim.effect, position, c.aim.repeats});
    EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), c.outcome.exitStatus);
    std::string last = LastLine(platform.StandardOutput());
    if (c.outcome.exitStatus == 0) {
      EXPECT_TRUE(last.starts_with("_1_Ole10Native ")) << last;
    } else {
      EXPECT_EQ(last, WithPosition(c.outcome.message, position));
    }
    EXPECT_EQ(platform.Find("out") != nullptr, c.outcome.targetMade);
    std::map<std::string, std::vector<uint8_t>> expected;
    for (size_t i = 0; i < c.outcome.kept.size(); ++i) {
      if (c.outcome.kept[i] == kNotMade) continue;
      const std::vector<uint8_t>& whole = complete.at(kKeptFiles[i]);
      expected[std::string("out/") + kKeptFiles[i]] = {whole.begin(),
                                                       whole.begin() + c.outcome.kept[i]};
    }
    std::map<std::string, std::vector<uint8_t>> found;
    for (const auto& [path, node] : platform.Nodes()) {
      if (path.starts_with("out/")) found[path] = node.contents;
    }
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(found.contains(path));
      EXPECT_TRUE(found[path] == bytes) << found[path].size() << " bytes";
    }
  }
}

// An embedded object's file takes its entry's time only once its companion is closed too: a
// companion whose close fails leaves it with the time it was written at.
TEST(SystemFaults, AnObjectTakesItsTimeOnlyOnceItsCompanionIsClosed) {
  constexpr uint64_t kTime = 127490111990000000;  // 2004-12-31 23:59:59 UTC, packs to 319FBF7D
  const struct {
    const char* what;
    std::optional<Effect> closeFault;  // met by the companion's close
    int exitStatus;
    PackedDateTime objectTime;
  } cases[] = {
      {"both closed", std::nullopt, 0, 0x319FBF7Du},
      {"companion's close fails", Effect::kFail, 99, 0},
      {"companion's close finds the disk full", Effect::kDiskFull, 99, 0},
  };
  CompoundFile file = FaultFixture();
  file.SetEntryModificationTime(3, kTime);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    if (c.closeFault) platform.Inject({Call::kClose, "out/_1_Ole10Native.004", 1, *c.closeFault});
    EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), c.exitStatus);
    const MemoryPlatform::Node* object = platform.Find("out/_1_Ole10Native");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->time, c.objectTime);
  }
}

}  // namespace
}  // namespace skavn::testing
