#pragma once

#include <algorithm>
#include <cstdint>

#include "base/fatal.h"
#include "base/messages.h"

namespace skavn {

// A sound chain names each block at most once, so it has no more blocks than the file (or
// the small block stream) holds. A chain that wants more is circular; it ends the run in order
// instead of turning forever or growing a table until memory runs out.
class ChainGuard {
 public:
  explicit ChainGuard(int64_t blocksHeld) : limit_(std::max<int64_t>(blocksHeld, 1)) {}

  // Called before each block of the chain is read.
  void BeforeRead() {
    if (read_ == limit_) Fatal(messages::kBlockChainLoop);
    ++read_;
  }

 private:
  int64_t limit_;
  int64_t read_ = 0;
};

}  // namespace skavn
