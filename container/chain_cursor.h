#pragma once

#include <cstdint>

#include "container/big_block_table.h"
#include "container/block_gather.h"
#include "container/block_reader.h"
#include "container/chain_guard.h"
#include "container/small_block_stream.h"
#include "container/small_block_table.h"

namespace skavn {

// Follows one chain of blocks from its start for a given number of bytes: big blocks of the
// file along the BAT, or small blocks of the small block stream along the SBAT. It yields the
// chain in extents: the blocks of one extent are checked as they are reached, in the order a
// block-by-block read would reach them, so a damaged chain ends the run at the same block with
// the same message however it is read, and a chain longer than the file could hold ends it as
// circular. The blocks of an extent are then read in as few reads as their places allow.
class ChainCursor {
 public:
  // A chain of big blocks, read through `gather`.
  ChainCursor(BlockReader& reader, const BigBlockTable& bat, BlockGather& gather, int32_t start,
              int32_t size);
  // A chain of small blocks; `gather` keeps their numbers.
  ChainCursor(const SmallBlockStream& smallBlocks, const SmallBlockTable& sbat, BlockGather& gather,
              int32_t start, int32_t size);

  int32_t Remaining() const { return size_ - done_; }
  int32_t BlockSize() const { return blockSize_; }

  // Checks the following blocks, up to `limit` bytes in whole blocks (or to the chain's end),
  // and returns how many bytes they hold: the next extent, which ReadExtent then reads. 0 when
  // `limit` holds no whole block.
  int64_t NextExtent(int64_t limit);
  // Reads the extent that NextExtent checked into `destination`.
  void ReadExtent(uint8_t* destination);
  // The blocks of that extent, in the chain's order.
  const BlockGather& ExtentBlocks() const { return gather_; }

  // The next block, or the rest of the chain when that is shorter, checked and read into
  // `destination`; returns its length.
  int32_t ReadPiece(uint8_t* destination);

 private:
  // Ends the run unless `block` can give the next `length` bytes of the chain.
  void CheckBlock(int32_t block, int32_t length) const;
  int32_t NextBlock(int32_t block) const;

  BlockReader* reader_ = nullptr;
  const BigBlockTable* bat_ = nullptr;
  const SmallBlockStream* smallBlocks_ = nullptr;
  const SmallBlockTable* sbat_ = nullptr;
  BlockGather& gather_;
  int32_t blockSize_;
  int32_t size_;
  int32_t done_ = 0;
  int32_t block_;
  ChainGuard guard_;
  // The length of the extent that NextExtent checked.
  int64_t extentLength_ = 0;
};

}  // namespace skavn
