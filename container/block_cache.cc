#include "container/block_cache.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace skavn {

void BlockCache::Reserve(int64_t bytes, int32_t blockSize) {
  auto slots = static_cast<size_t>(std::max<int64_t>(bytes / blockSize, 1));
  ways_ = std::min(slots, kWays);
  // A power of two, so that a set is found without a division.
  sets_ = std::bit_floor(slots / ways_);
  blockSize_ = static_cast<size_t>(blockSize);
  const size_t size = sets_ * ways_ * blockSize_;
  if (size != size_) {
    size_t space = size + kPageBytes;
    held_ = std::make_unique_for_overwrite<uint8_t[]>(space);
    void* start = held_.get();
    bytes_ = static_cast<uint8_t*>(std::align(kPageBytes, size, start, space));
    size_ = size;
  }
  places_.assign(sets_ * ways_, kNoPlace);
  uses_.assign(sets_ * ways_, 0);
  clock_ = 0;
  lastPlace_ = kNoPlace;
}

void BlockCache::Forget() {
  std::fill(places_.begin(), places_.end(), kNoPlace);
  std::fill(uses_.begin(), uses_.end(), 0);
  lastPlace_ = kNoPlace;
}

size_t BlockCache::SetOf(int64_t place) const {
  // Fibonacci hashing: places near each other, or a power of two apart, get sets far apart.
  uint64_t hash = static_cast<uint64_t>(place) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>(hash >> 32) & (sets_ - 1);
}

}  // namespace skavn
