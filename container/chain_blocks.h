#pragma once

#include <cstdint>

#include "container/block_gather.h"

namespace skavn {

// The blocks that a chain runs through and the table that links them: the file's big blocks
// through the BAT, or the small block stream's small blocks through the SBAT. A chain is
// followed the same way over either.
class ChainBlocks {
 public:
  virtual ~ChainBlocks() = default;

  virtual int32_t BlockSize() const = 0;
  // The blocks there are, a last partial one included: a sound chain names no more.
  virtual int64_t BlocksHeld() const = 0;
  // The block after `block` in its chain; a negative number ends the chain.
  virtual int32_t Next(int32_t block) const = 0;
  // Ends the run unless `block` can give `length` bytes of a chain.
  virtual void CheckBlock(int32_t block, int32_t length) const = 0;
  // Reads the blocks of `gather`, each checked, `length` bytes in the chain's order.
  virtual void ReadBlocks(BlockGather& gather, uint8_t* destination, int64_t length) const = 0;
};

}  // namespace skavn
