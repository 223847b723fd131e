#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "container/block_reader.h"
#include "container/container.h"
#include "tests/support/damage_case.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// The entry as the file stores it: four bytes, the lowest first.
int32_t TableEntry(const std::vector<uint8_t>& bytes, int64_t offset) {
  uint32_t value = 0;
  // Starts at the highest byte, so that 01 02 00 00 gives 0x0201, or 513. The value is built
  // unsigned and turned signed at the end, which makes FE FF FF FF come out as -2.
  for (int k = 3; k >= 0; --k) value = value << 8 | bytes[static_cast<size_t>(offset + k)];
  return static_cast<int32_t>(value);
}

// Streams Sa, Sb, ... of the given sizes under the root.
CompoundFile FileWithStreams(const std::vector<size_t>& sizes) {
  std::vector<EntryDesc> streams;
  for (size_t i = 0; i < sizes.size(); ++i) {
    streams.push_back(StreamEntry(u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)),
                                  PatternBytes(sizes[i], static_cast<uint32_t>(i + 1))));
  }
  return RootAndChildren(streams);
}

std::string LoadTablesMessage(const CompoundFile& file) {
  LoadedContainer loaded(file.bytes());
  return FatalMessageOf([&] { loaded.container.LoadAllocationTables(); });
}

TEST(LoadAllocationTables, TheCommonSmallDocument) {
  CompoundFile file = FileWithStreams({100, 5000});
  ASSERT_EQ(file.layout().fatSectors.size(), 1u);
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  Container& state = loaded.container;
  int64_t fat = file.SectorOffset(file.layout().fatSectors[0]);
  for (int32_t i = 0; i < 128; ++i) {
    ASSERT_EQ(state.Bat().Next(i), TableEntry(file.bytes(), fat + int64_t{4} * i)) << i;
  }
  // The BAT has an entry for every whole block behind the header and 128 to spare.
  int32_t capacity = static_cast<int32_t>((file.bytes().size() - 512) / 512 + 128);
  for (int32_t i = 128; i < capacity; ++i) ASSERT_EQ(state.Bat().Next(i), kUnreadEntry) << i;
  EXPECT_EQ(state.Bat().Next(capacity), -1);
  int64_t miniFat = file.SectorOffset(file.layout().miniFatSectors[0]);
  for (int32_t i = 0; i < 128; ++i) {
    ASSERT_EQ(state.Sbat().Next(i), TableEntry(file.bytes(), miniFat + int64_t{4} * i)) << i;
  }
  EXPECT_EQ(state.Sbat().Next(128), -1);
  EXPECT_EQ(state.Bat().Next(-2), -1);
}

// A raw file: `sectors` sectors of pattern bytes, the last one a BAT block named in slot 0.
CompoundFile FileWithBatBlockLast(int sectors) {
  CompoundFile file = RawCompoundFile();
  for (int i = 0; i < sectors - 1; ++i) file.AppendSector(PatternBytes(512, 9 + i));
  std::vector<int32_t> entries(128);
  // Values from 1000 up differ for each entry, so a test can tell which entry was read and from
  // where.
  for (int32_t i = 0; i < 128; ++i) entries[static_cast<size_t>(i)] = 1000 + i;
  int32_t bat = file.AppendTableSector(entries);
  file.SetHeader(HeaderU32::kFatSectorCount, 1);
  file.SetHeaderFatSlot(0, bat);
  return file;
}

TEST(LoadAllocationTables, TheLastBatBlockNeedsOnlyItsFirstEntry) {
  CompoundFile file = FileWithBatBlockLast(3);
  int64_t bat = file.SectorOffset(2);
  file.Truncate(bat + 4);
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  EXPECT_EQ(loaded.container.Bat().Next(0), 1000);
  for (int32_t i = 1; i < 128; ++i) EXPECT_EQ(loaded.container.Bat().Next(i), kUnreadEntry) << i;

  file.Truncate(bat + 3);
  EXPECT_EQ(LoadTablesMessage(file), "Reading beyound end of file.");
}

