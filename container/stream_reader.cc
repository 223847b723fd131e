/*
 * Copies a stream out block by block, or checks a run of big blocks first and copies them together
 * afterwards. Both ways move one position along the chain, under one guard that bounds the blocks
 * read. The gathered list lies in the shared ContainerState, so TakeBlocks must follow its
 * CheckBlocks before another reader gathers.
 */
#include "container/stream_reader.h"

#include <algorithm>
#include <string>

#include "base/fatal.h"
#include "base/hex_text.h"
#include "base/messages.h"
#include "container/allocation_tables.h"
#include "container/block_reader.h"

namespace skavn {

namespace {

// A chain that ends while bytes remain would otherwise read the header as stream data.
void CheckBigBlockNumber(int32_t block) {
  if (block < 0) Fatal(std::string(messages::kInvalidBigBlockNumber) + HexText(block));
}

// Rounds up, so that a partial last block counts: 130 bytes in blocks of 64 make 3.
int64_t SmallBlocksHeld(const ContainerState& state) {
  int64_t length = state.smallBlocks.Size();
  int64_t blockSize = state.header.SmallBlockSize();
  return (length + blockSize - 1) / blockSize;
}

}  // namespace

StreamReader StreamReader::Of(ContainerState& state, const DirEntry& entry) {
  return StreamReader(state, entry.StartBlock(), entry.Size(), entry.InBigBlocks());
}

StreamReader StreamReader::OfBigBlocks(ContainerState& state, int32_t start, int32_t size) {
  return StreamReader(state, start, size, true);
}

// A negative size counts as 0, so such a stream starts with nothing remaining.
StreamReader::StreamReader(ContainerState& state, int32_t start, int32_t size, bool big)
    : state_(state),
      big_(big),
      blockSize_(big ? state.header.BlockSize() : state.header.SmallBlockSize()),
      size_(std::max(size, 0)),
      block_(start),
      guard_(big ? state.BlocksHeld() : SmallBlocksHeld(state)) {}

int32_t StreamReader::NextBlock(int32_t block) {
  return big_ ? NextBigBlock(state_, block) : NextSmallBlock(state_, block);
}

int32_t StreamReader::ReadPiece(uint8_t* destination) {
  int32_t piece = std::min(Remaining(), blockSize_);
  guard_.BeforeRead();
  if (big_) {
    CheckBigBlockNumber(block_);
    ReadBigBlock(state_, destination, block_, piece, piece);
  } else {
    ReadSmallBlock(state_, destination, block_, piece, piece);
  }
  // The link is looked up even after the last piece; a negative big block number is refused only
  // if another piece is asked for.
  block_ = NextBlock(block_);
  done_ += piece;
  return piece;
}

int64_t StreamReader::CheckBlocks(int64_t limit) {
  limit = std::min<int64_t>(limit, Remaining());
  // A block read in part would leave the rest of it behind.
  if (limit < Remaining()) limit = limit / blockSize_ * blockSize_;
  // With 512-byte blocks and 5000 bytes left, a limit of 1300 has become 1024; with 1300 left it
  // stays, as pieces of 512, 512 and 276.
  BlockGather& gather = state_.gather;
  gather.Clear();
  checkedLength_ = 0;
  while (checkedLength_ < limit) {
    int32_t piece = static_cast<int32_t>(std::min<int64_t>(blockSize_, limit - checkedLength_));
    guard_.BeforeRead();
    CheckBigBlockNumber(block_);
    CheckReadable(state_, BigBlockPosition(state_, block_), piece, piece);
    gather.Add(block_);
    checkedLength_ += piece;
    block_ = NextBlock(block_);
  }
  // The position moves on before TakeBlocks copies, so Remaining() already leaves these bytes out.
  // The cast fits, as `limit` is at most Remaining().
  done_ += static_cast<int32_t>(checkedLength_);
  return checkedLength_;
}

void StreamReader::TakeBlocks(uint8_t* destination) {
  ReadGatheredBlocks(state_, state_.gather, destination, checkedLength_);
}

void LoadSmallBlockStream(ContainerState& state, const DirEntry& root) {
  state.smallBlocks.Load(state, root);
}

// Asks for all 16 bytes whatever the entry's size, so `buffer` must have room for them.
void ReadStreamHead(ContainerState& state, const DirEntry& entry, uint8_t* buffer) {
  if (entry.InBigBlocks()) {
    CheckBigBlockNumber(entry.StartBlock());
    ReadBigBlock(state, buffer, entry.StartBlock(), kStreamHeadSize, kStreamHeadSize);
  } else {
    ReadSmallBlock(state, buffer, entry.StartBlock(), kStreamHeadSize, kStreamHeadSize);
  }
}

}  // namespace skavn
