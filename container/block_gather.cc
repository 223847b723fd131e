#include "container/block_gather.h"

#include <algorithm>
#include <cstring>

namespace skavn {

namespace {

// Block 0 starts one block into the file: with 512-byte blocks, block 2 is at 1536.
int64_t BlockPosition(int64_t block, int32_t blockSize) { return (block + 1) * blockSize; }

int64_t BlockOf(uint64_t key) { return static_cast<int64_t>(key >> 32); }
size_t PlaceOf(uint64_t key) { return static_cast<size_t>(key & 0xFFFFFFFFu); }

}  // namespace

// The last place takes what remains: 1100 bytes in three blocks of 512 leave it 76.
int64_t BlockGather::Piece::LengthAt(size_t place, size_t count) const {
  if (place + 1 < count) return blockSize;
  return length - int64_t{blockSize} * static_cast<int64_t>(count - 1);
}

bool BlockGather::ReadInto(SourceStream& source, int32_t blockSize, int64_t length,
                           uint8_t* destination) {
  if (contiguous_)
    return source.ReadSpan(BlockPosition(blocks_.front(), blockSize), destination, length);
  order_.clear();
  for (size_t place = 0; place < blocks_.size(); ++place) {
    order_.push_back(uint64_t{static_cast<uint32_t>(blocks_[place])} << 32 | place);
  }
  std::sort(order_.begin(), order_.end());
  const Piece piece{blockSize, length, destination};
  for (size_t first = 0; first < order_.size();) {
    // One extent: blocks that follow each other in the file, or repeat the one before.
    size_t end = first + 1;
    while (end < order_.size() && BlockOf(order_[end]) - BlockOf(order_[end - 1]) <= 1) ++end;
    if (!ReadExtent(source, piece, first, end)) return false;
    first = end;
  }
  return true;
}

bool BlockGather::ReadExtent(SourceStream& source, const Piece& piece, size_t first, size_t end) {
  const size_t count = blocks_.size();
  const int64_t start = BlockOf(order_[first]);
  const int64_t position = BlockPosition(start, piece.blockSize);
  if (end == first + 1) {
    // A lone block goes straight to its place.
    size_t place = PlaceOf(order_[first]);
    return source.ReadSpan(position, piece.At(place), piece.LengthAt(place, count));
  }
  const int64_t last = BlockOf(order_[end - 1]);
  int64_t lastLength = 0;
  // A repeated last block may be wanted whole at one place and cut short at another, so the
  // longest need decides.
  for (size_t k = first; k < end; ++k) {
    if (BlockOf(order_[k]) == last) {
      lastLength = std::max(lastLength, piece.LengthAt(PlaceOf(order_[k]), count));
    }
  }
  const int64_t span = (last - start) * piece.blockSize + lastLength;
  if (static_cast<int64_t>(window_.size()) < span) window_.resize(static_cast<size_t>(span));
  if (!source.ReadSpan(position, window_.data(), span)) return false;
  for (size_t k = first; k < end; ++k) {
    size_t place = PlaceOf(order_[k]);
    std::memcpy(piece.At(place), window_.data() + (BlockOf(order_[k]) - start) * piece.blockSize,
                static_cast<size_t>(piece.LengthAt(place, count)));
  }
  return true;
}

}  // namespace skavn
