#include "writer/compound_file_writer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixture_kit.h"
#include "writer/far_blocks.h"

namespace skavn::testing {
namespace {

// Reads the writer's output from the header on, independently of the writer's layout, so
// the tests check the bytes rather than the writer's own account of them.
class Decoder {
 public:
  // The order of steps matters. Offset needs sectorSize_, the FAT can be read after its sectors
  // are listed, and the mini FAT is itself a chain in the FAT. A shift of 9 gives 512-byte sectors
  // with 128 table entries each.
  explicit Decoder(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    sectorSize_ = int64_t{1} << U16(0x1E);
    miniSectorSize_ = int64_t{1} << U16(0x20);
    ReadFatSectors();
    for (int32_t sector : fatSectors_) {
      for (int64_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(I32(Offset(sector) + 4 * i));
    }
    // A file without a mini FAT has end-of-chain at 0x3C, so the chain is empty and miniFat_ stays
    // empty.
    for (int32_t sector : Chain(I32(0x3C), fat_)) {
      for (int64_t i = 0; i < sectorSize_ / 4; ++i) {
        miniFat_.push_back(I32(Offset(sector) + 4 * i));
      }
    }
  }

  // Numbers are little-endian: the bytes FE FF read as 0xFFFE. The index is not checked here or in
  // the wider readers built on this one, so the caller must keep the offset inside the bytes.
  uint16_t U16(int64_t offset) const { return bytes_[offset] | bytes_[offset + 1] << 8; }
  // The upper half is widened before the shift, because a uint16_t would be promoted to int and
  // 0x8000 or more would be shifted into the sign bit.
  uint32_t U32(int64_t offset) const { return U16(offset) | uint32_t{U16(offset + 2)} << 16; }
  // Values from 0x80000000 up turn negative, which lets Chain reject a stray mark in a table with
  // its test for sector < 0.
  int32_t I32(int64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint64_t U64(int64_t offset) const { return U32(offset) | uint64_t{U32(offset + 4)} << 32; }

  // The header takes the first sector-sized slot, hence the + 1: with 512-byte sectors, sector 0
  // starts at 512 and sector 2 at 1536. With 128-byte sectors, sector 0 starts at 128, still
  // within the header. Widening comes first so that large sector numbers do not overflow.
  int64_t Offset(int32_t sector) const { return (int64_t{sector} + 1) * sectorSize_; }
  const std::vector<int32_t>& fatSectors() const { return fatSectors_; }
  const std::vector<int32_t>& difatSectors() const { return difatSectors_; }
  const std::vector<int32_t>& fat() const { return fat_; }
  const std::vector<int32_t>& miniFat() const { return miniFat_; }

  // Fails the test unless the chain ends with end-of-chain within the table's length.
  static std::vector<int32_t> Chain(int32_t start, const std::vector<int32_t>& table) {
    std::vector<int32_t> chain;
    // End-of-chain is tested before the range, since the mark is no index into the table. The next
    // link is read after the range check has passed. A start of end-of-chain gives an empty chain.
    for (int32_t sector = start; sector != kEndOfChain; sector = table[sector]) {
      // The size test stops a chain that loops, as one longer than the table must visit some
      // sector twice. The failure is not fatal, so the caller gets the part collected so far.
      if (sector < 0 || sector >= static_cast<int32_t>(table.size()) ||
          chain.size() > table.size()) {
        ADD_FAILURE() << "chain leaves the table at " << sector;
        break;
      }
      chain.push_back(sector);
    }
    return chain;
  }

  // Directory records are numbered along the directory's chain, not by position in the file. With
  // four 128-byte records per sector, record 5 is the second record of the chain's second sector.
  // An index past the directory makes at() throw.
  int64_t RecordOffset(int32_t index) const {
    std::vector<int32_t> directory = Chain(I32(0x30), fat_);
    int64_t perSector = sectorSize_ / kDirRecordBytes;
    return Offset(directory.at(index / perSector)) + index % perSector * kDirRecordBytes;
  }

  // The stream of directory record `index`, from the mini stream below the cutoff.
  std::vector<uint8_t> ReadEntry(int32_t index) const {
    int64_t record = RecordOffset(index);
    uint32_t size = U32(record + 0x78);
    // The root's own stream is the mini stream, so it is read from whole sectors whatever its
    // size. Without the index test, a root smaller than the cutoff would make ReadEntry and
    // ReadStream call each other without end. A size equal to the cutoff goes through the FAT.
    return ReadStream(I32(record + 0x74), size, index != 0 && size < U32(0x38));
  }

  std::vector<uint8_t> ReadStream(int32_t start, uint32_t size, bool fromMiniStream) const {
    if (fromMiniStream) {
      // Mini sectors count from the start of the root's stream, with no header slot before them:
      // mini sector 3 of 64 bytes starts at byte 192.
      std::vector<uint8_t> miniStream = ReadEntry(0);
      return Gather(
          Chain(start, miniFat_), size,
          [&](int32_t miniSector) { return miniStream.begin() + miniSector * miniSectorSize_; },
          miniSectorSize_);
    }
    return Gather(
        Chain(start, fat_), size, [&](int32_t sector) { return bytes_.begin() + Offset(sector); },
        sectorSize_);
  }

 private:
  // Lists the FAT sectors in FAT order: first from the header's slots, then from the DIFAT
  // sectors. It can't use fat_, which is built from this list, so it follows the link inside each
  // DIFAT sector. With 300 FAT sectors of 512 bytes, 109 come from the header, 127 from the first
  // DIFAT sector and 64 from the second.
  void ReadFatSectors() {
    int32_t count = I32(0x2C);
    for (int slot = 0; slot < std::min(count, kHeaderFatSlots); ++slot) {
      fatSectors_.push_back(I32(0x4C + 4 * slot));
    }
    // The last entry of a DIFAT sector links to the next one, leaving 127 of 128 entries for FAT
    // sectors when a sector has 512 bytes.
    int64_t perDifat = sectorSize_ / 4 - 1;
    for (int32_t difat = I32(0x44); difat != kEndOfChain;
         difat = I32(Offset(difat) + perDifat * 4)) {
      // A DIFAT chain with more sectors than the file has room for must loop, so the walk ends
      // with a failure.
      if (difatSectors_.size() > bytes_.size() / sectorSize_) {
        ADD_FAILURE() << "DIFAT chain does not end";
        break;
      }
      difatSectors_.push_back(difat);
      for (int64_t i = 0; i < perDifat && static_cast<int32_t>(fatSectors_.size()) < count; ++i) {
        fatSectors_.push_back(I32(Offset(difat) + 4 * i));
      }
    }
  }

  // Appends whole units in chain order, then cuts the padding of the last one. A chain too short
  // for the size yields zeros at the end, which the comparison with the expected content has to
  // catch. Both calls of locate must return iterators into the same container.
  template <typename Locate>
  static std::vector<uint8_t> Gather(const std::vector<int32_t>& chain, uint32_t size,
                                     Locate locate, int64_t unit) {
    std::vector<uint8_t> data;
    for (int32_t sector : chain) data.insert(data.end(), locate(sector), locate(sector) + unit);
    data.resize(size);
    return data;
  }

  // A reference, so the bytes must outlive the decoder and later patches show in its reads. The
  // tables below are copies and keep the state at construction.
  const std::vector<uint8_t>& bytes_;
  int64_t sectorSize_;
  int64_t miniSectorSize_;
  std::vector<int32_t> fatSectors_;
  std::vector<int32_t> difatSectors_;
  std::vector<int32_t> fat_;
  std::vector<int32_t> miniFat_;
};

// Chains of one sector or none count as contiguous, so a test that expects a scattered chain needs
// at least two sectors.
bool Contiguous(const std::vector<int32_t>& chain) {
  for (size_t i = 1; i < chain.size(); ++i) {
    if (chain[i] != chain[i - 1] + 1) return false;
  }
  return true;
}

TEST(CompoundFileWriterTest, HeaderFollowsTheSectorShift) {
  struct Case {
    uint16_t shift;
    uint16_t major;
    uint32_t dirSectorCountField;  // counted in version 4 only
    int32_t firstUsableSector;     // sectors before it overlap the header
  };
  static const Case kCases[] = {
      {9, 3, 0, 0}, {12, 4, 1, 0}, {7, 3, 0, 3}, {8, 3, 0, 1}, {16, 3, 0, 0}, {20, 3, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("shift " + std::to_string(c.shift));
    CompoundFile file = BuildCompoundFile(
        RootAndChildrenEntries({StreamEntry(u"A", PatternBytes(5000))}), {.sectorShift = c.shift});
    const std::vector<uint8_t>& bytes = file.bytes();
    Decoder decoder(bytes);
    int64_t sectorSize = int64_t{1} << c.shift;

    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
    EXPECT_EQ(decoder.U16(0x18), 0x3E);
    EXPECT_EQ(decoder.U16(0x1A), c.major);
    EXPECT_EQ(decoder.U16(0x1C), 0xFFFE);
    EXPECT_EQ(decoder.U16(0x1E), c.shift);
    EXPECT_EQ(decoder.U16(0x20), 6);
    EXPECT_EQ(decoder.U32(0x28), c.dirSectorCountField);
    EXPECT_EQ(decoder.U32(0x38), 4096u);
    EXPECT_EQ(bytes.size() % sectorSize, 0u);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), (file.SectorCount() + 1) * sectorSize);
    if (sectorSize > kHeaderBytes) {
      EXPECT_TRUE(std::all_of(bytes.begin() + kHeaderBytes, bytes.begin() + sectorSize,
                              [](uint8_t byte) { return byte == 0; }));
    }

    // The root record opens the first directory sector, at (n + 1) * S.
    int64_t root = (decoder.I32(0x30) + int64_t{1}) * sectorSize;
    EXPECT_EQ(root, file.DirRecordOffset(0));
    EXPECT_EQ(decoder.U16(root), u'R');
    EXPECT_EQ(decoder.U16(root + 2), u'o');
    EXPECT_EQ(decoder.U16(root + 0x40), 22);
    EXPECT_EQ(bytes[root + 0x42], 5);

    for (int32_t sector = 0; sector < c.firstUsableSector; ++sector) {
      EXPECT_EQ(decoder.fat()[sector], kFreeSector);
    }
    for (int32_t sector : file.layout().fatSectors) EXPECT_GE(sector, c.firstUsableSector);
    EXPECT_EQ(decoder.ReadEntry(1), PatternBytes(5000));
  }
}

TEST(CompoundFileWriterTest, StreamsReadBackThroughTheirChains) {
  struct Case {
    const char* name;
    uint16_t shift;
    Placement placement;
    size_t size;
    bool useMiniStream;
    bool expectMini;
  };
  // The sizes 4096 and 4095 sit on both sides of the cutoff. The smallest stream, 1000 bytes in
  // 512-byte sectors, still takes two, so each chain is long enough to show its placement.
  static const Case kCases[] = {
      {"big, shift 9", 9, Placement::kSequential, 5000, true, false},
      {"big, shift 12", 12, Placement::kSequential, 9000, true, false},
      {"big, reversed", 9, Placement::kReversed, 5000, true, false},
      {"big, interleaved", 9, Placement::kInterleaved, 5000, true, false},
      {"big, shift 7, interleaved", 7, Placement::kInterleaved, 5000, true, false},
      {"at the cutoff", 9, Placement::kSequential, 4096, true, false},
      {"below the cutoff", 9, Placement::kSequential, 4095, true, true},
      {"mini, reversed", 9, Placement::kReversed, 3000, true, true},
      {"mini, interleaved, shift 12", 12, Placement::kInterleaved, 3000, true, true},
      {"small but all big", 9, Placement::kSequential, 1000, false, false},
      {"small but all big, reversed", 9, Placement::kReversed, 1000, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<EntryDesc> entries =
        RootAndChildrenEntries({StreamEntry(u"Data", PatternBytes(c.size, 7)),
                                StreamEntry(u"Other", PatternBytes(700, 9))});
    CompoundFile file = BuildCompoundFile(
        entries,
        {.sectorShift = c.shift, .useMiniStream = c.useMiniStream, .placement = c.placement});
    Decoder decoder(file.bytes());

    // Without the mini stream, small streams break the cutoff rule: read them from sectors.
    EXPECT_EQ(file.layout().entries[1].inMiniStream, c.expectMini);
    int32_t start = decoder.I32(decoder.RecordOffset(1) + 0x74);
    EXPECT_EQ(decoder.ReadStream(start, c.size, c.expectMini), entries[1].content);
    int32_t otherStart = decoder.I32(decoder.RecordOffset(2) + 0x74);
    // At 700 bytes the second stream is below the cutoff in each case, so useMiniStream alone
    // decides where it lies.
    EXPECT_EQ(decoder.ReadStream(otherStart, 700, c.useMiniStream), entries[2].content);

    std::vector<int32_t> chain =
        Decoder::Chain(start, c.expectMini ? decoder.miniFat() : decoder.fat());
    EXPECT_EQ(chain, file.layout().entries[1].chain);
    EXPECT_EQ(Contiguous(chain), c.placement == Placement::kSequential);
    if (c.expectMini) {
      // Rounds up to whole mini sectors: 3000 bytes take 47 and 4095 bytes take 64.
      EXPECT_EQ(chain.size(), (c.size + 63) / 64);
      EXPECT_EQ(decoder.U32(decoder.RecordOffset(0) + 0x78) % 64, 0u);
    }
  }
}

TEST(CompoundFileWriterTest, FatSectorsAreMarkedAndNamedThroughTheDifat) {
  struct Case {
    int32_t minFatSectors;
    Placement placement;
    int32_t fatSectors;
    int32_t difatSectors;  // 127 FAT sectors each beyond the header's 109
  };
  // The counts sit at the limits: 109 fills the header, 110 needs the first DIFAT sector, 236 =
  // 109 + 127 fills it and 237 needs a second.
  static const Case kCases[] = {
      {0, Placement::kSequential, 1, 0},     {109, Placement::kSequential, 109, 0},
      {110, Placement::kSequential, 110, 1}, {236, Placement::kSequential, 236, 1},
      {237, Placement::kReversed, 237, 2},   {300, Placement::kInterleaved, 300, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("FAT sectors " + std::to_string(c.fatSectors));
    CompoundFile file =
        BuildCompoundFile(RootAndChildrenEntries({StreamEntry(u"A", PatternBytes(5000))}),
                          {.placement = c.placement, .minFatSectors = c.minFatSectors});
    Decoder decoder(file.bytes());

    EXPECT_EQ(decoder.I32(0x2C), c.fatSectors);
    EXPECT_EQ(decoder.I32(0x48), c.difatSectors);
    ASSERT_EQ(static_cast<int32_t>(decoder.fatSectors().size()), c.fatSectors);
    EXPECT_EQ(static_cast<int32_t>(decoder.difatSectors().size()), c.difatSectors);
    EXPECT_EQ(decoder.fatSectors(), file.layout().fatSectors);
    for (int32_t sector : decoder.fatSectors()) EXPECT_EQ(decoder.fat()[sector], kFatSectorMark);
    for (int32_t sector : decoder.difatSectors()) {
      EXPECT_EQ(decoder.fat()[sector], kDifatSectorMark);
    }
    for (int slot = c.fatSectors; slot < kHeaderFatSlots; ++slot) {
      EXPECT_EQ(decoder.I32(0x4C + 4 * slot), kFreeSector);
    }
    if (c.difatSectors > 0) {
      // The last DIFAT sector's slots past the last FAT sector are free.
      int64_t last = decoder.Offset(decoder.difatSectors().back());
      // For 300 FAT sectors, 191 lie beyond the header and 191 % 127 = 64 are in the last DIFAT
      // sector, so entry 64 must be free. A remainder of 0 means a full sector, where entry 0
      // names a FAT sector and there is no free entry to check.
      int32_t used = (c.fatSectors - kHeaderFatSlots) % 127;
      if (used != 0) {
        EXPECT_EQ(decoder.I32(last + int64_t{4} * used), kFreeSector);
      }
    }
    EXPECT_EQ(decoder.ReadEntry(1), PatternBytes(5000));
  }
}

TEST(CompoundFileWriterTest, DirectoryRecordsHoldTheEntriesAsGiven) {
  EntryDesc storage = StorageEntry(u"Folder");
  storage.creationTime = 0x01D2'0304'0506'0708;
  storage.modificationTime = 0x01D9'AABB'CCDD'EEFF;
  storage.colour = 0;
  EntryDesc overridden = StreamEntry(u"Odd", TextBytes("abc"));
  overridden.nameLengthOverride = 200;
  overridden.startOverride = 77;
  overridden.sizeOverride = -5;
  std::vector<EntryDesc> entries =
      RootAndChildrenEntries({storage, overridden, StorageEntry(u"Empty")});
  entries.push_back(StreamEntry(u"Inside", TextBytes("hello")));
  // The new entry has index 4, after the root and its three children, and becomes the child of
  // record 1, the folder.
  LinkAsRightChain(entries, 1, std::vector<int32_t>{4});
  entries[3].left = 2;  // links are stored as given, sound or not

  CompoundFile file = BuildCompoundFile(entries);
  Decoder decoder(file.bytes());

  struct Expected {
    int32_t index;
    std::u16string_view name;
    uint16_t nameLength;
    uint8_t type;
    uint8_t colour;
    int32_t left, right, child;
    int32_t start;
    uint32_t size;
  };
  // The root's size is that of the mini stream: "abc" and "hello" take one 64-byte mini sector
  // each. The overridden length, start and size of record 2 must appear unchanged, with -5 stored
  // as its unsigned 32-bit pattern.
  const Expected kRecords[] = {
      {0, u"Root Entry", 22, 5, 1, -1, -1, 1, file.layout().entries[0].chain[0], 2 * 64},
      {1, u"Folder", 14, 1, 0, -1, 2, 4, kEndOfChain, 0},
      {2, u"Odd", 200, 2, 1, -1, 3, -1, 77, static_cast<uint32_t>(-5)},
      {3, u"Empty", 12, 1, 1, 2, -1, -1, kEndOfChain, 0},
      {4, u"Inside", 14, 2, 1, -1, -1, -1, file.layout().entries[4].chain[0], 5},
  };
  for (const Expected& e : kRecords) {
    SCOPED_TRACE("record " + std::to_string(e.index));
    int64_t record = decoder.RecordOffset(e.index);
    EXPECT_EQ(record, file.DirRecordOffset(e.index));
    // Runs one past the name so that the terminating zero is checked as well.
    for (size_t i = 0; i <= e.name.size(); ++i) {
      EXPECT_EQ(decoder.U16(record + 2 * i), i < e.name.size() ? e.name[i] : 0);
    }
    EXPECT_EQ(decoder.U16(record + 0x40), e.nameLength);
    EXPECT_EQ(file.bytes()[record + 0x42], e.type);
    EXPECT_EQ(file.bytes()[record + 0x43], e.colour);
    EXPECT_EQ(decoder.I32(record + 0x44), e.left);
    EXPECT_EQ(decoder.I32(record + 0x48), e.right);
    EXPECT_EQ(decoder.I32(record + 0x4C), e.child);
    EXPECT_EQ(decoder.I32(record + 0x74), e.start);
    EXPECT_EQ(decoder.U32(record + 0x78), e.size);
    EXPECT_EQ(decoder.U32(record + 0x7C), 0u);
  }
  EXPECT_EQ(decoder.U64(decoder.RecordOffset(1) + 0x64), 0x01D2'0304'0506'0708u);
  EXPECT_EQ(decoder.U64(decoder.RecordOffset(1) + 0x6C), 0x01D9'AABB'CCDD'EEFFu);
  EXPECT_EQ(decoder.ReadEntry(4), TextBytes("hello"));

  // Five records fill two sectors of four; the last three are unused.
  ASSERT_EQ(file.layout().directorySectors.size(), 2u);
  auto unused = UnusedDirRecord();
  for (int32_t index = 5; index < 8; ++index) {
    int64_t record = decoder.RecordOffset(index);
    EXPECT_TRUE(std::equal(unused.begin(), unused.end(), file.bytes().begin() + record));
    EXPECT_EQ(decoder.I32(record + 0x4C), kNoLink);
  }
}

TEST(CompoundFileWriterTest, SettersPatchTheNamedBytes) {
  std::vector<EntryDesc> entries = RootAndChildrenEntries(
      {StreamEntry(u"Big", PatternBytes(5000)), StreamEntry(u"Small", PatternBytes(200))});
  // 110 FAT sectors force one DIFAT sector into the file, which SetDifatEntry below needs.
  CompoundFile file = BuildCompoundFile(entries, {.minFatSectors = 110});
  const Layout& layout = file.layout();
  Decoder raw(file.bytes());  // reads the bytes as patched; its tables are read before
  int32_t bigSecond = layout.entries[1].chain[1];
  int32_t smallFirst = layout.entries[2].chain[0];

  file.SetFatEntry(bigSecond, kFreeSector);
  file.SetMiniFatEntry(smallFirst, smallFirst);
  // Entry 126 is the last that names a FAT sector; entry 127 holds the link to the next DIFAT
  // sector.
  file.SetDifatEntry(0, 126, layout.difatSectors[0]);
  file.SetEntryLeft(2, 9);
  file.SetEntryModificationTime(1, 0x1122334455667788u);
  file.SetHeader(HeaderU32::kFirstDirSector, 1234);
  file.SetHeaderFatSlot(108, kFreeSector);

  const std::vector<uint8_t>& bytes = file.bytes();
  EXPECT_EQ(raw.I32(0x30), 1234);
  EXPECT_EQ(raw.I32(0x4C + 4 * 108), kFreeSector);
  EXPECT_EQ(raw.I32(raw.Offset(layout.difatSectors[0]) + int64_t{4} * 126), layout.difatSectors[0]);
  // Each 512-byte FAT sector covers 128 sectors, so the quotient picks the FAT sector and the
  // remainder the entry in it.
  int64_t fatEntry = raw.Offset(layout.fatSectors[bigSecond / 128]) + int64_t{bigSecond % 128} * 4;
  EXPECT_EQ(raw.I32(fatEntry), kFreeSector);
  int64_t miniFatEntry = raw.Offset(layout.miniFatSectors[0]) + int64_t{smallFirst} * 4;
  EXPECT_EQ(raw.I32(miniFatEntry), smallFirst);
  // The offset comes from the file, because raw.RecordOffset would start its walk at the patched
  // directory sector 1234.
  EXPECT_EQ(raw.I32(file.DirRecordOffset(2) + 0x44), 9);
  EXPECT_EQ(raw.U64(file.DirRecordOffset(1) + 0x6C), 0x1122334455667788u);
  EXPECT_TRUE(std::equal(entries[2].content.begin(), entries[2].content.begin() + 64,
                         bytes.begin() + file.MiniSectorOffset(smallFirst)));

  // 110 * 128 is one past the last FAT entry, and 128 is one past the single mini FAT sector. The
  // third call would write four bytes where two are left.
  EXPECT_THROW(file.SetFatEntry(110 * 128, 0), std::out_of_range);
  EXPECT_THROW(file.SetMiniFatEntry(128, 0), std::out_of_range);
  EXPECT_THROW(file.SetU32(static_cast<int64_t>(bytes.size()) - 2, 0), std::out_of_range);
  file.Truncate(1000);
  EXPECT_EQ(file.bytes().size(), 1000u);
  // The 1000 bytes are padded to 1024, the header and sector 0, so the new sector gets number 1
  // and the file ends at 1536.
  EXPECT_EQ(file.AppendSector(TextBytes("tail")), 1);  // after padding to whole sectors
  EXPECT_EQ(file.bytes().size(), 3 * 512u);
  EXPECT_THROW(file.SetEntryType(0, 1), std::out_of_range);
}

TEST(CompoundFileWriterTest, RawFilesHoldTheSectorsAppended) {
  struct Case {
    uint16_t shift;
    int32_t firstSector;  // sectors before it overlap the header
  };
  static const Case kCases[] = {{9, 0}, {12, 0}, {7, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("shift " + std::to_string(c.shift));
    CompoundFile file = RawCompoundFile({.sectorShift = c.shift});
    // With a FAT sector count of 0 and end-of-chain in the header's start fields, the decoder's
    // loops do not run and its tables stay empty.
    Decoder empty(file.bytes());
    EXPECT_EQ(empty.I32(0x2C), 0);
    EXPECT_EQ(empty.I32(0x30), kEndOfChain);
    EXPECT_EQ(empty.I32(0x3C), kEndOfChain);
    EXPECT_EQ(empty.I32(0x44), kEndOfChain);
    EXPECT_EQ(empty.I32(0x4C), kFreeSector);

    // A directory whose chain runs against the sector order: third, first, second.
    int32_t fat = file.AppendTableSector({});
    EXPECT_EQ(fat, c.firstSector);
    EntryDesc root = RootEntry();
    root.child = 1;
    int32_t second = file.AppendDirectorySector(std::vector<EntryDesc>{StreamEntry(u"B", {})});
    int32_t third = file.AppendDirectorySector(std::vector<EntryDesc>{StreamEntry(u"C", {})});
    int32_t first = file.AppendDirectorySector(std::vector<EntryDesc>{root});
    EXPECT_EQ(first, fat + 3);
    EXPECT_EQ(file.SectorOffset(first), (first + int64_t{1}) << c.shift);
    // A raw file has no FAT in its layout; the test writes its own.
    EXPECT_THROW(file.SetFatEntry(fat, 0), std::out_of_range);
    // Covers the FAT sector and the three directory sectors behind it. At shift 7 the FAT is
    // sector 3, so the table has seven entries and the first three stay free for the header.
    std::vector<int32_t> table(fat + 4, kFreeSector);
    table[fat] = kFatSectorMark;
    table[first] = second;
    table[second] = third;
    table[third] = kEndOfChain;
    for (size_t i = 0; i < table.size(); ++i) file.SetI32(file.SectorOffset(fat) + 4 * i, table[i]);
    file.SetHeaderFatSlot(0, fat);
    file.SetHeader(HeaderU32::kFatSectorCount, 1);
    file.SetHeader(HeaderU32::kFirstDirSector, first);

    // A new decoder is needed, since the first one took its tables before there was a FAT.
    Decoder decoder(file.bytes());
    // One record per sector at shift 7, four at shift 9 and 32 at shift 12. Multiples of it
    // address the first record of each sector in the chain, so reading in file order would give B,
    // C, R instead of R, B, C.
    int32_t perSector = (1 << c.shift) / kDirRecordBytes;
    EXPECT_EQ(decoder.U16(decoder.RecordOffset(0)), u'R');
    EXPECT_EQ(decoder.U16(decoder.RecordOffset(perSector)), u'B');
    EXPECT_EQ(decoder.U16(decoder.RecordOffset(2 * perSector)), u'C');
    EXPECT_EQ(decoder.I32(decoder.RecordOffset(0) + 0x74), kEndOfChain);
  }
}

TEST(CompoundFileWriterTest, RefusesWhatItCannotStore) {
  EntryDesc rootWithContent = RootEntry();
  rootWithContent.content = TextBytes("x");
  EntryDesc longName = StreamEntry(std::u16string(32, u'n'), {});
  EntryDesc storageWithContent = StorageEntry(u"S");
  storageWithContent.content = TextBytes("x");

  EXPECT_THROW(BuildCompoundFile({}), std::invalid_argument);
  EXPECT_THROW(BuildCompoundFile({rootWithContent}), std::invalid_argument);
  EXPECT_THROW(BuildCompoundFile({RootEntry(), longName}), std::invalid_argument);
  EXPECT_THROW(BuildCompoundFile({RootEntry(), storageWithContent}), std::invalid_argument);
  EXPECT_THROW(BuildCompoundFile({RootEntry()}, {.sectorShift = 6}), std::invalid_argument);
  EXPECT_THROW(BuildCompoundFile({RootEntry()}, {.sectorShift = 21}), std::invalid_argument);

  longName.rawNameOverride.emplace();
  longName.rawNameOverride->fill('n');
  EXPECT_NO_THROW(BuildCompoundFile({RootEntry(), longName}));
}

// The file sector that holds byte `at` of a chain of sectors.
int32_t SectorHolding(const std::vector<int32_t>& chain, int64_t at, uint16_t shift) {
  return chain.at(static_cast<size_t>(at >> shift));
}

TEST(FarBlocksTest, SmallBlocksTakeTurnsBetweenSectorsFarApart) {
  struct Case {
    uint16_t shift;
    int32_t sbatSectors;  // 320,000 small blocks of 4 bytes each
    int32_t leastApart;   // in sectors, between consecutive small blocks of a stream
  };
  static const Case kCases[] = {{9, 2500, 4999}, {12, 313, 624}, {20, 2, 2}};
  constexpr int kCount = 8000;
  constexpr size_t kStreamBytes = 640;
  ASSERT_EQ(FarSmallBlockStreamSize(kCount), kStreamBytes);
  EXPECT_EQ(FarSmallBlockStreamSize(1000), 4000u);
  EXPECT_EQ(FarSmallBlockStreamSize(2000), 2608u);
  EXPECT_EQ(FarSmallBlockStreamSize(1 << 20), 16u);
  for (const Case& c : kCases) {
    SCOPED_TRACE("shift " + std::to_string(c.shift));
    for (bool chainOrder : {false, true}) {
      SCOPED_TRACE(chainOrder ? "chain order" : "far apart");
      CompoundFile file = FarSmallBlocks(kCount, c.shift, chainOrder);
      Decoder decoder(file.bytes());
      EXPECT_EQ(decoder.U16(0x1E), c.shift);
      EXPECT_EQ(decoder.U16(0x20), 4);
      EXPECT_EQ(decoder.I32(0x40), c.sbatSectors);
      EXPECT_EQ(static_cast<int32_t>(Decoder::Chain(decoder.I32(0x3C), decoder.fat()).size()),
                c.sbatSectors);
      int64_t root = file.DirRecordOffset(0);
      EXPECT_EQ(decoder.U32(root + 0x78), kCount * kStreamBytes);  // 4.9 MiB
      std::vector<int32_t> rootChain = Decoder::Chain(decoder.I32(root + 0x74), decoder.fat());
      EXPECT_TRUE(Contiguous(rootChain));
      std::vector<uint8_t> smallBlockStream = decoder.ReadEntry(0);

      int32_t leastApart = INT32_MAX;
      bool inOrder = true;
      for (int32_t i = 0; i < kCount; ++i) {
        int64_t record = file.DirRecordOffset(i + 1);
        ASSERT_EQ(decoder.U16(record + 0x40), 2 * (7 + std::to_string(i).size() + 1));
        ASSERT_EQ(decoder.U32(record + 0x78), kStreamBytes);
        std::vector<int32_t> chain = Decoder::Chain(decoder.I32(record + 0x74), decoder.miniFat());
        ASSERT_EQ(chain.size(), kStreamBytes / 16);
        std::vector<uint8_t> bytes;
        for (size_t j = 0; j < chain.size(); ++j) {
          auto at = smallBlockStream.begin() + int64_t{chain[j]} * 16;
          bytes.insert(bytes.end(), at, at + 16);
          if (j == 0) continue;
          inOrder = inOrder && chain[j] == chain[j - 1] + 1;
          int32_t from = SectorHolding(rootChain, int64_t{chain[j - 1]} * 16, c.shift);
          int32_t to = SectorHolding(rootChain, int64_t{chain[j]} * 16, c.shift);
          leastApart = std::min(leastApart, std::abs(to - from));
        }
        ASSERT_EQ(bytes, PatternBytes(kStreamBytes, i + 1)) << "stream " << i;
      }
      EXPECT_EQ(inOrder, chainOrder);
      if (chainOrder) {
        EXPECT_LE(leastApart, 0);
      } else {
        EXPECT_EQ(leastApart, c.leastApart);
      }
    }
  }
}

// The records in the order that the walk lists them: in order through the root's tree.
std::vector<int32_t> WalkOrder(const Decoder& decoder, const std::vector<int64_t>& records) {
  std::vector<int32_t> order;
  std::vector<int32_t> pending;
  int32_t at = decoder.I32(records[0] + 0x4C);
  while (at != kNoLink || !pending.empty()) {
    if (at != kNoLink) {
      pending.push_back(at);
      at = decoder.I32(records.at(at) + 0x44);
      continue;
    }
    at = pending.back();
    pending.pop_back();
    order.push_back(at);
    at = decoder.I32(records.at(at) + 0x48);
  }
  return order;
}

// The number of black records on every path from `at` down to a missing link, or -1 when the
// paths differ or a red record has a red child.
int BlackHeight(const Decoder& decoder, const std::vector<int64_t>& records, int32_t at) {
  if (at == kNoLink) return 0;
  int64_t record = records.at(at);
  bool red = decoder.U16(record + 0x42) >> 8 == 0;
  int heights[2] = {};
  for (int64_t side = 0; side < 2; ++side) {
    int32_t child = decoder.I32(record + 0x44 + 4 * side);
    heights[side] = BlackHeight(decoder, records, child);
    if (red && child != kNoLink && decoder.U16(records.at(child) + 0x42) >> 8 == 0) return -1;
  }
  if (heights[0] < 0 || heights[0] != heights[1]) return -1;
  return heights[0] + (red ? 0 : 1);
}

TEST(FarBlocksTest, TheWalkTakesTurnsBetweenDirectorySectorsFarApart) {
  struct Case {
    uint16_t shift;
    int32_t directorySectors;
    int32_t leastApart;  // in sectors, between consecutive entries of the walk
  };
  static const Case kCases[] = {{12, 3063, 1531}, {20, 12, 5}, {9, 2, 1}};
  constexpr int kCount = 98000;
  for (const Case& c : kCases) {
    int count = c.shift == 9 ? 6 : kCount;
    SCOPED_TRACE("shift " + std::to_string(c.shift));
    for (bool chainOrder : {false, true}) {
      SCOPED_TRACE(chainOrder ? "chain order" : "far apart");
      CompoundFile file = DirectoryAcrossSectors(count, c.shift, chainOrder);
      Decoder decoder(file.bytes());
      EXPECT_EQ(decoder.U16(0x1E), c.shift);
      std::vector<int32_t> directory = Decoder::Chain(decoder.I32(0x30), decoder.fat());
      EXPECT_EQ(static_cast<int32_t>(directory.size()), c.directorySectors);
      EXPECT_TRUE(Contiguous(directory));
      int64_t perSector = (int64_t{1} << c.shift) / kDirRecordBytes;
      std::vector<int64_t> records;
      for (int32_t i = 0; i <= count; ++i) {
        records.push_back(decoder.Offset(directory.at(i / perSector)) +
                          i % perSector * kDirRecordBytes);
      }
      EXPECT_EQ(BlackHeight(decoder, records, decoder.I32(records[0] + 0x4C)),
                c.shift == 9 ? 2 : 16);
      EXPECT_EQ(decoder.U16(records[decoder.I32(records[0] + 0x4C)] + 0x42), 0x0102);  // black

      std::vector<int32_t> order = WalkOrder(decoder, records);
      ASSERT_EQ(static_cast<int>(order.size()), count);
      int32_t leastApart = INT32_MAX;
      for (int32_t k = 0; k < count; ++k) {
        int32_t record = order[k];
        ASSERT_EQ(record, chainOrder ? k + 1 : 1 + (k % 2 == 0 ? 0 : (count + 1) / 2) + k / 2);
        std::string digits = std::to_string(k);
        std::string name = "S" + std::string(7 - digits.size(), '0') + digits;
        for (size_t u = 0; u < name.size(); ++u) {
          ASSERT_EQ(decoder.U16(records[record] + 2 * u), name[u]) << "entry " << k;
        }
        ASSERT_EQ(decoder.U16(records[record] + 2 * name.size()), 0);
        ASSERT_EQ(decoder.U32(records[record] + 0x78), 0u);
        if (k > 0) {
          int32_t from = directory[static_cast<size_t>(order[k - 1] / perSector)];
          int32_t to = directory[static_cast<size_t>(record / perSector)];
          leastApart = std::min(leastApart, std::abs(to - from));
        }
      }
      if (!chainOrder) {
        EXPECT_EQ(leastApart, c.leastApart);
      }
    }
  }
}

}  // namespace
}  // namespace skavn::testing