TEST(LoadAllocationTables, AHeaderSlotOfMinusOneTakesTheHeaderAsBatBlock) {
  CompoundFile file = FileWithBatBlockLast(2);
  file.SetHeaderFatSlot(0, -1);
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  for (int32_t i = 0; i < 128; ++i) {
    ASSERT_EQ(loaded.container.Bat().Next(i), TableEntry(file.bytes(), int64_t{4} * i)) << i;
  }
}

TEST(LoadAllocationTables, BatBlocksBeyondTheTablesCapacityAreNeitherReadNorStored) {
  CompoundFile file = FileWithBatBlockLast(2);
  file.SetHeader(HeaderU32::kFatSectorCount, 109);
  // The two blocks of this file give a capacity of 130 entries, and a second BAT block would need
  // 256. Block 99999 is far past the end of the file, so a load without a message shows that slots
  // 1 to 108 were never read.
  for (int slot = 1; slot < 109; ++slot) file.SetHeaderFatSlot(slot, 99999);
  EXPECT_EQ(LoadTablesMessage(file), "");
  file.SetHeader(HeaderU32::kFatSectorCount, 0);  // all 109 slots, each needing 512 bytes
  EXPECT_EQ(LoadTablesMessage(file), "");
  file.SetHeaderFatSlot(0, 99999);  // the first BAT block always has its place
  EXPECT_EQ(LoadTablesMessage(file), "Reading beyound end of file.");
}

// The header slots are read until the count is reached or all 109 are read: a count of 0 or
// less is never reached, so every slot is read and a BAT of two blocks is whole.
TEST(LoadAllocationTables, ABatBlockCountOfZeroOrLessReadsEveryHeaderSlot) {
  CompoundFile file = FileWithStreams({size_t{200} * 512});
  const std::vector<int32_t>& fat = file.layout().fatSectors;
  ASSERT_EQ(fat.size(), 2u);
  for (int32_t count : {0, -1}) {
    SCOPED_TRACE(count);
    file.SetHeader(HeaderU32::kFatSectorCount, count);
    LoadedContainer loaded(file.bytes());
    loaded.container.LoadAllocationTables();
    for (int32_t i = 0; i < 256; ++i) {
      int64_t at = file.SectorOffset(fat[static_cast<size_t>(i / 128)]) + int64_t{4} * (i % 128);
      ASSERT_EQ(loaded.container.Bat().Next(i), TableEntry(file.bytes(), at)) << i;
    }
  }
}

// Enough blocks that the BAT needs more than the header's 109 slots.
CompoundFile FileNeedingXbat() {
  // The stream alone takes 112 * 128 = 14,336 blocks, as many as 112 BAT blocks describe. The
  // directory and the tables need entries as well, which makes at least 113, so four or more are
  // named through the XBAT.
  CompoundFile file = FileWithStreams({size_t{112} * 128 * 512});
  EXPECT_GT(file.layout().fatSectors.size(), 109u);
  EXPECT_EQ(file.layout().difatSectors.size(), 1u);
  return file;
}

// Swaps the contents of two blocks.
void SwapBlocks(CompoundFile& file, int32_t a, int32_t b) {
  auto blockAt = [&file](int32_t block) {
    auto start = file.bytes().begin() + file.SectorOffset(block);
    return std::vector<uint8_t>(start, start + 512);
  };
  std::vector<uint8_t> first = blockAt(a);
  file.SetBytes(file.SectorOffset(a), blockAt(b));
  file.SetBytes(file.SectorOffset(b), first);
}

