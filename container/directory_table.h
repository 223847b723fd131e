#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/big_block_table.h"
#include "container/block_cache.h"
#include "container/block_reader.h"
#include "container/dir_entry.h"

namespace skavn {

// The directory records of every directory block, in the order of the chain. A directory of up
// to 1 MiB is kept as read; a larger one is kept as its chain, its blocks read when a record
// is asked for through a small cache, so that its memory does not follow its size. The table
// reads through the reader it was loaded from, which outlives it.
class DirTable {
 public:
  // Follows the directory chain through the BAT and checks each block, so that every fault of
  // the chain shows before the walk begins.
  void Load(BlockReader& reader, const BigBlockTable& bat);

  int32_t EntryCount() const { return entryCount_; }
  // A copy of the record, which later reads do not change.
  DirEntry Entry(int32_t index) const;

 private:
  void AddBlock(int32_t block);
  const uint8_t* CachedBlock(size_t place) const;

  BlockReader* reader_ = nullptr;
  int32_t blockSize_ = 0;
  int32_t recordsPerBlock_ = 0;
  int32_t entryCount_ = 0;
  // The directory's blocks, in the order of the chain.
  std::vector<int32_t> blocks_;
  // The records as read, while the table is kept whole.
  std::vector<uint8_t> records_;
  bool whole_ = true;
  mutable BlockCache cache_;
};

}  // namespace skavn
