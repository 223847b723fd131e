#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tests/support/entry_tree.h"
#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"
#include "writer/packed_names.h"

// What only another machine would show: the container's numbers read in the wrong byte order
// or width (big-endian s390x, 32-bit armhf and i386), names whose bytes reach 0x80 and more
// (char is unsigned on arm64 and armhf) and positions beyond 2 GiB in a 32-bit program.
namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSectorSize = 512;
constexpr std::ptrdiff_t kMiniSectorSize = 64;
constexpr size_t kEntriesPerSector = kSectorSize / 4;

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

// The seconds since 1970 as a FILETIME, with 0x3456 ticks (1.3 ms) on top, so that each of
// its eight bytes differs from the others.
constexpr uint64_t FileTimeAt(int64_t unixSeconds) {
  return static_cast<uint64_t>(unixSeconds + 11644473600) * 10'000'000 + 0x3456;
}

// Appends `content` in consecutive sectors and returns the first one.
int32_t AppendSectors(CompoundFile& file, const std::vector<uint8_t>& content) {
  int32_t first = file.SectorCount();
  for (size_t at = 0; at < content.size(); at += kSectorSize) {
    size_t length = std::min<size_t>(kSectorSize, content.size() - at);
    file.AppendSector(std::span<const uint8_t>(content).subspan(at, length));
  }
  return first;
}

// Block `index` of a table held whole in `table`.
std::span<const int32_t> TableBlock(const std::vector<int32_t>& table, size_t index,
                                    size_t entriesPerBlock) {
  return std::span(table).subspan(index * entriesPerBlock, entriesPerBlock);
}

// Puts `content` into the small block stream from small block `block` on.
void PlaceSmallBlocks(std::vector<uint8_t>& stream, int32_t block,
                      const std::vector<uint8_t>& content) {
  std::copy(content.begin(), content.end(), stream.begin() + block * kMiniSectorSize);
}

// `count` links from `first` on, each to the next block, the last ending the chain.
void Chain(std::vector<int32_t>& table, int32_t first, int32_t count) {
  for (int32_t block = first; block < first + count; ++block) {
    table[static_cast<size_t>(block)] = block + 1 < first + count ? block + 1 : kEndOfChain;
  }
}

// Every number that the reader takes from this container reads as another number when its
// bytes are taken in the other order, and the block numbers (above 0xFF) and the largest
// size (above 0xFFFF) also when too few of them are taken: the shifts (9 and 6), 110 BAT
// blocks (the last one named in an XBAT block), block numbers from 0x102 to 0x225 and small
// block numbers from 0x104 on, sizes of 0x123 to 0x10203 bytes, the name lengths and the
// names' units (packed ones among them), the links, the times (eight different bytes each)
// and the length that an embedded object stores. Sector 0 and the first 0x104 small blocks
// hold nothing, so that no block number is 0; the only zeros are the root's time (none) and
// the storage's size.
//
//   sectors 0x000..0x101  unused
//           0x102..0x183  "Big", 0x10203 bytes
//           0x184..0x18D  the packed name "Pic", a bitmap of 0x1304 bytes
//           0x18E..0x1B1  the small block stream, 0x11E small blocks (0x4780 bytes)
//           0x1B2..0x21F  the BAT, 0x6E blocks
//           0x220         the XBAT, naming the BAT's last block
//           0x221..0x223  the SBAT
//           0x224..0x225  the directory
//   small blocks 0x104..0x108  "Small", 0x123 bytes
//                0x10A..0x117  "\x01Ole10Native" in "Dépôt", 0x345 bytes
//                0x118..0x11D  the stream in "Dépôt" named by bytes 0x80, 0xA0, 0xC4, 0xE9, 0xFF
struct NumberedContainer {
  std::vector<uint8_t> big = PatternBytes(0x10203, 21);
  std::vector<uint8_t> picture = PatternBytes(0x1304, 22);
  std::vector<uint8_t> small = PatternBytes(0x123, 23);
  // The embedded object holds a program behind the length prefix that counts it.
  std::vector<uint8_t> program = PatternBytes(0x345 - 4, 24);
  std::vector<uint8_t> native;
  std::vector<uint8_t> highNamed = PatternBytes(0x156, 25);
  CompoundFile file = RawCompoundFile({.sectorShift = 9, .miniSectorShift = 6});

