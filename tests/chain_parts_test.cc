// The parts that follow and read chains, each on its own: the cache of blocks read again, the
// gather that reads an extent's blocks in as few reads as their places allow, the cursor that
// yields a chain in checked extents, and the kept blocks of a table's chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "container/block_cache.h"
#include "container/block_gather.h"
#include "container/block_reader.h"
#include "container/chain_blocks.h"
#include "container/chain_cursor.h"
#include "container/kept_blocks.h"
#include "platform/memory/memory_platform.h"
#include "platform/source_stream.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

std::string Text(const uint8_t* bytes, size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Fills a slot with `text`.
auto Fill(std::string text, int& reads) {
  return [text = std::move(text), &reads](uint8_t* into) {
    ++reads;
    std::copy(text.begin(), text.end(), into);
  };
}

TEST(BlockCache, APlaceIsReadOnceWhileItIsKeptAndAgainOnceAnotherTookItsSlot) {
  BlockCache cache;
  cache.Reserve(4, 4);  // one slot: every place takes it from the one before
  int reads = 0;
  EXPECT_EQ(Text(cache.Block(7, Fill("AAAA", reads)), 4), "AAAA");
  EXPECT_EQ(Text(cache.Block(7, Fill("XXXX", reads)), 4), "AAAA");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(Text(cache.Block(9, Fill("BBBB", reads)), 4), "BBBB");
  EXPECT_EQ(Text(cache.Block(7, Fill("CCCC", reads)), 4), "CCCC");
  EXPECT_EQ(reads, 3);
  cache.Forget();
  EXPECT_EQ(Text(cache.Block(7, Fill("DDDD", reads)), 4), "DDDD");
  EXPECT_EQ(reads, 4);
}

// A slot that straddled two pages would cost two of them each time it is read into or copied
// from: slots of a page start on a page boundary, smaller ones never cross one.
TEST(BlockCache, NoSlotCrossesAPageBoundary) {
  for (int32_t blockSize : {4096, 512}) {
    SCOPED_TRACE(std::to_string(blockSize) + "-byte slots");
    BlockCache cache;
    cache.Reserve(64 << 10, blockSize);
    int reads = 0;
    for (int place = 0; place < 256; ++place) {
      const auto slot = reinterpret_cast<uintptr_t>(
          cache.Block(place, Fill(std::string(static_cast<size_t>(blockSize), 'x'), reads)));
      EXPECT_EQ(slot % static_cast<uintptr_t>(blockSize), 0u) << place;
    }
  }
}

// A read that ends the run has overwritten part of the slot: what the slot held before may
// not be given out again as if it were kept.
TEST(BlockCache, AReadThatEndsTheRunLeavesTheSlotEmpty) {
  BlockCache cache;
  cache.Reserve(4, 4);
  int reads = 0;
  cache.Block(7, Fill("AAAA", reads));
  EXPECT_EQ(FatalMessageOf([&] {
              cache.Block(9, [](uint8_t* into) {
                std::memcpy(into, "BB", 2);
                Fatal(std::string("Block read error:00000200,l=4"));
              });
            }),
            "Block read error:00000200,l=4");
  EXPECT_EQ(Text(cache.Block(7, Fill("AAAA", reads)), 4), "AAAA");
  EXPECT_EQ(reads, 2);
}

// A file of `blocks` 16-byte blocks after a 16-byte "header", each byte its offset's low byte
// mixed with the block's number, so that every block differs.
std::vector<uint8_t> BlockFile(int blocks) {
  return PatternBytes(static_cast<size_t>(blocks + 1) * 16, 3);
}

std::string BlockBytes(const std::vector<uint8_t>& file, int32_t block, int64_t length) {
  return Text(file.data() + (int64_t{block} + 1) * 16, static_cast<size_t>(length));
}

TEST(BlockGather, ReadsTheChainsOrderInOneReadPerRunOfNeighboursInTheFile) {
  const struct {
    const char* what;
    std::vector<int32_t> chain;
    int64_t length;
    int64_t reads;
  } kCases[] = {
      {"in file order", {2, 3, 4}, 48, 1},
      {"backwards", {4, 3, 2}, 48, 1},
      {"neighbours, one far away, one repeated", {5, 3, 4, 9, 3}, 74, 2},
      {"a repeated block last and cut: the whole one is read", {4, 3, 4}, 37, 1},
      {"nothing follows anything", {8, 2, 5}, 48, 3},
  };
  const std::vector<uint8_t> file = BlockFile(12);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file);
    SourceStream source(platform, "in.cfb");
    BlockGather gather;
    gather.Clear();
    std::string expected;
    for (size_t place = 0; place < c.chain.size(); ++place) {
      gather.Add(c.chain[place]);
      int64_t piece = place + 1 < c.chain.size() ? 16 : c.length - 16 * int64_t(place);
      expected += BlockBytes(file, c.chain[place], piece);
    }
    std::vector<uint8_t> destination(static_cast<size_t>(c.length));
    int64_t before = platform.SourceReads();
    ASSERT_TRUE(gather.ReadInto(source, 16, c.length, destination.data()));
    EXPECT_EQ(Text(destination.data(), destination.size()), expected);
    EXPECT_EQ(platform.SourceReads() - before, c.reads);
  }
}

