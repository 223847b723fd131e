#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "container/block_reader.h"
#include "container/container.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// The block reader over `bytes` as "in.cfb", its header read.
struct OpenedReader {
  explicit OpenedReader(std::vector<uint8_t> bytes)
      : reader(WithSource(platform, std::move(bytes)), "in.cfb") {
    // Must come before any block is read: the sector size that places the blocks comes from the
    // header.
    reader.ReadHeader();
  }
  // The whole source with its header, so an index into it is a file offset.
  const std::vector<uint8_t>& File() const { return platform.Find("in.cfb")->contents; }

  // Declared before `reader`, whose initializer already puts the source into it; members are
  // constructed in order of declaration.
  MemoryPlatform platform;
  BlockReader reader;
};

// A header followed by `blocks` sectors of pattern bytes (and `tail` bytes of a cut one).
std::vector<uint8_t> FileOf(int shift, int blocks, int tail = 0) {
  BuildOptions options;
  options.sectorShift = static_cast<uint16_t>(shift);
  std::vector<uint8_t> bytes = RawCompoundFile(options).bytes();
  // One sector more than `blocks`, for the header: shift 9, 2 blocks and a tail of 200 give 3 *
  // 512 + 200 = 1736 bytes.
  size_t size = (size_t{1} << shift) * static_cast<size_t>(blocks + 1) + static_cast<size_t>(tail);
  std::vector<uint8_t> pattern = PatternBytes(size);
  // The pattern covers the full size, but only what follows the header's bytes is appended, so the
  // total must not be less than the header's length.
  bytes.insert(bytes.end(), pattern.begin() + static_cast<long>(bytes.size()), pattern.end());
  return bytes;
}

