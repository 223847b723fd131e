#pragma once

#include <cstdint>

#include "container/big_blocks.h"
#include "container/dir_entry.h"
#include "container/kept_blocks.h"

namespace skavn {

// The directory records of every directory block, in the order of the chain; a directory of
// more than 1 MiB is kept as its chain and read again when a record is asked for.
class DirTable {
 public:
  // Follows the directory chain through the BAT and checks each block, so that every fault of
  // the chain shows before the walk begins.
  void Load(const BigBlocks& bigBlocks);

  int32_t EntryCount() const { return static_cast<int32_t>(blocks_.Count()) * recordsPerBlock_; }
  // A copy of the record, which later reads do not change.
  DirEntry Entry(int32_t index) const;

 private:
  int32_t recordsPerBlock_ = 0;
  KeptBlocks blocks_;
};

}  // namespace skavn