// Blocks of 4 bytes linked by a table, each read as four copies of its number's letter ('a'
// for 0); the blocks named in `damaged` fail their check with "bad <number>".
class LetterBlocks final : public ChainBlocks {
 public:
  LetterBlocks(std::map<int32_t, int32_t> next, int64_t held)
      : next_(std::move(next)), held_(held) {}

  int32_t BlockSize() const override { return 4; }
  int64_t BlocksHeld() const override { return held_; }
  int32_t Next(int32_t block) const override {
    auto found = next_.find(block);
    return found == next_.end() ? -2 : found->second;
  }
  void CheckBlock(int32_t block, int32_t length) const override {
    checks.emplace_back(block, length);
    if (block < 0 || damaged.count(block)) Fatal("bad " + std::to_string(block));
  }
  void ReadBlocks(BlockGather& gather, uint8_t* destination, int64_t length) const override {
    for (int64_t k = 0; k < length; ++k) {
      destination[k] = static_cast<uint8_t>('a' + gather.Blocks()[static_cast<size_t>(k / 4)]);
    }
  }

  std::map<int32_t, int32_t> next_;
  int64_t held_;
  std::map<int32_t, bool> damaged;
  mutable std::vector<std::pair<int32_t, int32_t>> checks;
};

std::string ReadAll(ChainCursor& cursor, int64_t limit) {
  std::string bytes;
  while (cursor.Remaining() > 0) {
    int64_t length = cursor.NextExtent(limit);
    std::string extent(static_cast<size_t>(length), '\0');
    cursor.ReadExtent(reinterpret_cast<uint8_t*>(extent.data()));
    bytes += extent;
  }
  return bytes;
}

