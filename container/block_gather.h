#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/source_stream.h"

namespace skavn {

// How many of `blocks` from `first` on, `most` at the most, follow each other in the file:
// the run that one read can take in, as a table or stream read ahead wants to know.
inline size_t FollowingInFile(const std::vector<int32_t>& blocks, size_t first, size_t most) {
  size_t count = 1;
  while (count < most && blocks[first + count] == blocks[first] + static_cast<int64_t>(count)) {
    ++count;
  }
  return count;
}

// The big blocks of one piece of a chain, taken in the chain's order and read in as few
// reads as their places in the file allow: blocks that follow each other in the file are read
// together whatever the chain's order, so a chain stored backwards or interleaved with another
// costs a read per contiguous extent rather than one per block. Its tables are kept from piece
// to piece, so that once grown they cost no allocation.
class BlockGather {
 public:
  void Clear() {
    blocks_.clear();
    contiguous_ = true;
  }
  // Blocks are added after they were checked: none is negative.
  void Add(int32_t block) {
    if (!blocks_.empty() && block != blocks_.back() + 1) contiguous_ = false;
    blocks_.push_back(block);
  }
  const std::vector<int32_t>& Blocks() const { return blocks_; }

  // Reads `length` bytes, whole blocks of `blockSize` but for the last, into `destination`
  // in the chain's order. False when the source gives fewer bytes or has failed, with its
  // status left as it was, so that reading the same blocks one by one finds the block that
  // the failure belongs to.
  bool ReadInto(SourceStream& source, int32_t blockSize, int64_t length, uint8_t* destination);

 private:
  // The piece of the chain as it is read: the block size, the length and where it goes.
  struct Piece {
    int32_t blockSize;
    int64_t length;
    uint8_t* destination;

    // Every place but the last holds a whole block.
    int64_t LengthAt(size_t place, size_t count) const;
    uint8_t* At(size_t place) const {
      return destination + static_cast<int64_t>(place) * blockSize;
    }
  };

  // Reads order_[first, end), blocks that follow each other in the file, in one read.
  bool ReadExtent(SourceStream& source, const Piece& piece, size_t first, size_t end);

  std::vector<int32_t> blocks_;
  bool contiguous_ = true;
  // Block number in the high half, place in the chain in the low half: sorted, the blocks in
  // the order of the file.
  std::vector<uint64_t> order_;
  // Where an extent that holds several of the blocks is read before they are put in place.
  std::vector<uint8_t> window_;
};

}  // namespace skavn
