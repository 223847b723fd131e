#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "container/block_reader.h"
#include "container/container.h"
#include "container/dir_table.h"
#include "tests/support/damage_case.h"
#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// A root and `streams` empty streams: ten entries fill three directory blocks.
CompoundFile FileWithEntries(int streams, BuildOptions options = {}) {
  std::vector<EntryDesc> children;
  // The second character differs for each stream, so no two streams have equal records and one
  // read from the wrong place shows up.
  for (int i = 1; i <= streams; ++i) {
    children.push_back(StreamEntry(u"E" + std::u16string(1, static_cast<char16_t>(u'A' + i)), {}));
  }
  return RootAndChildren(children, options);
}

// The tables of a file loaded up to its directory, which reads through the container.
struct LoadedDirectory {
  explicit LoadedDirectory(const CompoundFile& file) : loaded(file.bytes()) {
    loaded.container.LoadAllocationTables();
    loaded.container.LoadDirectory();
  }
  const DirTable& Table() const { return loaded.container.Directory(); }

  LoadedContainer loaded;
};

// Each record as the file holds it at the place that the writer gave it.
void ExpectRecordsOf(const CompoundFile& file, const DirTable& table, int32_t count) {
  // The name is the record's first field, so comparing 128 bytes from NameBytes() covers the whole
  // record. A mismatch ends only this helper; the calling test goes on.
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = file.bytes().data() + file.DirRecordOffset(i);
    ASSERT_TRUE(std::equal(record, record + 128, table.Entry(i).NameBytes())) << i;
  }
}

std::string LoadMessage(const CompoundFile& file) {
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  // ChainFaults relies on an empty string for a load that succeeds.
  return FatalMessageOf([&] { loaded.container.LoadDirectory(); });
}

TEST(LoadDirectory, RecordsFollowTheChainNotTheFile) {
  BuildOptions options;
  options.placement = Placement::kReversed;
  CompoundFile file = FileWithEntries(9, options);
  const std::vector<int32_t>& blocks = file.layout().directorySectors;
  ASSERT_EQ(blocks.size(), 3u);
  ASSERT_GT(blocks[0], blocks[1]);  // the chain runs backwards through the file
  LoadedDirectory loaded(file);
  // Three blocks of four records: the two unused ones after the ten entries are counted too.
  EXPECT_EQ(loaded.Table().EntryCount(), 12);
  ExpectRecordsOf(file, loaded.Table(), 12);
}

// Beyond 1 MiB the records are read again when asked for, in any order.
TEST(LoadDirectory, ALargeDirectoryGivesEveryRecordInAnyOrder) {
  BuildOptions options;
  options.placement = Placement::kReversed;
  CompoundFile file = FileWithEntries(9000, options);
  ASSERT_GT(file.layout().directorySectors.size(), 2048u);
  LoadedDirectory loaded(file);
  // 9001 entries take 2251 blocks of four, hence 9004 records; 2048 blocks are already 1 MiB.
  EXPECT_EQ(loaded.Table().EntryCount(), 9004);
  ExpectRecordsOf(file, loaded.Table(), 9001);
  // From the end backwards, and one record held while many others are read.
  DirEntry held = loaded.Table().Entry(4);
  // Steps of 7 from 9000 end at 5, so record 4 is not read again here and the held one has to stay
  // right by itself.
  for (int32_t i = 9000; i >= 0; i -= 7) {
    const uint8_t* record = file.bytes().data() + file.DirRecordOffset(i);
    ASSERT_TRUE(std::equal(record, record + 128, loaded.Table().Entry(i).NameBytes())) << i;
  }
  const uint8_t* fourth = file.bytes().data() + file.DirRecordOffset(4);
  EXPECT_TRUE(std::equal(fourth, fourth + 128, held.NameBytes()));
}

// Beyond 1 MiB a block is only kept as its number, but it is still checked where the chain
// reaches it: one past the end of the file ends the run before the walk lists anything, even
// where the walk would never ask for its records.
TEST(LoadDirectory, ABlockPastTheEndOfALargeDirectoryEndsTheRunBeforeTheWalk) {
  CompoundFile file = FileWithEntries(9000);
  const std::vector<int32_t>& blocks = file.layout().directorySectors;
  ASSERT_GT(blocks.size(), 2048u);
  // The first block that does not start within the file: its BAT entry ends the chain.
  const int32_t past = file.SectorCount();
  ASSERT_EQ(file.SectorOffset(past), static_cast<int64_t>(file.bytes().size()));
  file.SetFatEntry(blocks.back(), past);
  InMemoryRun run(file.bytes());
  EXPECT_EQ(run.exitStatus, 99);
  EXPECT_EQ(run.LastLine(), "Reading beyound end of file.");
  // That line is the only one: not even the listing's header came before it.
  const std::string& output = run.platform.StandardOutput();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
  EXPECT_TRUE(run.platform.CreatedOutputs().empty());
}

