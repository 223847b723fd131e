#include "container/small_block_stream.h"

#include <algorithm>
#include <cstring>

#include "container/block_reader.h"
#include "container/container_state.h"
#include "container/dir_entry.h"
#include "container/stream_reader.h"

namespace skavn {

namespace {

// The root entry's data is read in pieces of at most this many bytes.
constexpr int64_t kLoadPiece = 1 << 20;
// What the cache of its blocks may hold.
constexpr int64_t kCacheBytes = 1 << 20;
constexpr int64_t kNoPlace = -1;

}  // namespace

void SmallBlockStream::Load(ContainerState& state, const DirEntry& root) {
  size_ = 0;
  blocks_.clear();
  std::fill(cachedPlace_.begin(), cachedPlace_.end(), kNoPlace);
  StreamReader reader = StreamReader::OfBigBlocks(state, root.StartBlock(), root.Size());
  blockSize_ = reader.BlockSize();
  int pieces = 0;
  while (reader.Remaining() > 0) {
    int64_t wanted = std::min<int64_t>(kLoadPiece, reader.Remaining());
    // When not even one more block fits the budget, that block is read and the budget ends
    // the run there.
    int64_t limit = std::max<int64_t>(state.loadBudget.WholeBlocksWithin(wanted, blockSize_),
                                      std::min(reader.Remaining(), blockSize_));
    int64_t piece = reader.CheckBlocks(limit);
    if (static_cast<int64_t>(piece_.size()) < piece) piece_.resize(static_cast<size_t>(piece));
    reader.TakeBlocks(piece_.data());
    state.loadBudget.Spend(piece);
    const std::vector<int32_t>& read = state.gather.Blocks();
    blocks_.insert(blocks_.end(), read.begin(), read.end());
    size_ += piece;
    ++pieces;
  }
  whole_ = pieces <= 1;
  if (!whole_ && cache_.empty()) {
    int64_t slots = std::max<int64_t>(kCacheBytes / blockSize_, 1);
    cache_.resize(static_cast<size_t>(slots * blockSize_));
    cachedPlace_.assign(static_cast<size_t>(slots), kNoPlace);
  }
}

void SmallBlockStream::Read(ContainerState& state, int64_t offset, uint8_t* destination,
                            int64_t count) {
  if (whole_) {
    std::memcpy(destination, piece_.data() + offset, static_cast<size_t>(count));
    return;
  }
  while (count > 0) {
    int64_t place = offset / blockSize_;
    int64_t within = offset - place * blockSize_;
    int64_t piece = std::min(count, blockSize_ - within);
    std::memcpy(destination, CachedBlock(state, place) + within, static_cast<size_t>(piece));
    destination += piece;
    offset += piece;
    count -= piece;
  }
}

size_t SmallBlockStream::SlotOf(int64_t place) const {
  // Fibonacci hashing: neighbouring places, and places a power of two apart, get slots far
  // from each other.
  uint64_t hash = static_cast<uint64_t>(place) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>((hash >> 32) % cachedPlace_.size());
}

const uint8_t* SmallBlockStream::CachedBlock(ContainerState& state, int64_t place) {
  size_t slot = SlotOf(place);
  uint8_t* data = cache_.data() + slot * static_cast<size_t>(blockSize_);
  if (cachedPlace_[slot] != place) {
    cachedPlace_[slot] = kNoPlace;
    int64_t length = std::min<int64_t>(blockSize_, size_ - place * blockSize_);
    ReadBigBlock(state, data, blocks_[static_cast<size_t>(place)], static_cast<int32_t>(length),
                 static_cast<int32_t>(length));
    cachedPlace_[slot] = place;
  }
  return data;
}

}  // namespace skavn
