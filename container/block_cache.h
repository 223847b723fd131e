#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skavn {

// A few blocks of a chain kept by their place in it, for the tables and streams that are read
// again rather than held whole. Each place has one slot, chosen by its hash, so that places
// that take turns from parts of a chain far apart do not push each other out.
class BlockCache {
 public:
  // Room for about `bytes` in blocks of `blockSize`, at least one; what was kept is forgotten.
  void Reserve(int64_t bytes, int32_t blockSize);
  bool Reserved() const { return !places_.empty(); }
  void Forget();

  // The block at `place`, which `read(into)` fills when it is not kept. A read that ends the
  // run leaves the slot empty.
  template <typename Read>
  const uint8_t* Block(int64_t place, Read read) {
    size_t slot = SlotOf(place);
    uint8_t* data = bytes_.data() + slot * blockSize_;
    if (places_[slot] != place) {
      places_[slot] = kNoPlace;
      read(data);
      places_[slot] = place;
    }
    return data;
  }

 private:
  static constexpr int64_t kNoPlace = -1;

  size_t SlotOf(int64_t place) const;

  size_t blockSize_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<int64_t> places_;
};

}  // namespace skavn