  NumberedContainer() {
    picture[0] = 'B';
    picture[1] = 'M';
    PutU32(picture, 2, 0x1304);
    program[0] = 'M';
    program[1] = 'Z';
    native = Native(program);

    for (uint32_t k = 0; k < 0x102; ++k) file.AppendSector(PatternBytes(kSectorSize, 100 + k));
    EXPECT_EQ(AppendSectors(file, big), 0x102);
    EXPECT_EQ(AppendSectors(file, picture), 0x184);
    std::vector<uint8_t> smallBlocks = PatternBytes(size_t{0x11E} * kMiniSectorSize, 26);
    PlaceSmallBlocks(smallBlocks, 0x104, small);
    PlaceSmallBlocks(smallBlocks, 0x10A, native);
    PlaceSmallBlocks(smallBlocks, 0x118, highNamed);
    EXPECT_EQ(AppendSectors(file, smallBlocks), 0x18E);

    std::vector<int32_t> bat(0x6E * kEntriesPerSector, kFreeSector);
    Chain(bat, 0x102, 0x82);
    Chain(bat, 0x184, 0x0A);
    Chain(bat, 0x18E, 0x24);
    for (int32_t k = 0x1B2; k <= 0x21F; ++k) bat[static_cast<size_t>(k)] = kFatSectorMark;
    bat[0x220] = kDifatSectorMark;
    Chain(bat, 0x221, 3);
    Chain(bat, 0x224, 2);
    for (int k = 0; k < 0x6E; ++k) {
      int32_t sector = file.AppendTableSector(TableBlock(bat, k, kEntriesPerSector));
      EXPECT_EQ(sector, 0x1B2 + k);
      if (k < kHeaderFatSlots) file.SetHeaderFatSlot(k, sector);
    }
    std::vector<int32_t> xbat(kEntriesPerSector, kFreeSector);
    xbat[0] = 0x21F;
    xbat[kEntriesPerSector - 1] = kEndOfChain;
    EXPECT_EQ(file.AppendTableSector(xbat), 0x220);

    std::vector<int32_t> sbat(3 * kEntriesPerSector, kFreeSector);
    Chain(sbat, 0x104, 5);
    Chain(sbat, 0x10A, 0x0E);
    Chain(sbat, 0x118, 6);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(file.AppendTableSector(TableBlock(sbat, k, kEntriesPerSector)), 0x221 + k);
    }

    // In order: Big, Pic, Small, Dépôt and within it the high-named stream, then the object.
    std::vector<EntryDesc> entries{
        Entry(RootEntry(), 0x18E, 0x4780, 0),
        Entry(StreamEntry(u"Big", {}), 0x102, 0x10203, FileTimeAt(1234567890)),
        Entry(StreamEntry(PackedStreamName("Pic"), {}), 0x184, 0x1304, FileTimeAt(1300000000)),
        Entry(StreamEntry(u"Small", {}), 0x104, 0x123, FileTimeAt(1400000000)),
        Entry(StorageEntry(u"D\u00E9p\u00F4t"), kEndOfChain, 0, FileTimeAt(1500000000)),
        Entry(StreamEntry(u"\u0080\u00A0\u00C4\u00E9\u00FF", {}), 0x118, 0x156,
              FileTimeAt(1600000000)),
        Entry(StreamEntry(u"\u0001Ole10Native", {}), 0x10A, 0x345, FileTimeAt(1700000000)),
    };
    entries[0].name = u"Root Entry";
    entries[0].child = 2;
    entries[2].left = 1;
    entries[2].right = 3;
    entries[3].right = 4;
    entries[4].child = 6;
    entries[6].left = 5;
    EXPECT_EQ(file.AppendDirectorySector(std::span(entries).first(4)), 0x224);
    EXPECT_EQ(file.AppendDirectorySector(std::span(entries).subspan(4)), 0x225);

    file.SetHeader(HeaderU32::kFatSectorCount, 0x6E);
    file.SetHeader(HeaderU32::kFirstDifatSector, 0x220);
    file.SetHeader(HeaderU32::kDifatSectorCount, 1);
    file.SetHeader(HeaderU32::kFirstMiniFatSector, 0x221);
    file.SetHeader(HeaderU32::kMiniFatSectorCount, 3);
    file.SetHeader(HeaderU32::kFirstDirSector, 0x224);
  }

  static EntryDesc Entry(EntryDesc entry, int32_t start, int32_t size, uint64_t time) {
    entry.startOverride = start;
    entry.sizeOverride = size;
    entry.modificationTime = time;
    return entry;
  }
};

