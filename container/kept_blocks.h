#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/block_cache.h"
#include "container/block_reader.h"

namespace skavn {

// The blocks of a table's chain, the directory's or the SBAT's, taken as the load reaches
// them. Up to 1 MiB of them are kept as read; beyond that each is only checked when it is
// reached, so that a fault shows there, and kept as its number, read when asked for through a
// cache of 1 MiB: the table's memory does not follow its size, and no block is read twice on
// its way in. The cache keeps pages of at most 4 KiB, whatever the block size, so that with
// large blocks a record or entry asked for costs the page around it, not its whole block.
// Each block must give `minLen` bytes from the file; what a read does not reach is
// kUnreadFill. The blocks are read through the reader they were taken from, which outlives
// them.
class KeptBlocks {
 public:
  void Reset(BlockReader& reader);
  void Add(int32_t block, int32_t minLen);
  size_t Count() const { return blocks_.size(); }
  // The bytes of the block at `place` in the chain, which the load took with `minLen`, from
  // `within` on to the end of their page at least: a record or entry asked for lies in one
  // page, as pages are a whole number of records and entries long.
  const uint8_t* Bytes(size_t place, int32_t within, int32_t minLen) const;

 private:
  // Reads the page `page` of the block at `place` into `into`.
  void ReadPage(size_t place, int64_t page, int32_t minLen, uint8_t* into) const;

  BlockReader* reader_ = nullptr;
  size_t blockSize_ = 0;
  int32_t pageSize_ = 0;
  std::vector<int32_t> blocks_;
  // The blocks as read, while they are kept whole.
  std::vector<uint8_t> bytes_;
  bool whole_ = true;
  mutable BlockCache cache_;
};

}  // namespace skavn
