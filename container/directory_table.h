#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/block_cache.h"
#include "container/container_state.h"
#include "container/dir_entry.h"

namespace skavn {

// The directory records of every directory block, in the order of the chain. A directory of up
// to 1 MiB is kept as read; a larger one is kept as its chain, its blocks read again through a
// small cache when a record is asked for, so that its memory does not follow its size. The
// table reads through the state it was loaded from, which outlives it.
class DirTable {
 public:
  DirTable() = default;
  explicit DirTable(ContainerState& state);

  // Reads the next block of the chain, as the load reaches it.
  void AddBlock(int32_t block);
  // A copy of the record, which later reads do not change.
  DirEntry Entry(int32_t index) const;

  int32_t entryCount = 0;

 private:
  const uint8_t* CachedBlock(size_t place) const;

  ContainerState* state_ = nullptr;
  int32_t blockSize_ = 0;
  int32_t recordsPerBlock_ = 0;
  // The directory's blocks, in the order of the chain.
  std::vector<int32_t> blocks_;
  // The records as read, while the table is kept whole.
  std::vector<uint8_t> records_;
  bool whole_ = true;
  std::vector<uint8_t> scratch_;
  mutable BlockCache cache_;
};

// Follows the directory chain through the BAT and reads each block, so that every fault of the
// chain shows before the walk begins.
DirTable LoadDirectory(ContainerState& state);

}  // namespace skavn