TEST(AnyMachine, EveryNumberOfTheContainerIsReadLittleEndian) {
  NumberedContainer container;
  std::string dir = MakeScratchDirectory();
  container.file.WriteTo(dir + "/in.cfb");
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);

  const std::string storage = "D\xE9p\xF4t";
  const std::string highName = "\x80\xA0\xC4\xE9\xFF";
  const std::string inStorage = storage + TestedBuild().separator;
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 18304),
                   ExpectedFileLine("Big", 66051), ExpectedFileLine("Pic.bmp", 4868),
                   ExpectedFileLine("Small", 291), ExpectedLine(storage, kDirectoryLabel, 0),
                   ExpectedFileLine(inStorage + highName, 342),
                   ExpectedFileLine(inStorage + "_1_Ole10Native", 837)}));

  std::map<std::string, std::vector<uint8_t>> expected{
      {"Big", container.big},
      {"Pic.bmp", container.picture},
      {"Small", container.small},
      {HostName(storage) + "/", {}},
      {HostName(storage + "/" + highName), container.highNamed},
      {HostName(storage) + "/_1_Ole10Native", container.native},
      {HostName(storage) + "/_1_Ole10Native.prg", container.program},
  };
  EXPECT_EQ(ReadTree(dir + "/out"), expected);

  // The times in two-second steps, all of them even here.
  static const struct {
    std::string file;
    int64_t seconds;
  } kTimes[] = {
      {"Big", 1234567890},                        // 2009-02-13 23:31:30 UTC
      {"Pic.bmp", 1300000000},                    // 2011-03-13 07:06:40 UTC
      {"Small", 1400000000},                      // 2014-05-13 16:53:20 UTC
      {storage + "/" + highName, 1600000000},     // 2020-09-13 12:26:40 UTC
      {storage + "/_1_Ole10Native", 1700000000},  // 2023-11-14 22:13:20 UTC
  };
  for (const auto& t : kTimes) {
    SCOPED_TRACE(t.file);
    EXPECT_EQ(ModificationSeconds(dir + "/out/" + HostName(t.file)), t.seconds);
  }
  if (TestedBuild().directoryTimes) {
    // 2017-07-14 02:40:00 UTC
    EXPECT_EQ(ModificationSeconds(dir + "/out/" + HostName(storage)), 1500000000);
  }
}

// A stream stored beyond 2 GiB of a sparse source: a 32-bit program reaches it only with
// 64-bit file positions and sizes, the OS/2 build only through the system's 64-bit file
// calls. 64 KiB sectors keep the BAT at three blocks.
TEST(AnyMachine, AStreamBeyondTwoGibibytesIsExtracted) {
  constexpr int64_t kBigSector = 1 << 16;
  constexpr size_t kPerBlock = kBigSector / 4;
  // Sector 0x8001 starts at (0x8001 + 1) * 64 KiB, 128 KiB past 2 GiB.
  constexpr int32_t kFarSector = 0x8001;
  constexpr int64_t kFarOffset = (kFarSector + 1) * kBigSector;
  constexpr int32_t kStreamSize = 100000;
  constexpr int64_t kFileSize = kFarOffset + 2 * kBigSector;

  CompoundFile file = RawCompoundFile({.sectorShift = 16});
  std::vector<int32_t> bat(3 * kPerBlock, kFreeSector);
  bat[0] = kFatSectorMark;
  bat[2] = kFatSectorMark;
  bat[3] = kFatSectorMark;
  bat[1] = kEndOfChain;  // the directory
  bat[kFarSector] = kFarSector + 1;
  bat[kFarSector + 1] = kEndOfChain;
  EXPECT_EQ(file.AppendTableSector(TableBlock(bat, 0, kPerBlock)), 0);
  EntryDesc root = RootEntry();
  root.name = u"Root Entry";
  root.child = 1;
  EntryDesc far = StreamEntry(u"Far", {});
  far.startOverride = kFarSector;
  far.sizeOverride = kStreamSize;
  EXPECT_EQ(file.AppendDirectorySector(std::vector<EntryDesc>{root, far}), 1);
  for (int k = 1; k < 3; ++k)
    EXPECT_EQ(file.AppendTableSector(TableBlock(bat, k, kPerBlock)), 1 + k);
  file.SetHeader(HeaderU32::kFatSectorCount, 3);
  for (int slot = 0; slot < 3; ++slot) file.SetHeaderFatSlot(slot, slot == 0 ? 0 : slot + 1);
  file.SetHeader(HeaderU32::kFirstDirSector, 1);

  std::string dir = MakeScratchDirectory();
  file.WriteTo(dir + "/in.cfb");
  // The stream's two sectors go far behind the rest; what lies between stays a hole.
  std::vector<uint8_t> content = PatternBytes(kStreamSize, 31);
  {
    std::ofstream out(dir + "/in.cfb", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kFarOffset);
    out.write(reinterpret_cast<const char*>(content.data()), kStreamSize);
    std::vector<char> rest(static_cast<size_t>(kFileSize - kFarOffset - kStreamSize), '\0');
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(fs::file_size(dir + "/in.cfb"), static_cast<uintmax_t>(kFileSize));

  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  fs::remove(dir + "/in.cfb");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 0),
                   ExpectedFileLine("Far", kStreamSize)}));
  EXPECT_EQ(ReadFileBytes(dir + "/out/Far"), content);
}

