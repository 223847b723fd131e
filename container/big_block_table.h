#pragma once

#include <cstdint>
#include <vector>

#include "container/block_reader.h"

namespace skavn {

// The BAT: the next big block of each big block, gathered from the header's slots and the
// XBAT chain. Every negative number ends a chain.
class BigBlockTable {
 public:
  void Load(BlockReader& reader);

  // Entries up to the capacity that no BAT block filled read as kUnreadEntry; a block beyond
  // it has no next block (-1).
  int32_t Next(int32_t block) const {
    if (block < 0) return -1;
    if (block < static_cast<int64_t>(entries_.size())) return entries_[static_cast<size_t>(block)];
    return block < capacity_ ? kUnreadEntry : -1;
  }
  // The entries kept: at most one for each block of the file and a block's worth to spare,
  // whatever the header claims.
  int64_t EntriesHeld() const { return static_cast<int64_t>(entries_.size()); }

 private:
  void ReadBatBlock(BlockReader& reader, int64_t index, int32_t block, int32_t minLen);
  int64_t ReadHeaderSlots(BlockReader& reader);
  // Reads the BAT blocks from index `i` on that the XBAT chain names.
  void ReadXbatChain(BlockReader& reader, int64_t i);

  int32_t perBlock_ = 0;
  std::vector<int32_t> entries_;
  int64_t capacity_ = 0;
};

}  // namespace skavn
