#include "container/chain_cursor.h"

#include <algorithm>

namespace skavn {

ChainCursor::ChainCursor(const ChainBlocks& blocks, BlockGather& gather, int32_t start,
                         int32_t size)
    : blocks_(blocks),
      gather_(gather),
      chain_(blocks, start),
      blockSize_(blocks.BlockSize()),
      size_(std::max(size, 0)) {}

int64_t ChainCursor::NextExtent(int64_t limit) {
  limit = std::min<int64_t>(limit, Remaining());
  // A block read in part would leave the rest of it behind.
  if (limit < Remaining()) limit = limit / blockSize_ * blockSize_;
  gather_.Clear();
  extentLength_ = 0;
  while (extentLength_ < limit) {
    auto piece = static_cast<int32_t>(std::min<int64_t>(blockSize_, limit - extentLength_));
    int32_t block = chain_.Take();
    blocks_.CheckBlock(block, piece);
    gather_.Add(block);
    extentLength_ += piece;
  }
  done_ += static_cast<int32_t>(extentLength_);
  return extentLength_;
}

void ChainCursor::ReadExtent(uint8_t* destination) {
  if (extentLength_ > 0) blocks_.ReadBlocks(gather_, destination, extentLength_);
}

int32_t ChainCursor::ReadPiece(uint8_t* destination) {
  // At the chain's end the limit is 0: nothing is read and 0 is returned.
  auto piece = static_cast<int32_t>(NextExtent(std::min(Remaining(), blockSize_)));
  ReadExtent(destination);
  return piece;
}

}  // namespace skavn
