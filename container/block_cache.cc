#include "container/block_cache.h"

#include <algorithm>

namespace skavn {

void BlockCache::Reserve(int64_t bytes, int32_t blockSize) {
  int64_t slots = std::max<int64_t>(bytes / blockSize, 1);
  blockSize_ = static_cast<size_t>(blockSize);
  bytes_.resize(static_cast<size_t>(slots) * blockSize_);
  places_.assign(static_cast<size_t>(slots), kNoPlace);
}

void BlockCache::Forget() { std::fill(places_.begin(), places_.end(), kNoPlace); }

size_t BlockCache::SlotOf(int64_t place) const {
  // Fibonacci hashing: places near each other, or a power of two apart, get slots far apart.
  uint64_t hash = static_cast<uint64_t>(place) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>((hash >> 32) % places_.size());
}

}  // namespace skavn