TEST(LoadDirectory, ACutLastBlockIsCompletedWithTheFillByte) {
  CompoundFile file = FileWithEntries(5);
  int32_t last = file.layout().directorySectors.back();
  ASSERT_EQ(last, file.SectorCount() - 1) << "the directory is expected at the end of the file";
  // Six entries fill two blocks, and the last one holds records 4 to 7. Its 300 remaining bytes
  // are records 4 and 5 and the first 44 bytes of record 6.
  file.Truncate(file.SectorOffset(last) + 300);
  LoadedDirectory loaded(file);
  const DirTable& table = loaded.Table();
  ASSERT_EQ(table.EntryCount(), 8);
  const uint8_t* original = file.bytes().data() + file.SectorOffset(last);
  std::vector<uint8_t> cut;
  for (int32_t i = 4; i < 8; ++i) {
    DirEntry record = table.Entry(i);
    cut.insert(cut.end(), record.NameBytes(), record.NameBytes() + 128);
  }
  EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 300, original));
  for (int i = 300; i < 512; ++i) ASSERT_EQ(cut[static_cast<size_t>(i)], kUnreadFill) << i;
  DirEntry record3 = table.Entry(7);
  // Record 7 is fill throughout: its type byte is 0xF6, and four such bytes read as a signed link
  // give -151587082, which is not the -1 that ends a link.
  EXPECT_EQ(record3.Type(), 0xF6);
  EXPECT_LT(record3.Child(), -1);

  // 127 bytes are not even one record; here the load fails instead of being completed.
  file.Truncate(file.SectorOffset(last) + 127);
  EXPECT_EQ(LoadMessage(file), "Reading beyound end of file.");
}

TEST(LoadDirectory, ChainFaults) {
  static const struct {
    DamageCase fault;
    int32_t entryCount;
  } kCases[] = {
      {{"empty chain", [](CompoundFile& f) { f.SetHeader(HeaderU32::kFirstDirSector, -2); }, ""},
       0},
      {{"circular chain",
        [](CompoundFile& f) {
          const auto& blocks = f.layout().directorySectors;
          f.SetFatEntry(blocks.back(), blocks.front());
        },
        "Loop in block chain."},
       0},
      // Any negative number ends the chain, not only the end mark -2.
      {{"chain ended by a free block's -1",
        [](CompoundFile& f) { f.SetFatEntry(f.layout().directorySectors.back(), -1); }, ""},
       12},
      {{"chain ended by a BAT block's mark -3",
        [](CompoundFile& f) { f.SetFatEntry(f.layout().directorySectors.back(), -3); }, ""},
       12},
      {{"empty chain starting at -1",
        [](CompoundFile& f) { f.SetHeader(HeaderU32::kFirstDirSector, -1); }, ""},
       0},
      {{"chain into the header",
        [](CompoundFile& f) { f.SetFatEntry(f.layout().directorySectors.back(), 1 << 30); },
        "Reading beyound end of file."},
       0},
  };
  CompoundFile sound = FileWithEntries(9);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault.what);
    CompoundFile file = sound;
    c.fault.damage(file);
    EXPECT_EQ(LoadMessage(file), c.fault.message);
    if (std::string(c.fault.message).empty()) {
      EXPECT_EQ(LoadedDirectory(file).Table().EntryCount(), c.entryCount);
    }
  }
}

TEST(LoadDirectory, AnEmptyChainEndsTheWalkAtTheRootEntry) {
  CompoundFile file = FileWithEntries(1);
  // Loading such a chain succeeds with no records, so the failure comes when the walk asks for
  // entry 0, after the header line is printed.
  file.SetHeader(HeaderU32::kFirstDirSector, -2);
  InMemoryRun run(file.bytes());
  EXPECT_EQ(run.exitStatus, 99);
  EXPECT_EQ(run.platform.StandardOutput(),
            kExpectedHeader + "\nAccess to invalid directory entry index.\n");
}

TEST(LoadDirectory, AVersionFourBlockHolds32Records) {
  BuildOptions options;
  options.sectorShift = 12;
  CompoundFile file = FileWithEntries(40, options);
  ASSERT_EQ(file.layout().directorySectors.size(), 2u);
  LoadedDirectory loaded(file);
  EXPECT_EQ(loaded.Table().EntryCount(), 64);
  ExpectRecordsOf(file, loaded.Table(), 41);
}

}  // namespace
}  // namespace skavn::testing