TEST(LoadAllocationTables, TheXbatChainNamesTheBatBlocksBeyondTheHeader) {
  static const struct {
    const char* what;
    void (*arrange)(CompoundFile&);
  } kCases[] = {
      {"as built", [](CompoundFile&) {}},
      // Block 0 is as good a BAT block as any: the first one that the XBAT names swaps places
      // with the one in block 0, which the header names.
      {"the XBAT naming block 0",
       [](CompoundFile& f) {
         ASSERT_EQ(f.layout().fatSectors[0], 0);
         const int32_t moved = f.layout().fatSectors[109];
         SwapBlocks(f, 0, moved);
         f.SetHeaderFatSlot(0, moved);
         f.SetDifatEntry(0, 0, 0);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CompoundFile file = FileNeedingXbat();
    c.arrange(file);
    LoadedContainer loaded(file.bytes());
    ASSERT_EQ(FatalMessageOf([&] { loaded.container.LoadAllocationTables(); }), "");
    const std::vector<int32_t>& chain = file.layout().entries[1].chain;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
      ASSERT_EQ(loaded.container.Bat().Next(chain[k]), chain[k + 1]) << k;
    }
    EXPECT_EQ(loaded.container.Bat().Next(chain.back()), -2);
  }
}

TEST(LoadAllocationTables, XbatFaults) {
  static const DamageCase kCases[] = {
      {"needed XBAT entry negative", [](CompoundFile& f) { f.SetDifatEntry(0, 0, -1); },
       "invalid BAT number"},
      {"more XBAT blocks counted than linked",
       [](CompoundFile& f) { f.SetHeader(HeaderU32::kDifatSectorCount, 3); }, ""},
      {"XBAT block beyond the end of the file",
       [](CompoundFile& f) { f.SetHeader(HeaderU32::kFirstDifatSector, 1 << 24); },
       "Reading beyound end of file."},
      // The header counts one XBAT block: the link it holds is taken, never followed.
      {"link of the last counted XBAT block past the end of the file",
       [](CompoundFile& f) { f.SetDifatEntry(0, 127, f.SectorCount()); }, ""},
      {"circular XBAT chain under a huge count",
       [](CompoundFile& f) {
         f.SetDifatEntry(0, 127, f.layout().difatSectors[0]);
         f.SetHeader(HeaderU32::kDifatSectorCount, INT32_MAX);
       },
       "Loop in block chain."},
  };
  CompoundFile sound = FileNeedingXbat();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CompoundFile file = sound;
    c.damage(file);
    EXPECT_EQ(LoadTablesMessage(file), c.message);
  }
}

TEST(LoadAllocationTables, AMissingXbatChainLeavesTheLaterBatBlocksUnread) {
  CompoundFile file = FileNeedingXbat();
  file.SetHeader(HeaderU32::kFirstDifatSector, -2);
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  EXPECT_EQ(loaded.container.Bat().Next(109 * 128), kUnreadEntry);
  EXPECT_NE(loaded.container.Bat().Next(108 * 128), kUnreadEntry);
}

TEST(LoadAllocationTables, BatBlocksNamedInTheXbatNeedFourBytesForEachBlockStillToRead) {
  CompoundFile sound = FileNeedingXbat();
  const auto& fat = sound.layout().fatSectors;
  int32_t count = static_cast<int32_t>(fat.size());
  // Moves the BAT block `index` to a new last sector of the file and cuts that after `keep`.
  auto moved = [&](int32_t index, int64_t keep) {
    CompoundFile file = sound;
    std::vector<uint8_t> block(file.bytes().begin() + file.SectorOffset(fat[index]),
                               file.bytes().begin() + file.SectorOffset(fat[index]) + 512);
    int32_t sector = file.AppendSector(block);
    file.SetDifatEntry(0, index - 109, sector);
    file.Truncate(file.SectorOffset(sector) + keep);
    return LoadTablesMessage(file);
  };
  // The last BAT block needs 4 bytes, and the one before it 8, as two blocks are then still to
  // read; one byte less fails in both cases.
  EXPECT_EQ(moved(count - 1, 4), "");
  EXPECT_EQ(moved(count - 1, 3), "Reading beyound end of file.");
  EXPECT_EQ(moved(count - 2, 8), "");
  EXPECT_EQ(moved(count - 2, 7), "Reading beyound end of file.");
}

// Streams enough for two SBAT blocks.
CompoundFile FileWithTwoSbatBlocks() {
  // Each stream takes 47 small blocks of 64 bytes, together 141, which is more than the 128
  // entries of one SBAT block.
  CompoundFile file = FileWithStreams({3000, 3000, 3000});
  EXPECT_EQ(file.layout().miniFatSectors.size(), 2u);
  return file;
}

