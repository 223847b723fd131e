#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/fatal.h"
#include "base/messages.h"

namespace skavn {

// What one run may spend on work that a hostile file can multiply by letting many chains
// share blocks: the bytes written to output files, and the bytes loaded into small block streams.
// A file whose blocks each belong to one chain spends at most twice its size (a companion
// repeats its main file), so the bound is that plus room to spare.
class ByteBudget {
 public:
  static constexpr int64_t kSpare = int64_t{16} << 20;

  // What a run over a source of `fileSize` bytes may spend on each of the two. A source of
  // 2^62 bytes or more (a sparse file) may spend as much as a count can hold.
  static constexpr int64_t LimitFor(int64_t fileSize) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    int64_t size = std::max<int64_t>(fileSize, 0);
    if (size > (kMost - kSpare) / 2) return kMost;
    return 2 * size + kSpare;
  }

  explicit ByteBudget(int64_t fileSize) : remaining_(LimitFor(fileSize)) {}
  // As much of `wanted` as the budget holds when it is spent `copies` times. A chain that
  // yields that much in whole blocks stops short of the bound, so that the piece that would
  // pass it is read and counted on its own, where Spend ends the run.
  int64_t Within(int64_t wanted, int copies = 1) const {
    return std::min(wanted, remaining_ / copies);
  }
  // Counts a piece that has been read, before it is written or stored.
  void Spend(int64_t bytes) {
    if (bytes > remaining_) Fatal(messages::kBlocksUsedTwice);
    remaining_ -= bytes;
  }

 private:
  int64_t remaining_;
};

}  // namespace skavn
