#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/block_cache.h"

namespace skavn {

struct ContainerState;

// The SBAT: the next small block of each small block. Its chain is read whole when the tables
// are loaded, so that every fault of it shows there; a table of up to 1 MiB is kept as read,
// a larger one only as its chain, its blocks read again through a small cache when asked for,
// so that a chain that turns on one block many times costs its chain, not its length.
class SmallBlockTable {
 public:
  // Follows the chain from the header's first SBAT block for the blocks its count gives.
  void Load(ContainerState& state);
  // Slots that the header announces but that no block filled read as kUnreadEntry; beyond
  // them there is no next block (-1).
  int32_t Next(ContainerState& state, int32_t block);

 private:
  int32_t ReadEntry(ContainerState& state, int64_t index);
  // The bytes a read of the table block at `place` in the chain must get from the file.
  int32_t MinimumAt(size_t place) const;

  int32_t perBlock_ = 0;
  int32_t count_ = 0;
  // The slots that the header's count announces.
  int64_t slots_ = 0;
  // The table's blocks, in the order of its chain.
  std::vector<int32_t> blocks_;
  // The entries in the machine's order, while the table is kept whole.
  std::vector<int32_t> entries_;
  bool whole_ = true;
  BlockCache cache_;
};

}  // namespace skavn