// A source whose data lies in its first 4 KiB, the rest of it a hole up to its size. The
// OS/2 build reads it through the system's 64-bit file calls where DOSCALLS has them, as
// every other build reads it. Where it has not (OS/2 before Warp Server for e-business, which
// the stand-in plays when SKAVN_OS2_STANDIN_NO_LARGE_FILES is 1), the 32-bit file pointer
// reaches neither the end of a source of 2 GiB or more nor any byte from 2 GiB on: the run
// refuses it as a source it cannot open, before it makes the target directory.
TEST(AnyMachine, ASourceOfTwoGibibytesOrMoreIsReadWholeOrRefusedBeforeAnythingIsMade) {
  constexpr int64_t k2GiB = int64_t{1} << 31;
  constexpr int64_t k4GiB = int64_t{1} << 32;
  static const struct {
    const char* what;
    int64_t size;
    bool largeFileCalls;  // whether the OS/2 stand-in offers the 64-bit file calls
    bool refused;
  } kCases[] = {
      {"2 GiB less a sector", k2GiB - 512, true, false},
      {"2 GiB", k2GiB, true, false},
      // Cut to 32 bits, the size would be 512 bytes and the directory beyond the end.
      {"4 GiB and a sector", k4GiB + 512, true, false},
      {"2 GiB less a sector, 32-bit calls", k2GiB - 512, false, false},
      {"the largest size a LONG holds, 32-bit calls", k2GiB - 1, false, false},
      {"2 GiB, 32-bit calls", k2GiB, false, true},
      {"4 GiB and a sector, 32-bit calls", k4GiB + 512, false, true},
  };
  const CompoundFile file = RootAndChildren({StreamEntry(u"Data", PatternBytes(100))});
  ASSERT_LE(file.bytes().size(), 4096u);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Only the OS/2 stand-in can be without the 64-bit calls.
    if (!c.largeFileCalls && TestedBuild().system != "os2") continue;
    std::string dir = MakeScratchDirectory();
    file.WriteTo(dir + "/in.cfb");
    fs::resize_file(dir + "/in.cfb", static_cast<uintmax_t>(c.size));
    ProcessResult result = RunSkavn({"in.cfb", "out"}, dir, StandardOutput::kCaptured,
                                    {c.largeFileCalls ? "SKAVN_OS2_STANDIN_NO_LARGE_FILES=0"
                                                      : "SKAVN_OS2_STANDIN_NO_LARGE_FILES=1"});
    if (c.refused) {
      EXPECT_EQ(result.exitStatus, 99);
      EXPECT_EQ(result.standardOutput, Lines({"in.cfb: Error opening stream."}));
      EXPECT_FALSE(fs::exists(dir + "/out")) << "the target directory was made";
    } else {
      EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
      EXPECT_EQ(result.standardOutput,
                Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 128),
                       ExpectedFileLine("Data", 100)}));
      EXPECT_EQ(ReadFileBytes(dir + "/out/Data"), PatternBytes(100));
    }
    EXPECT_EQ(fs::file_size(dir + "/in.cfb"), static_cast<uintmax_t>(c.size));
    fs::remove(dir + "/in.cfb");
  }
}

}  // namespace
}  // namespace skavn::testing
