#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace skavn {

// A few blocks of a chain kept by their place in it, for the tables and streams that are read
// again rather than held whole. A place may sit in any of the few slots of one set, chosen by
// its hash, and the one used longest ago gives way: places that take turns from parts of a
// chain far apart do not push each other out, and what a walk comes back to soon stays.
class BlockCache {
 public:
  // Room for about `bytes` in blocks of `blockSize`, at least one; what was kept is forgotten.
  void Reserve(int64_t bytes, int32_t blockSize);
  void Forget();

  // The block at `place`, which `read(into)` fills when it is not kept. A read that ends the
  // run leaves the slot empty.
  template <typename Read>
  const uint8_t* Block(int64_t place, Read read) {
    // Reads in a row mostly ask for the place asked for last: a small stream's blocks lie in
    // one page, a table's entries for them in one block.
    if (place == lastPlace_) return Data(lastSlot_);
    const size_t first = SetOf(place) * ways_;
    size_t slot = first;
    for (size_t way = first; way < first + ways_; ++way) {
      if (places_[way] == place) {
        uses_[way] = ++clock_;
        return Remembered(place, way);
      }
      if (uses_[way] < uses_[slot]) slot = way;
    }
    places_[slot] = kNoPlace;
    lastPlace_ = kNoPlace;
    read(Data(slot));
    places_[slot] = place;
    uses_[slot] = ++clock_;
    return Remembered(place, slot);
  }

 private:
  static constexpr int64_t kNoPlace = -1;
  static constexpr size_t kWays = 4;
  static constexpr size_t kPageBytes = 4096;

  size_t SetOf(int64_t place) const;
  uint8_t* Data(size_t slot) { return bytes_ + slot * blockSize_; }
  const uint8_t* Remembered(int64_t place, size_t slot) {
    lastPlace_ = place;
    lastSlot_ = slot;
    return Data(slot);
  }

  size_t blockSize_ = 0;
  size_t ways_ = 1;
  size_t sets_ = 1;
  // Not filled when made: a slot is read before it is given out, and the pages of slots never
  // used cost nothing. The slots start on a page boundary inside the memory held, as a slot of
  // a page that straddled two would cost two pages each time it is read into or copied from.
  std::unique_ptr<uint8_t[]> held_;
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  std::vector<int64_t> places_;
  // When each slot was last used: the least gives way.
  std::vector<uint64_t> uses_;
  uint64_t clock_ = 0;
  int64_t lastPlace_ = kNoPlace;
  size_t lastSlot_ = 0;
};

}  // namespace skavn