// The first `count` entries of the SBAT read as the file holds them, in the order of its chain;
// the next one reads as no entry.
void ExpectSbatEntriesRead(const Container& state, const CompoundFile& file, size_t count) {
  const std::vector<int32_t>& blocks = file.layout().miniFatSectors;
  for (size_t i = 0; i < count; ++i) {
    int64_t at = file.SectorOffset(blocks[i / 128]) + int64_t{4} * static_cast<int64_t>(i % 128);
    ASSERT_EQ(state.Sbat().Next(static_cast<int32_t>(i)), TableEntry(file.bytes(), at)) << i;
  }
  int32_t next = state.Sbat().Next(static_cast<int32_t>(count));
  EXPECT_TRUE(next == kUnreadEntry || next == -1) << next;
}

TEST(LoadAllocationTables, TheSbatHoldsWhatItsChainFills) {
  CompoundFile file = FileWithTwoSbatBlocks();
  file.SetHeader(HeaderU32::kMiniFatSectorCount, 3);  // the chain ends after two
  LoadedContainer loaded(file.bytes());
  EXPECT_EQ(FatalMessageOf([&] { loaded.container.LoadAllocationTables(); }), "");
  Container& state = loaded.container;
  ExpectSbatEntriesRead(state, file, 256);
  int64_t second = file.SectorOffset(file.layout().miniFatSectors[1]);
  EXPECT_EQ(state.Sbat().Next(128), TableEntry(file.bytes(), second));
  EXPECT_EQ(state.Sbat().Next(300), kUnreadEntry);
  EXPECT_EQ(state.Sbat().Next(384), -1);
}

// As for the BAT, the SBAT block that the count gives last needs only its first entry from the
// file; every other one needs its whole block.
TEST(LoadAllocationTables, TheLastSbatBlockNeedsOnlyItsFirstEntry) {
  CompoundFile sound = FileWithTwoSbatBlocks();
  const std::vector<int32_t>& sbat = sound.layout().miniFatSectors;
  // Moves SBAT block `index` to a new last sector of the file and cuts that after `keep`.
  auto moved = [&](size_t index, int64_t keep) {
    CompoundFile file = sound;
    std::vector<uint8_t> block(file.bytes().begin() + file.SectorOffset(sbat[index]),
                               file.bytes().begin() + file.SectorOffset(sbat[index]) + 512);
    int32_t sector = file.AppendSector(block);
    if (index == 0) {
      file.SetHeader(HeaderU32::kFirstMiniFatSector, sector);
      file.SetFatEntry(sector, sbat[1]);
    } else {
      file.SetFatEntry(sbat[0], sector);
      file.SetFatEntry(sector, kEndOfChain);
    }
    file.Truncate(file.SectorOffset(sector) + keep);
    return file;
  };
  CompoundFile cut = moved(1, 4);
  LoadedContainer loaded(cut.bytes());
  ASSERT_EQ(FatalMessageOf([&] { loaded.container.LoadAllocationTables(); }), "");
  ExpectSbatEntriesRead(loaded.container, sound, 129);
  for (int32_t i = 129; i < 256; ++i) EXPECT_EQ(loaded.container.Sbat().Next(i), kUnreadEntry) << i;

  EXPECT_EQ(LoadTablesMessage(moved(1, 3)), "Reading beyound end of file.");
  EXPECT_EQ(LoadTablesMessage(moved(0, 511)), "Reading beyound end of file.");
  EXPECT_EQ(LoadTablesMessage(moved(0, 512)), "");
}

