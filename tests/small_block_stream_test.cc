// The root entry's data beyond 1 MiB is only followed when the root entry is reached, and read
// from the source when small blocks are asked for: whatever the layout, every small stream gets
// its bytes, each block of the data is read once, and a block that the source does not give
// ends the run with that block's read error. A last small block that the data fills only in
// part is one of the blocks a chain may take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

constexpr int kStreams = 500;
constexpr size_t kStreamSize = 3000;  // 500 of them make a small block stream of 1.5 MB

std::vector<EntryDesc> SmallStreams() {
  std::vector<EntryDesc> children;
  for (int i = 0; i < kStreams; ++i) {
    std::string name = "S" + std::to_string(i);
    children.push_back(StreamEntry(std::u16string(name.begin(), name.end()),
                                   PatternBytes(kStreamSize, static_cast<uint32_t>(i + 1))));
  }
  return RootAndChildrenEntries(std::move(children));
}

TEST(SmallBlockStream, EveryLayoutGivesEachSmallStreamItsBytes) {
  const struct {
    const char* name;
    Placement placement;
  } cases[] = {
      {"contiguous", Placement::kSequential},
      {"backwards", Placement::kReversed},
      {"interleaved", Placement::kInterleaved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuildOptions options;
    options.placement = c.placement;
    MemoryPlatform platform;
    platform.AddFile("in.cfb", BuildCompoundFile(SmallStreams(), options).bytes());
    ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << LastLine(platform.StandardOutput());
    for (int i = 0; i < kStreams; ++i) {
      const MemoryPlatform::Node* file = platform.Find("out/S" + std::to_string(i));
      ASSERT_NE(file, nullptr) << i;
      ASSERT_TRUE(file->contents == PatternBytes(kStreamSize, static_cast<uint32_t>(i + 1))) << i;
    }
  }
}

// The data may end within its last big block where the file ends: the small streams there are
// read up to the data's end and no further.
TEST(SmallBlockStream, DataThatEndsWithTheFileWithinABlockGivesItsLastStreams) {
  CompoundFile file = BuildCompoundFile(SmallStreams());
  const std::vector<int32_t>& chain = file.layout().entries[0].chain;
  ASSERT_EQ(chain.back(), file.SectorCount() - 1) << "the data is expected at the end of the file";
  // 500 streams of 47 small blocks of 64 bytes: 1,504,000 bytes, 256 of them in the last block.
  file.Truncate(file.SectorOffset(chain.back()) + 256);
  MemoryPlatform platform;
  platform.AddFile("in.cfb", file.bytes());
  ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << LastLine(platform.StandardOutput());
  for (int i : {0, kStreams - 2, kStreams - 1}) {
    const MemoryPlatform::Node* written = platform.Find("out/S" + std::to_string(i));
    ASSERT_NE(written, nullptr) << i;
    EXPECT_TRUE(written->contents == PatternBytes(kStreamSize, static_cast<uint32_t>(i + 1))) << i;
  }
}

// A block that the load only followed and that then fails when read ends the run there, with
// the position of the block that the read began at; a fault at its second read is never met.
TEST(SmallBlockStream, EachBlockIsReadOnceAndAFailedReadEndsTheRunThere) {
  CompoundFile file = BuildCompoundFile(SmallStreams());
  const std::vector<int32_t>& chain = file.layout().entries[0].chain;
  // A block at the start of what the reads of small blocks take in at a time (4 KiB, eight
  // blocks), so that the reads of the blocks before it do not bring it in.
  const int64_t at = file.SectorOffset(chain[1600]);
  {
    SCOPED_TRACE("every read of the block fails");
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    platform.Inject({MemoryPlatform::FileCall::kRead, "in.cfb", 1,
                     MemoryPlatform::FaultEffect::kFail, at, true});
    EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 99);
    char position[16];
    std::snprintf(position, sizeof position, "%08X", static_cast<unsigned>(at));
    EXPECT_EQ(LastLine(platform.StandardOutput()),
              "Block read error:" + std::string(position) + ",l=512");
    // The streams before that block were written whole.
    const MemoryPlatform::Node* first = platform.Find("out/S0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->contents == PatternBytes(kStreamSize, 1));
  }
  {
    SCOPED_TRACE("a second read of the block would fail");
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    platform.Inject({MemoryPlatform::FileCall::kRead, "in.cfb", 2,
                     MemoryPlatform::FaultEffect::kFail, at, true});
    EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << LastLine(platform.StandardOutput());
    const MemoryPlatform::Node* last = platform.Find("out/S" + std::to_string(kStreams - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->contents == PatternBytes(kStreamSize, kStreams));
  }
}

// The run reads the source as it goes: a source cut short while it runs ends the run with the
// read error of the first block it no longer gives, where the walk reaches it, and what was
// written before stays. Here the directory is larger than what is kept as read, so its later
// records are read only when the walk reaches them.
TEST(SmallBlockStream, ASourceCutShortDuringTheRunEndsItWhereTheWalkReachesTheCut) {
  constexpr int kMany = 10000;  // 10,001 records of 128 bytes: more than 1 MiB of directory
  std::vector<EntryDesc> children;
  for (int i = 0; i < kMany; ++i) {
    std::string name = "S" + std::to_string(i);
    children.push_back(StreamEntry(std::u16string(name.begin(), name.end()),
                                   PatternBytes(100, static_cast<uint32_t>(i + 1))));
  }
  CompoundFile file = BuildCompoundFile(RootAndChildrenEntries(std::move(children)));
  // The record of the 9,000th stream, in a directory block that the load only checked.
  const int64_t at = file.DirRecordOffset(9001) / 512 * 512;
  MemoryPlatform platform;
  platform.AddFile("in.cfb", file.bytes());
  platform.Inject({MemoryPlatform::FileCall::kRead, "in.cfb", 1,
                   MemoryPlatform::FaultEffect::kEnded, at, true});
  EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 99);
  // The source is read through a buffer of its own, so the cut shows at the block whose read
  // first takes in the cut's byte: that block or one up to 4 KiB before it.
  const std::string last = LastLine(platform.StandardOutput());
  ASSERT_TRUE(last.starts_with("Block read error:") && last.ends_with(",l=512")) << last;
  const int64_t failed = std::stoll(last.substr(17, 8), nullptr, 16);
  EXPECT_LE(failed, at);
  EXPECT_GT(failed, at - 4096);
  // The streams whose records lie before the failed block were written whole.
  for (int i : {0, 4999, 8950}) {
    const MemoryPlatform::Node* written = platform.Find("out/S" + std::to_string(i));
    ASSERT_NE(written, nullptr) << i;
    EXPECT_TRUE(written->contents == PatternBytes(100, static_cast<uint32_t>(i + 1))) << i;
  }
  EXPECT_EQ(platform.Find("out/S9000"), nullptr);
}

// A small block stream that ends one byte into its last small block holds that block too: a
// stream whose chain takes every small block, the last one's single byte included, is copied
// whole, while one that claims a block more than the stream holds, and so must come back to a
// block it took already, ends the run as circular.
TEST(SmallBlockStream, TheLastPartialSmallBlockIsOneOfTheBlocksAChainMayTake) {
  constexpr int32_t kWholeBlocks = 20;
  constexpr int32_t kSize = kWholeBlocks * 64 + 1;
  const std::vector<uint8_t> content = PatternBytes(kSize, 4);
  const struct {
    const char* what;
    bool claimsABlockMore;
    int exitStatus;
    std::string lastLine;
  } kCases[] = {
      {"every small block, the last partial one included", false, 0, ExpectedFileLine("S", kSize)},
      {"a block more than the stream holds", true, 99, "Loop in block chain."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CompoundFile file = RootAndChildren({StreamEntry(u"S", content)});
    // The stream takes the small blocks from 0 on, in order; the root's data ends where the
    // stream does, one byte into the last of them.
    const std::vector<int32_t>& chain = file.layout().entries[1].chain;
    ASSERT_EQ(chain.size(), size_t{kWholeBlocks} + 1);
    for (size_t k = 0; k < chain.size(); ++k) ASSERT_EQ(chain[k], static_cast<int32_t>(k));
    file.SetEntrySize(0, kSize);
    if (c.claimsABlockMore) {
      // The last whole block leads back to the first, and the stream claims a block more than
      // the small block stream holds.
      file.SetMiniFatEntry(chain[kWholeBlocks - 1], chain.front());
      file.SetEntrySize(1, kSize + 64);
    }
    InMemoryRun run(file.bytes());
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.LastLine(), c.lastLine);
    if (!c.claimsABlockMore) {
      ASSERT_NE(run.Output("S"), nullptr);
      EXPECT_TRUE(run.Output("S")->contents == content);
    }
  }
}

}  // namespace
}  // namespace skavn::testing