TEST(ChainCursor, YieldsWholeBlocksWithinTheLimitAndChecksEachInTheChainsOrder) {
  LetterBlocks blocks({{3, 1}, {1, 4}, {4, 0}}, 8);
  BlockGather gather;
  ChainCursor cursor(blocks, gather, 3, 14);
  EXPECT_EQ(cursor.NextExtent(11), 8);  // two whole blocks; the third would be read in part
  EXPECT_EQ(cursor.ExtentBlocks().Blocks(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(cursor.NextExtent(3), 0);  // no whole block fits
  uint8_t piece[4];
  EXPECT_EQ(cursor.ReadPiece(piece), 4);
  EXPECT_EQ(Text(piece, 4), "eeee");
  EXPECT_EQ(cursor.NextExtent(100), 2);  // the rest: half of the last block
  EXPECT_EQ(cursor.Remaining(), 0);
  EXPECT_EQ(blocks.checks,
            (std::vector<std::pair<int32_t, int32_t>>{{3, 4}, {1, 4}, {4, 4}, {0, 2}}));
}

TEST(ChainCursor, FaultsEndTheRunAtTheBlockTheyBelongTo) {
  const struct {
    const char* what;
    std::map<int32_t, int32_t> next;
    int32_t damaged;
    int32_t size;
    const char* message;
  } kCases[] = {
      {"a damaged third block", {{0, 1}, {1, 2}}, 2, 12, "bad 2"},
      {"the chain ends early", {{0, 1}}, -1, 12, "bad -2"},
      // Three blocks held: a fourth turn of the loop is one more than a sound chain names.
      {"a loop", {{0, 1}, {1, 0}}, -1, 16, "Loop in block chain."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    LetterBlocks blocks(c.next, 3);
    if (c.damaged >= 0) blocks.damaged[c.damaged] = true;
    BlockGather gather;
    ChainCursor cursor(blocks, gather, 0, c.size);
    EXPECT_EQ(FatalMessageOf([&] { ReadAll(cursor, 100); }), c.message);
  }
}

// Each cursor keeps its extent in the gather it was given: two read side by side, each with
// its own, do not disturb each other.
TEST(ChainCursor, CursorsWithTheirOwnGathersReadSideBySide) {
  LetterBlocks blocks({{0, 1}, {1, 2}, {5, 6}, {6, 7}}, 8);
  BlockGather first;
  BlockGather second;
  ChainCursor a(blocks, first, 0, 12);
  ChainCursor b(blocks, second, 5, 12);
  std::string fromA;
  std::string fromB;
  while (a.Remaining() > 0 || b.Remaining() > 0) {
    for (auto [cursor, bytes] : {std::pair{&a, &fromA}, std::pair{&b, &fromB}}) {
      if (cursor->Remaining() == 0) continue;
      uint8_t piece[4];
      int32_t length = cursor->ReadPiece(piece);
      *bytes += Text(piece, static_cast<size_t>(length));
    }
  }
  EXPECT_EQ(fromA, "aaaabbbbcccc");
  EXPECT_EQ(fromB, "ffffgggghhhh");
}

// The reader over a header of `shift` and `blocks` blocks of pattern bytes behind it, the
// source cut after `kept` bytes where that is given; `file` keeps every byte.
struct Reader {
  Reader(int shift, int blocks, int64_t kept = -1) {
    // The writer makes headers of up to 64 KiB sectors; larger ones are set in its header.
    BuildOptions options;
    options.sectorShift = static_cast<uint16_t>(std::min(shift, 12));
    CompoundFile header = RawCompoundFile(options);
    header.SetHeader(HeaderU16::kSectorShift, static_cast<uint16_t>(shift));
    std::vector<uint8_t> bytes(header.bytes().begin(), header.bytes().begin() + 512);
    size_t size = (size_t{1} << shift) * static_cast<size_t>(blocks + 1);
    std::vector<uint8_t> pattern = PatternBytes(size, 5);
    bytes.insert(bytes.end(), pattern.begin() + static_cast<long>(bytes.size()), pattern.end());
    file = bytes;
    if (kept >= 0) bytes.resize(static_cast<size_t>(kept));
    platform.AddFile("in.cfb", std::move(bytes));
    reader.emplace(platform, "in.cfb");
    reader->ReadHeader();
  }
  std::string At(int64_t position, size_t length) const {
    return Text(file.data() + position, length);
  }

  std::vector<uint8_t> file;
  MemoryPlatform platform;
  std::optional<BlockReader> reader;
};

// Up to 1 MiB of a table's blocks are read as the load reaches them and kept; beyond that
// the blocks are read when asked for.
TEST(KeptBlocks, UpTo1MiBIsKeptAsReadAndMoreIsReadWhenAskedFor) {
  for (int count : {2048, 2049}) {
    SCOPED_TRACE(std::to_string(count) + " blocks of 512 bytes");
    Reader source(9, 2100);
    KeptBlocks kept;
    kept.Reset(*source.reader);
    // From the end of the file backwards, so that the chain is not the file's order.
    for (int k = 0; k < count; ++k) kept.Add(2099 - k, 512);
    const int64_t readsAfterLoad = source.platform.SourceReads();
    for (int place : {0, 1000, count - 1}) {
      int64_t block = 2099 - place;
      EXPECT_EQ(Text(kept.Bytes(int64_t{place} * 512 + 128), 128),
                source.At((block + 1) * 512 + 128, 128))
          << place;
    }
    EXPECT_EQ(source.platform.SourceReads() > readsAfterLoad, count > 2048);
  }
}

// With blocks larger than a page, a record asked for costs the page around it; a page that
// the file does not reach reads as the fill byte.
TEST(KeptBlocks, LargeBlocksAreReadAPageAtATime) {
  // Block 3 holds only its first 4 KiB and 8 bytes: a table needs only its first entry.
  Reader source(20, 4, (4 << 20) + 4104);
  KeptBlocks kept;
  kept.Reset(*source.reader);
  kept.Add(1, 1 << 20);
  kept.Add(3, 4);  // the second block passes 1 MiB: both are read when asked for
  const int64_t bytesAfterLoad = source.platform.SourceBytesRead();
  EXPECT_EQ(Text(kept.Bytes(0x12380), 128), source.At((2 << 20) + 0x12380, 128));
  EXPECT_EQ(source.platform.SourceBytesRead() - bytesAfterLoad, 4096);
  EXPECT_EQ(Text(kept.Bytes((1 << 20) + 4096), 8), source.At((4 << 20) + 4096, 8));
  EXPECT_EQ(source.platform.SourceBytesRead() - bytesAfterLoad, 4096 + 8);
  EXPECT_EQ(Text(kept.Bytes((1 << 20) + 0x80000), 4), std::string(4, '\xF6'));
  EXPECT_EQ(source.platform.SourceBytesRead() - bytesAfterLoad, 4096 + 8);
}

// Beyond what is kept, blocks up to a page are read again one at a time, each once while it
// is kept; a last block that the file cuts short is completed with the fill byte.
TEST(KeptBlocks, SmallBlocksAreReadAgainOneAtATime) {
  Reader source(9, 2100, int64_t{2100} * 512 + 300);
  KeptBlocks kept;
  kept.Reset(*source.reader);
  // 2,048 blocks kept as read, then one more that the file holds and one that it cuts.
  for (int k = 0; k < 2048; ++k) kept.Add(k, 512);
  kept.Add(2080, 512);
  kept.Add(2099, 128);
  const int64_t reads = source.platform.SourceReads();
  EXPECT_EQ(Text(kept.Bytes(2048 * 512 + 64), 64), source.At((2080 + 1) * 512 + 64, 64));
  EXPECT_EQ(Text(kept.Bytes(2048 * 512 + 448), 64), source.At((2080 + 1) * 512 + 448, 64));
  EXPECT_EQ(source.platform.SourceReads() - reads, 1);
  EXPECT_EQ(Text(kept.Bytes(2049 * 512 + 128), 128), source.At(2100 * 512 + 128, 128));
  EXPECT_EQ(Text(kept.Bytes(2049 * 512 + 256), 128),
            source.At(2100 * 512 + 256, 44) + std::string(84, '\xF6'));
  EXPECT_EQ(source.platform.SourceReads() - reads, 2);
}

}  // namespace
}  // namespace skavn::testing
