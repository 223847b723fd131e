#pragma once

#include <cstddef>
#include <cstdint>

#include "container/big_blocks.h"
#include "container/kept_blocks.h"

namespace skavn {

// The SBAT: the next small block of each small block. Its chain is followed whole when the
// tables are loaded, so that every fault of it shows there; a table of more than 1 MiB is kept
// as its chain, so that a chain that turns on one block many times costs its chain, not its
// length.
class SmallBlockTable {
 public:
  // Follows the chain from the header's first SBAT block for the blocks its count gives.
  void Load(const BigBlocks& bigBlocks);
  // Slots that the header announces but that no block filled read as kUnreadEntry; beyond
  // them there is no next block (-1). A table block that the source no longer gives ends the
  // run as the read of any big block does.
  int32_t Next(int32_t block) const;

 private:
  // The bytes a read of the table block at `place` in the chain must get from the file.
  int32_t MinimumAt(size_t place) const;

  int32_t perBlock_ = 0;
  int32_t count_ = 0;
  // The slots that the header's count announces.
  int64_t slots_ = 0;
  KeptBlocks blocks_;
};

}  // namespace skavn
