#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "container/block_gather.h"
#include "container/chain_blocks.h"
#include "container/small_block_stream.h"
#include "container/small_block_table.h"

namespace skavn {

// The small block stream's small blocks, linked through the SBAT.
class SmallBlocks final : public ChainBlocks {
 public:
  SmallBlocks(const SmallBlockStream& stream, const SmallBlockTable& sbat)
      : stream_(stream), sbat_(sbat) {}

  int32_t BlockSize() const override { return stream_.SmallBlockSize(); }
  int64_t BlocksHeld() const override { return stream_.BlocksHeld(); }
  int32_t Next(int32_t block) const override { return sbat_.Next(block); }
  void CheckBlock(int32_t block, int32_t length) const override {
    stream_.CheckBlock(block, length);
  }
  // Blocks that follow each other in the small block stream are copied as one piece.
  void ReadBlocks(BlockGather& gather, uint8_t* destination, int64_t length) const override {
    const int32_t blockSize = BlockSize();
    const std::vector<int32_t>& blocks = gather.Blocks();
    int64_t offset = 0;
    for (size_t first = 0; first < blocks.size();) {
      const size_t end = first + FollowingInFile(blocks, first, blocks.size() - first);
      int64_t piece = std::min<int64_t>(int64_t{blockSize} * static_cast<int64_t>(end - first),
                                        length - offset);
      stream_.Read(stream_.BlockOffset(blocks[first]), destination + offset, piece);
      offset += piece;
      first = end;
    }
  }

 private:
  const SmallBlockStream& stream_;
  const SmallBlockTable& sbat_;
};

}  // namespace skavn