// A chain that turns on its two blocks for 3,000 steps, within the guard of a file of 2 MB:
// every entry it names reads as the block it names holds, the table kept or not.
TEST(LoadAllocationTables, AnSbatChainThatTurnsOnTwoBlocksNamesTheirEntriesOverAndOver) {
  CompoundFile file = FileWithStreams({3000, 3000, 3000, 2 << 20});
  const std::vector<int32_t>& blocks = file.layout().miniFatSectors;
  ASSERT_EQ(blocks.size(), 2u);
  constexpr int32_t kSteps = 3000;
  file.SetFatEntry(blocks[1], blocks[0]);
  file.SetHeader(HeaderU32::kMiniFatSectorCount, kSteps);
  LoadedContainer loaded(file.bytes());
  ASSERT_EQ(FatalMessageOf([&] { loaded.container.LoadAllocationTables(); }), "");
  for (int32_t i = 0; i < kSteps * 128; i += 37) {
    int64_t at =
        file.SectorOffset(blocks[static_cast<size_t>(i / 128 % 2)]) + int64_t{4} * (i % 128);
    ASSERT_EQ(loaded.container.Sbat().Next(i), TableEntry(file.bytes(), at)) << i;
  }
  EXPECT_EQ(loaded.container.Sbat().Next(kSteps * 128), -1);
}

TEST(LoadAllocationTables, SbatCountsAndLoops) {
  static const struct {
    DamageCase fault;
    size_t sbatEntries;
  } kCases[] = {
      {{"no SBAT blocks: the first block is not used",
        [](CompoundFile& f) {
          f.SetHeader(HeaderU32::kMiniFatSectorCount, 0);
          f.SetHeader(HeaderU32::kFirstMiniFatSector, 1 << 24);
        },
        ""},
       0},
      {{"negative count", [](CompoundFile& f) { f.SetHeader(HeaderU32::kMiniFatSectorCount, -5); },
        ""},
       0},
      {{"huge count, sound chain",
        [](CompoundFile& f) { f.SetHeader(HeaderU32::kMiniFatSectorCount, INT32_MAX); }, ""},
       256},
      {{"circular chain",
        [](CompoundFile& f) {
          const auto& sbat = f.layout().miniFatSectors;
          // The same two-block circle as in the test above, but in a small file and with a million
          // steps counted, so that here the guard must stop it.
          f.SetFatEntry(sbat[1], sbat[0]);
          f.SetHeader(HeaderU32::kMiniFatSectorCount, 1000000);
        },
        "Loop in block chain."},
       0},
  };
  CompoundFile sound = FileWithTwoSbatBlocks();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault.what);
    CompoundFile file = sound;
    c.fault.damage(file);
    LoadedContainer loaded(file.bytes());
    EXPECT_EQ(FatalMessageOf([&] { loaded.container.LoadAllocationTables(); }), c.fault.message);
    // After a fatal message the tables are not looked at, so the entry count of such a case is not
    // used.
    if (std::string(c.fault.message).empty()) {
      // The sound file can serve as the reference because the damage in these cases changes the
      // header or the BAT, not the SBAT blocks themselves.
      ExpectSbatEntriesRead(loaded.container, sound, c.sbatEntries);
    }
  }
}

TEST(LoadAllocationTables, VersionFourBlocksHoldAThousandEntries) {
  BuildOptions options;
  options.sectorShift = 12;
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"Big", PatternBytes(40000)),
                                 StreamEntry(u"Small", PatternBytes(700, 3))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2});
  CompoundFile file = BuildCompoundFile(entries, options);
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  int32_t capacity = static_cast<int32_t>((file.bytes().size() - 4096) / 4096 + 1024);
  EXPECT_EQ(loaded.container.Bat().Next(capacity - 1), kUnreadEntry);
  EXPECT_EQ(loaded.container.Bat().Next(capacity), -1);
  const std::vector<int32_t>& chain = file.layout().entries[1].chain;
  for (size_t k = 0; k + 1 < chain.size(); ++k) {
    ASSERT_EQ(loaded.container.Bat().Next(chain[k]), chain[k + 1]) << k;
  }
  const std::vector<int32_t>& small = file.layout().entries[2].chain;
  for (size_t k = 0; k + 1 < small.size(); ++k) {
    ASSERT_EQ(loaded.container.Sbat().Next(small[k]), small[k + 1]) << k;
  }
}

}  // namespace
}  // namespace skavn::testing
