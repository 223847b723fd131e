#pragma once

#include <cstdint>

#include "container/chain_blocks.h"
#include "container/chain_guard.h"

namespace skavn {

// One chain followed block by block from its first block. Each block taken counts against
// the guard, so a chain that names more blocks than there are ends the run as circular
// instead of turning forever. The link after a block is looked up only when the block after
// it is wanted, as a block-by-block read looks it up.
class Chain {
 public:
  Chain(const ChainBlocks& blocks, int32_t first)
      : blocks_(blocks), next_(first), guard_(blocks.BlocksHeld()) {}

  // Whether the chain ends here: its next number is negative.
  bool Ended() { return Upcoming() < 0; }
  // The next block, whatever its number: the caller checks it.
  int32_t Take() {
    int32_t block = Upcoming();
    guard_.BeforeRead();
    advance_ = true;
    return block;
  }

 private:
  int32_t Upcoming() {
    if (advance_) {
      next_ = blocks_.Next(next_);
      advance_ = false;
    }
    return next_;
  }

  const ChainBlocks& blocks_;
  int32_t next_;
  bool advance_ = false;
  ChainGuard guard_;
};

}  // namespace skavn
