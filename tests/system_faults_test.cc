// What the run does when the system fails it: a source that cannot be opened or read, reads
// that come back short, output files that cannot be created, written or closed, a full disk.
// Each fault meets one call of one file in the in-memory platform; the table writes down the
// line the run ends with, its exit status and every file left in the target.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"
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

std::vector<uint8_t> NativeObject() {
  std::vector<uint8_t> bytes = PatternBytes(kNativeSize, 3);
  // The length of what follows, which makes the stream an embedded object with a companion.
  bytes[0] = (kNativeSize - 4) & 0xFF;
  bytes[1] = (kNativeSize - 4) >> 8;
  bytes[2] = bytes[3] = 0;
  return bytes;
}

// What each file of a complete run holds.
std::map<std::string, std::vector<uint8_t>> CompleteFiles() {
  std::vector<uint8_t> native = NativeObject();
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

struct Kept {
  std::string file;
  // Its first bytes that reached it.
  size_t bytes;
};

struct FaultCase {
  const char* what;
  Call call;
  const char* path;
  int nth;
  Effect effect;
  Part part;
  bool repeats;
  // The last line; "{at}" stands for the position of the part in eight hexadecimal digits.
  std::string message;
  int exitStatus;
  // Every file in the target; none at all when the target is not made.
  std::vector<Kept> kept;
  bool targetMade = true;
};

std::string WithPosition(std::string message, int64_t position) {
  size_t at = message.find("{at}");
  if (at != std::string::npos) message.replace(at, 4, Hex(position));
  return message;
}

TEST(SystemFaults, EachFailureEndsTheRunWithItsLineAndLeavesWhatHadReachedTheDisk) {
  const std::vector<Kept> all = {{"Big", kBigSize},
                                 {"Small", kSmallSize},
                                 {"_1_Ole10Native", 300},
                                 {"_1_Ole10Native.004", 296}};
  const std::string blockOfTable = "Block read error:{at},l=4096";
  const FaultCase cases[] = {
      // The source.
      {"source cannot be opened",
       Call::kOpen,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "in.cfb: Error opening stream.",
       99,
       {},
       false},
      {"header read fails",
       Call::kRead,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kHeader,
       false,
       "Block read error:00000000,l=512",
       99,
       {}},
      {"table block read fails",
       Call::kRead,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kFat,
       false,
       blockOfTable,
       99,
       {}},
      {"small block table read fails",
       Call::kRead,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kMiniFat,
       false,
       blockOfTable,
       99,
       {}},
      {"directory read fails",
       Call::kRead,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kDirectory,
       false,
       blockOfTable,
       99,
       {}},
      {"small block stream load fails once, read again", Call::kRead, "in.cfb", 1, Effect::kFail,
       Part::kSmallBlockStream, false, "", 0, all},
      {"small block stream cannot be read",
       Call::kRead,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kSmallBlockStream,
       true,
       "Block read error:{at},l=" + std::to_string(kSmallBlockStreamSize),
       99,
       {}},
      {"big stream's run fails once, read again block by block", Call::kRead, "in.cfb", 1,
       Effect::kFail, Part::kBigSecondBlock, false, "", 0, all},
      {"big stream's second block cannot be read",
       Call::kRead,
       "in.cfb",
       1,
       Effect::kFail,
       Part::kBigSecondBlock,
       true,
       "Block read error:{at},l=4096",
       99,
       {{"Big", 0}}},
      {"every read comes back short", Call::kRead, "in.cfb", 1, Effect::kCutShort, Part::kAny, true,
       "", 0, all},
      // A big stream's file.
      {"big stream's file cannot be created",
       Call::kOpen,
       "out/Big",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "out/Big: Error opening stream.",
       99,
       {}},
      {"big stream's write fails",
       Call::kWrite,
       "out/Big",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "Error accessing file.",
       99,
       {{"Big", 0}}},
      {"big stream's write stops short",
       Call::kWrite,
       "out/Big",
       1,
       Effect::kCutShort,
       Part::kAny,
       false,
       "Error accessing file.",
       99,
       {{"Big", kBigSize / 2}}},
      {"big stream's write fills the disk",
       Call::kWrite,
       "out/Big",
       1,
       Effect::kDiskFull,
       Part::kAny,
       false,
       "Error writing to stream.",
       99,
       {{"Big", kBigSize / 2}}},
      {"big stream's close fails",
       Call::kClose,
       "out/Big",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "Error accessing file.",
       99,
       {{"Big", kBigSize}}},
      {"big stream's close finds the disk full",
       Call::kClose,
       "out/Big",
       1,
       Effect::kDiskFull,
       Part::kAny,
       false,
       "Error writing to stream.",
       99,
       {{"Big", kBigSize}}},
      // A small stream's file.
      {"small stream's write fails",
       Call::kWrite,
       "out/Small",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "Error accessing file.",
       99,
       {{"Big", kBigSize}, {"Small", 0}}},
      {"small stream's write fills the disk",
       Call::kWrite,
       "out/Small",
       1,
       Effect::kDiskFull,
       Part::kAny,
       false,
       "Error writing to stream.",
       99,
       {{"Big", kBigSize}, {"Small", kSmallSize / 2}}},
      {"small stream's close finds the disk full",
       Call::kClose,
       "out/Small",
       1,
       Effect::kDiskFull,
       Part::kAny,
       false,
       "Error writing to stream.",
       99,
       {{"Big", kBigSize}, {"Small", kSmallSize}}},
      // An embedded object's file and its companion; the main file is closed first.
      {"companion cannot be created",
       Call::kOpen,
       "out/_1_Ole10Native.004",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "out/_1_Ole10Native.004: Error opening stream.",
       99,
       {{"Big", kBigSize}, {"Small", kSmallSize}, {"_1_Ole10Native", 0}}},
      {"object's close fails before the companion's",
       Call::kClose,
       "out/_1_Ole10Native",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "Error accessing file.",
       99,
       {{"Big", kBigSize},
        {"Small", kSmallSize},
        {"_1_Ole10Native", 300},
        {"_1_Ole10Native.004", 0}}},
      {"companion's write fails",
       Call::kWrite,
       "out/_1_Ole10Native.004",
       1,
       Effect::kFail,
       Part::kAny,
       false,
       "Error accessing file.",
       99,
       {{"Big", kBigSize},
        {"Small", kSmallSize},
        {"_1_Ole10Native", 300},
        {"_1_Ole10Native.004", 0}}},
      {"companion's write fills the disk",
       Call::kWrite,
       "out/_1_Ole10Native.004",
       1,
       Effect::kDiskFull,
       Part::kAny,
       false,
       "Error writing to stream.",
       99,
       {{"Big", kBigSize},
        {"Small", kSmallSize},
        {"_1_Ole10Native", 300},
        {"_1_Ole10Native.004", 148}}},
      {"companion's close fails", Call::kClose, "out/_1_Ole10Native.004", 1, Effect::kFail,
       Part::kAny, false, "Error accessing file.", 99, all},
      {"companion's close finds the disk full", Call::kClose, "out/_1_Ole10Native.004", 1,
       Effect::kDiskFull, Part::kAny, false, "Error writing to stream.", 99, all},
  };
  const std::map<std::string, std::vector<uint8_t>> complete = CompleteFiles();
  const CompoundFile file = FaultFixture();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    platform.Inject({c.call, c.path, c.nth, c.effect, OffsetOf(file, c.part), c.repeats});
    int status = skavn::Run({"in.cfb", "out"}, platform);
    EXPECT_EQ(status, c.exitStatus);
    std::string last = LastLine(platform.StandardOutput());
    if (c.exitStatus == 0) {
      EXPECT_TRUE(last.starts_with("_1_Ole10Native ")) << last;
    } else {
      EXPECT_EQ(last, WithPosition(c.message, OffsetOf(file, c.part)));
    }
    EXPECT_EQ(platform.Find("out") != nullptr, c.targetMade);
    std::map<std::string, std::vector<uint8_t>> expected;
    for (const Kept& kept : c.kept) {
      const std::vector<uint8_t>& whole = complete.at(kept.file);
      expected["out/" + kept.file] = {whole.begin(), whole.begin() + kept.bytes};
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

}  // namespace
}  // namespace skavn::testing
