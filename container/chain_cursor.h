#pragma once

#include <cstdint>

#include "container/block_gather.h"
#include "container/chain.h"
#include "container/chain_blocks.h"

namespace skavn {

// Follows one chain of blocks from its start for a given number of bytes, big blocks of the
// file or small blocks of the small block stream alike. It yields the chain in extents: the
// blocks of one extent are checked as they are reached, in the order a block-by-block read
// would reach them, so a damaged chain ends the run at the same block with the same message
// however it is read, and a chain longer than its blocks could hold ends it as circular. The
// blocks of an extent are then read in as few reads as their places allow.
//
// An extent's block numbers are kept in `gather`, which the cursor borrows from its caller so
// that, once grown, it costs no allocation from stream to stream: a gather serves one live
// cursor.
class ChainCursor {
 public:
  ChainCursor(const ChainBlocks& blocks, BlockGather& gather, int32_t start, int32_t size);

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
  const ChainBlocks& blocks_;
  BlockGather& gather_;
  Chain chain_;
  int32_t blockSize_;
  int32_t size_;
  int32_t done_ = 0;
  // The length of the extent that NextExtent checked.
  int64_t extentLength_ = 0;
};

}  // namespace skavn
