#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/block_cache.h"
#include "container/block_reader.h"

namespace skavn {

// The blocks of a table's chain, the directory's or the SBAT's, taken as the load reaches
// them. Up to 1 MiB of them are kept as read; beyond that each is only checked when it is
// reached, so that a fault shows there, and kept as its number: the table's memory does not
// follow its size, and no block is read twice on its way in. Such a table is read again, when
// a record or entry is asked for, in lines of one block, or of a page (4 KiB) of a larger
// block, through a cache of 1 MiB: with large blocks a record costs the page around it, not
// its whole block. Smaller blocks are read a page at a time where they follow each other in
// the file, the rest of the page kept beside the cache for the blocks asked for next.
// Each block must give `minLen` bytes from the file when it is taken; what the file does not
// reach is kUnreadFill, and a read again expects what the file gave then. The blocks are read
// through the reader they were taken from, which outlives them.
class KeptBlocks {
 public:
  void Reset(BlockReader& reader);
  void Add(int32_t block, int32_t minLen);
  size_t Count() const { return blocks_.size(); }
  // The bytes at `offset` in the chain's blocks taken one after the other, to the end of
  // their line at least: a record or entry asked for lies in one line, as lines are a whole
  // number of records and entries long. Records and entries are counted from the chain's
  // start, so that the offset is found without a division.
  const uint8_t* Bytes(int64_t offset) const {
    if (whole_) return bytes_.data() + offset;
    // The entries of a chain are asked for one after the other, mostly from the line asked
    // for last, which the cache gives without a search.
    const int64_t line = offset >> lineShift_;
    return cache_.Block(line, [&](uint8_t* into) { ReadLine(line, into); }) +
           (offset & (lineBytes_ - 1));
  }

 private:
  void ReadLine(int64_t line, uint8_t* into) const;
  // Reads the blocks from `place` on that follow it in the file, up to a page, into ahead_.
  void ReadAhead(size_t place) const;
  // Reads `length` bytes at `position` of the file into `into`, as many as the file held
  // there when the run began; the rest is kUnreadFill.
  void ReadHeld(int64_t position, int64_t length, uint8_t* into) const;

  BlockReader* reader_ = nullptr;
  int64_t blockSize_ = 0;
  int64_t lineBytes_ = 0;
  int lineShift_ = 0;
  std::vector<int32_t> blocks_;
  // The blocks as read, while they are kept whole.
  std::vector<uint8_t> bytes_;
  bool whole_ = true;
  mutable BlockCache cache_;
  // The page read last, where blocks are smaller: the blocks after the one asked for, which a
  // walk in the table's order asks for next, without a read of their own.
  mutable std::vector<uint8_t> ahead_;
  mutable size_t aheadFirst_ = 0;
  mutable size_t aheadCount_ = 0;
};

}  // namespace skavn
