#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "container/block_reader.h"
#include "container/chain_cursor.h"
#include "container/container.h"
#include "container/dir_table.h"
#include "tests/support/damage_case.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

CompoundFile SmallFile() {
  return RootAndChildren(
      {StreamEntry(u"S", PatternBytes(300)), StreamEntry(u"B", PatternBytes(9000))});
}

// What a header or an entry claims never becomes an allocation of its own: tables and
// streams grow with what the file holds.
TEST(HostileInput, ClaimsDoNotBecomeAllocations) {
  CompoundFile file = SmallFile();
  const size_t fileSize = file.bytes().size();

  file.SetHeader(HeaderU32::kMiniFatSectorCount, INT32_MAX);
  file.SetHeader(HeaderU32::kFatSectorCount, INT32_MAX);
  LoadedContainer loaded(file.bytes());
  loaded.container.LoadAllocationTables();
  EXPECT_LE(loaded.container.Bat().EntriesHeld() * 4, static_cast<int64_t>(fileSize) + 512);
  // The SBAT's claim is answered without being held.
  EXPECT_EQ(loaded.container.Sbat().Next(INT32_MAX - 1), kUnreadEntry);

  loaded.container.LoadDirectory();
  DirEntry root = loaded.container.Directory().Entry(0);
  std::vector<uint8_t> record(root.NameBytes(), root.NameBytes() + 128);
  record[0x78] = 0xFF;
  record[0x79] = 0xFF;
  record[0x7A] = 0xFF;
  record[0x7B] = 0x7F;  // the root claims 2 GiB of small blocks
  EXPECT_EQ(FatalMessageOf([&] { loaded.container.LoadSmallBlockStream(DirEntry(record.data())); }),
            "Invalid big block number:FFFFFFFE");
}

// However a chain is linked, no file receives more than the blocks the source holds.
TEST(HostileInput, CircularChainsWriteNoMoreThanTheFileHolds) {
  static const DamageCase kCases[] = {
      {"big chain back to its start",
       [](CompoundFile& f) {
         const auto& chain = f.layout().entries[2].chain;
         f.SetFatEntry(chain.back(), chain.front());
         f.SetEntrySize(2, INT32_MAX);
       },
       "Loop in block chain."},
      {"big block linked to itself",
       [](CompoundFile& f) {
         f.SetFatEntry(f.layout().entries[2].chain.front(), f.layout().entries[2].chain.front());
         f.SetEntrySize(2, INT32_MAX);
       },
       "Loop in block chain."},
      {"small chain back to its start",
       [](CompoundFile& f) {
         const auto& chain = f.layout().entries[1].chain;
         f.SetMiniFatEntry(chain.back(), chain.front());
         f.SetEntrySize(1, 4095);
       },
       "Loop in block chain."},
      {"embedded object over a circular chain",
       [](CompoundFile& f) {
         f.SetEntryName(2, u"Ole10Native");
         f.SetEntryNameLength(2, 24);
         const auto& chain = f.layout().entries[2].chain;
         f.SetFatEntry(chain.back(), chain.front());
         f.SetEntrySize(2, INT32_MAX);
         f.SetI32(f.SectorOffset(chain.front()), INT32_MAX - 4);
       },
       "Loop in block chain."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CompoundFile file = SmallFile();
    c.damage(file);
    InMemoryRun run(file.bytes());
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.LastLine(), c.message);
    for (const auto& [path, node] : run.platform.Nodes()) {
      if (path == "in.cfb") continue;
      EXPECT_LE(node.contents.size(), file.bytes().size()) << path;
    }
  }
}

// A sound chain has at most as many blocks as the file holds: every whole big block behind
// the header and one more for a last partial block; every small block of the small block
// stream, a last partial one too. A chain that goes round is followed up to exactly that many
// blocks and stopped at the next one. Stream 1 ("S") lies in small blocks, stream 2 ("B") in big
// ones.
TEST(HostileInput, TheChainGuardStopsAChainOneBlockPastWhatTheFileHolds) {
  const struct {
    const char* what;
    bool big;
    int beyond;       // blocks read past what the file holds
    int32_t partial;  // bytes that the last small block of the data lacks
    const char* message;
  } cases[] = {
      {"big blocks, as many as held", true, 0, 0, ""},
      {"big blocks, one more", true, 1, 0, "Loop in block chain."},
      {"small blocks, as many as held", false, 0, 0, ""},
      {"small blocks, one more", false, 1, 0, "Loop in block chain."},
      {"small blocks, the last of them partial", false, 0, 40, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFile file = SmallFile();
    const int32_t stream = c.big ? 2 : 1;
    const std::vector<int32_t>& chain = file.layout().entries[stream].chain;
    // Blocks held: the 512-byte blocks after the 512-byte header, plus one; the small block
    // stream, made as long as stream 1's blocks, the last of them cut by `partial` bytes.
    const int64_t blockSize = c.big ? 512 : 64;
    const int64_t held = c.big ? (static_cast<int64_t>(file.bytes().size()) - 512) / 512 + 1
                               : static_cast<int64_t>(chain.size());
    if (!c.big) file.SetEntrySize(0, static_cast<int32_t>(held * 64 - c.partial));
    // The stream's own chain, round and round.
    if (c.big) {
      file.SetFatEntry(chain.back(), chain.front());
    } else {
      file.SetMiniFatEntry(chain.back(), chain.front());
    }
    const int64_t size = (held + c.beyond) * blockSize - c.partial;
    file.SetEntrySize(stream, static_cast<int32_t>(size));
    std::vector<uint8_t> expected;
    for (int64_t i = 0; i < held + c.beyond; ++i) {
      int32_t block = chain[static_cast<size_t>(i) % chain.size()];
      int64_t at = c.big ? file.SectorOffset(block) : file.MiniSectorOffset(block);
      expected.insert(expected.end(), file.bytes().begin() + at,
                      file.bytes().begin() + at + blockSize);
    }
    expected.resize(static_cast<size_t>(size));
    InMemoryRun run(file.bytes());
    EXPECT_EQ(run.exitStatus, c.message[0] == 0 ? 0 : 99);
    if (c.message[0] != 0) {
      EXPECT_EQ(run.LastLine(), c.message);
    } else {
      const MemoryPlatform::Node* output = run.Output(c.big ? "B" : "S");
      ASSERT_NE(output, nullptr);
      EXPECT_TRUE(output->contents == expected) << output->contents.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace skavn::testing
