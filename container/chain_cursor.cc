/*
 * Walks a chain of blocks with one code path for both kinds: a set smallBlocks_ selects the small
 * block stream and the SBAT, otherwise the reader and the BAT serve. NextExtent checks blocks,
 * gathers their numbers and moves the cursor on. ReadExtent then fetches the data of that gathered
 * list, so it belongs after NextExtent and before the next call of it.
 */
#include "container/chain_cursor.h"

#include <algorithm>

namespace skavn {

// A negative size becomes 0, so such a chain yields no bytes and its start block is not checked.
ChainCursor::ChainCursor(BlockReader& reader, const BigBlockTable& bat, BlockGather& gather,
                         int32_t start, int32_t size)
    : reader_(&reader),
      bat_(&bat),
      gather_(gather),
      blockSize_(reader.Header().BlockSize()),
      size_(std::max(size, 0)),
      block_(start),
      guard_(reader.BlocksHeld()) {}

ChainCursor::ChainCursor(const SmallBlockStream& smallBlocks, const SmallBlockTable& sbat,
                         BlockGather& gather, int32_t start, int32_t size)
    : smallBlocks_(&smallBlocks),
      sbat_(&sbat),
      gather_(gather),
      blockSize_(smallBlocks.BlockSize()),
      size_(std::max(size, 0)),
      block_(start),
      guard_(smallBlocks.BlocksHeld()) {}

void ChainCursor::CheckBlock(int32_t block, int32_t length) const {
  if (smallBlocks_) return smallBlocks_->CheckBlock(block, length);
  CheckBigBlockNumber(block);
  // Passing the length as both limits demands the whole piece, yet lets the file end inside the
  // last block once the chain's own bytes are there.
  reader_->CheckReadable(reader_->BigBlockPosition(block), length, length);
}

int32_t ChainCursor::NextBlock(int32_t block) const {
  return smallBlocks_ ? sbat_->Next(block) : bat_->Next(block);
}

int64_t ChainCursor::NextExtent(int64_t limit) {
  // With 512-byte blocks and 1300 bytes remaining, a limit of 1200 is cut to 1024, while a limit
  // of 2000 becomes 1300 and ends with a piece of 276.
  limit = std::min<int64_t>(limit, Remaining());
  // A block read in part would leave the rest of it behind.
  if (limit < Remaining()) limit = limit / blockSize_ * blockSize_;
  gather_.Clear();
  extentLength_ = 0;
  while (extentLength_ < limit) {
    auto piece = static_cast<int32_t>(std::min<int64_t>(blockSize_, limit - extentLength_));
    guard_.BeforeRead();
    CheckBlock(block_, piece);
    gather_.Add(block_);
    extentLength_ += piece;
    // Looked up even after the last piece, but checked only when more bytes are needed, so a
    // negative end marker passes here.
    block_ = NextBlock(block_);
  }
  done_ += static_cast<int32_t>(extentLength_);
  return extentLength_;
}

void ChainCursor::ReadExtent(uint8_t* destination) {
  if (!smallBlocks_) return reader_->ReadGatheredBlocks(gather_, destination, extentLength_);
  int64_t offset = 0;
  for (int32_t block : gather_.Blocks()) {
    int64_t piece = std::min<int64_t>(blockSize_, extentLength_ - offset);
    smallBlocks_->Read(smallBlocks_->BlockOffset(block), destination + offset, piece);
    offset += piece;
  }
}

int32_t ChainCursor::ReadPiece(uint8_t* destination) {
  // At the chain's end the limit is 0: nothing is read and 0 is returned.
  auto piece = static_cast<int32_t>(NextExtent(std::min(Remaining(), blockSize_)));
  ReadExtent(destination);
  return piece;
}

}  // namespace skavn