// A read succeeds once `minLen` bytes are there. In the 1736-byte file block 2 starts at 1536: 200
// bytes are left, enough for 128, and the other 312 of the buffer must hold kUnreadFill. The two
// huge numbers check the width of the offset: block 2^23 lies at 2^32 + 512, which cut to 32 bits
// would be 512, a readable block.
TEST(ReadBigBlock, ShortReadsFillTheRestAndMissingMinimumsFail) {
  static const struct {
    const char* what;
    int blocks;
    int tail;
    int32_t block;
    int32_t maxLen;
    int32_t minLen;
    int32_t filled;  // bytes expected from the file, or -1 for the failure
  } kCases[] = {
      {"whole block", 3, 0, 1, 512, 512, 512},
      {"cut after 200 bytes, 128 needed", 2, 200, 2, 512, 128, 200},
      {"cut after 100 bytes, 128 needed", 2, 100, 2, 512, 128, -1},
      {"exactly the minimum left", 2, 128, 2, 512, 128, 128},
      {"one byte short of a whole block", 2, 511, 2, 512, 512, -1},
      {"block at the end of the file", 2, 0, 2, 512, 4, -1},
      {"block number near 2^23", 2, 0, 1 << 23, 512, 4, -1},
      {"largest block number", 2, 0, INT32_MAX, 512, 4, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenedReader opened(FileOf(9, c.blocks, c.tail));
    std::vector<uint8_t> buffer(static_cast<size_t>(c.maxLen));
    std::string message = FatalMessageOf(
        [&] { opened.reader.ReadBigBlock(buffer.data(), c.block, c.maxLen, c.minLen); });
    if (c.filled < 0) {
      EXPECT_EQ(message, "Reading beyound end of file.");
      continue;
    }
    ASSERT_EQ(message, "");
    const std::vector<uint8_t>& file = opened.File();
    // The failing cases have left the loop by now, so `c.block + 1` is not computed for INT32_MAX,
    // where it would overflow.
    size_t start = static_cast<size_t>(c.block + 1) * 512;
    for (int32_t i = 0; i < c.maxLen; ++i) {
      uint8_t expected = i < c.filled ? file[start + static_cast<size_t>(i)] : kUnreadFill;
      ASSERT_EQ(buffer[static_cast<size_t>(i)], expected) << "byte " << i;
    }
  }
}

// Block -1 works out to offset 0 by the usual formula; -2 and -100 would give negative offsets and
// are expected to read from 0 as well.
TEST(ReadBigBlock, BlocksBelowZeroReadFromTheStartOfTheFile) {
  OpenedReader opened(FileOf(9, 1));
  const std::vector<uint8_t>& file = opened.File();
  uint8_t buffer[512];
  for (int32_t block : {-1, -2, -100}) {
    SCOPED_TRACE(block);
    opened.reader.ReadBigBlock(buffer, block, 512, 512);
    EXPECT_TRUE(std::equal(buffer, buffer + 512, file.begin()));
  }
}

TEST(ReadBigBlock, TheSectorSizePlacesBlocks) {
  for (int shift : {7, 9, 12}) {
    SCOPED_TRACE(shift);
    OpenedReader opened(FileOf(shift, 5));
    const std::vector<uint8_t>& file = opened.File();
    uint8_t buffer[16];
    opened.reader.ReadBigBlock(buffer, 3, 16, 16);
    // Block 3 follows four sectors: byte 512 for shift 7, 2048 for shift 9 and 16384 for shift 12.
    EXPECT_TRUE(std::equal(buffer, buffer + 16, file.begin() + (4 << shift)));
  }
}

TEST(ReadBigBlock, ConsecutiveBlocksNeedNoFurtherRead) {
  OpenedReader opened(FileOf(9, 40));
  uint8_t buffer[512];
  opened.reader.ReadBigBlock(buffer, 10, 512, 512);
  // Counted after block 10, so whatever that read cost is left out; blocks 11 to 17, bytes 0x1800
  // to 0x25FF, must then come from data already held.
  int64_t reads = opened.platform.SourceReads();
  for (int32_t block = 11; block < 18; ++block) {
    opened.reader.ReadBigBlock(buffer, block, 512, 512);
  }
  EXPECT_EQ(opened.platform.SourceReads(), reads);
}

TEST(ReadAt, AFileThatShrankGivesTheBlockReadError) {
  // The file was cut after its size was taken: the last block, block 19 at byte 0x2800, lies
  // beyond what the header's read brought in, and the read of it finds the file ended.
  OpenedReader opened(FileOf(9, 20));
  opened.platform.Inject(
      {MemoryPlatform::FileCall::kRead, "in.cfb", 1, MemoryPlatform::FaultEffect::kEnded, 0x2800});
  uint8_t buffer[512];
  // Block 19 ends at 0x2A00, exactly the size of the 20-block file, so it passes the check against
  // the known size and the failure comes from the read itself. The message gives the offset in hex
  // and the length in decimal.
  EXPECT_EQ(FatalMessageOf([&] { opened.reader.ReadBigBlock(buffer, 19, 512, 512); }),
            "Block read error:00002800,l=512");
}

TEST(SmallBlockStream, ChecksTheNumberAndTheEndOfTheSmallBlocks) {
  static const struct {
    const char* what;
    size_t streamLength;
    int32_t block;
    int32_t length;
    const char* message;
  } kCases[] = {
      {"before the root entry is read", 0, 0, 64, "Small block read behind end of stream"},
      {"negative number", 256, -2, 64, "Invalid small block number:FFFFFFFE"},
      {"ends exactly at the end", 256, 3, 64, ""},
      {"starts exactly at the end", 256, 4, 64, "Small block read behind end of stream"},
      {"far beyond the end", 256, INT32_MAX, 64, "Small block read behind end of stream"},
      {"shorter rest is enough", 250, 3, 58, ""},
      {"shorter rest is not enough", 250, 3, 64, "Small block read behind end of stream"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The root's data: one small stream of 256 bytes, of which the root claims streamLength.
    std::vector<EntryDesc> entries =
        RootAndChildrenEntries({StreamEntry(u"S", PatternBytes(256, 7))});
    if (c.streamLength > 0) entries[0].sizeOverride = static_cast<int32_t>(c.streamLength);
    CompoundFile file = BuildCompoundFile(entries);
    LoadedContainer loaded(file.bytes());
    loaded.container.LoadAllocationTables();
    if (c.streamLength > 0) {
      loaded.container.LoadDirectory();
      loaded.container.LoadSmallBlockStream(loaded.container.Directory().Entry(0));
    }
    const SmallBlockStream& smallBlocks = loaded.container.LoadedSmallBlockStream();
    uint8_t buffer[64];
    EXPECT_EQ(FatalMessageOf([&] {
                smallBlocks.CheckBlock(c.block, c.length);
                smallBlocks.Read(smallBlocks.BlockOffset(c.block), buffer, c.length);
              }),
              c.message);
    if (std::string(c.message).empty()) {
      const uint8_t* stream =
          file.bytes().data() + file.SectorOffset(file.layout().entries[0].chain[0]);
      size_t offset = static_cast<size_t>(c.block) * 64;
      EXPECT_TRUE(std::equal(buffer, buffer + c.length, stream + offset));
    }
  }
}

}  // namespace
}  // namespace skavn::testing
