#include "container/block_gather.h"

#include <algorithm>
#include <cstring>

namespace skavn {

namespace {

int64_t BlockPosition(int64_t block, int32_t blockSize) { return (block + 1) * blockSize; }

int64_t BlockOf(uint64_t key) { return static_cast<int64_t>(key >> 32); }
size_t PlaceOf(uint64_t key) { return static_cast<size_t>(key & 0xFFFFFFFFu); }

}  // namespace

bool BlockGather::ReadInto(SourceStream& source, int32_t blockSize, int64_t length,
                           uint8_t* destination) {
  if (contiguous_) return source.ReadSpan(BlockPosition(First(), blockSize), destination, length);
  const size_t count = blocks_.size();
  // Every place but the last holds a whole block.
  auto pieceAt = [&](size_t place) -> int64_t {
    if (place + 1 < count) return blockSize;
    return length - int64_t{blockSize} * static_cast<int64_t>(count - 1);
  };
  // Where the block at `place` goes in the destination.
  auto placeOffset = [&](size_t place) { return static_cast<int64_t>(place) * blockSize; };
  order_.clear();
  for (size_t place = 0; place < count; ++place) {
    order_.push_back(uint64_t{static_cast<uint32_t>(blocks_[place])} << 32 | place);
  }
  std::sort(order_.begin(), order_.end());

  for (size_t k = 0; k < count;) {
    // One extent: blocks that follow each other in the file, or repeat the one before.
    const int64_t first = BlockOf(order_[k]);
    size_t end = k + 1;
    while (end < count && BlockOf(order_[end]) - BlockOf(order_[end - 1]) <= 1) ++end;
    const int64_t last = BlockOf(order_[end - 1]);
    if (end == k + 1) {
      size_t place = PlaceOf(order_[k]);
      if (!source.ReadSpan(BlockPosition(first, blockSize), destination + placeOffset(place),
                           pieceAt(place))) {
        return false;
      }
      k = end;
      continue;
    }
    int64_t lastPiece = 0;
    for (size_t j = k; j < end; ++j) {
      if (BlockOf(order_[j]) == last) lastPiece = std::max(lastPiece, pieceAt(PlaceOf(order_[j])));
    }
    const int64_t span = (last - first) * blockSize + lastPiece;
    if (static_cast<int64_t>(window_.size()) < span) window_.resize(static_cast<size_t>(span));
    if (!source.ReadSpan(BlockPosition(first, blockSize), window_.data(), span)) return false;
    for (size_t j = k; j < end; ++j) {
      size_t place = PlaceOf(order_[j]);
      std::memcpy(destination + placeOffset(place),
                  window_.data() + (BlockOf(order_[j]) - first) * blockSize,
                  static_cast<size_t>(pieceAt(place)));
    }
    k = end;
  }
  return true;
}

}  // namespace skavn
