#pragma once

#include <cstdint>
#include <vector>

#include "container/big_blocks.h"
#include "container/block_cache.h"
#include "container/block_gather.h"
#include "container/block_reader.h"
#include "container/byte_budget.h"
#include "container/dir_entry.h"

namespace skavn {

// The root entry's data, the container of every small block. Its chain is followed whole when
// the root entry is reached, so that every fault of it shows there. Data of up to 1 MiB is read
// then and kept; larger data is kept only as its chain and read from the source when asked
// for, a page (4 KiB) at a time through a cache of at most 8 MiB, and some pages ahead where
// they are asked for in the file's order, so that its memory does not follow its size. The
// stream reads through the reader it was loaded from, which outlives it.
class SmallBlockStream {
 public:
  // Takes the root entry's data in place of what an earlier root entry loaded, counting its
  // bytes against `budget`, which bounds what all root entries load together.
  void Load(const BigBlocks& bigBlocks, ByteBudget& budget, const DirEntry& root);
  // The bytes loaded; 0 before a root entry is reached.
  int64_t Size() const { return size_; }
  int32_t SmallBlockSize() const { return smallBlockSize_; }
  // The small blocks it holds, a last partial one included.
  int64_t BlocksHeld() const { return (size_ + smallBlockSize_ - 1) / smallBlockSize_; }
  int64_t BlockOffset(int32_t block) const { return int64_t{block} << smallBlockShift_; }
  // Ends the run unless small block `block` gives `length` bytes.
  void CheckBlock(int32_t block, int32_t length) const {
    if (block < 0 || size_ - BlockOffset(block) < length) [[unlikely]] {
      FailBlock(block);
    }
  }
  // Copies `count` bytes from `offset` on; the caller keeps within Size(). A block that the
  // source no longer gives ends the run as the read of any big block does.
  void Read(int64_t offset, uint8_t* destination, int64_t count) const;

 private:
  // Ends the run for a block that CheckBlock refuses.
  [[noreturn]] void FailBlock(int32_t block) const;
  // The bytes of the stream from `line` * kLineBytes on, read when not kept.
  const uint8_t* CachedLine(int64_t line) const;
  void ReadLine(int64_t line, uint8_t* into) const;
  void ReadAhead(int64_t line) const;

  BlockReader* reader_ = nullptr;
  int64_t size_ = 0;
  int32_t smallBlockSize_ = 1;
  int smallBlockShift_ = 0;
  int32_t bigBlockSize_ = 0;
  // The big blocks of the chain, in its order.
  std::vector<int32_t> blocks_;
  // The whole stream, when `whole_`.
  std::vector<uint8_t> data_;
  bool whole_ = true;
  mutable BlockCache cache_;
  mutable BlockGather gather_;
  // The line read last, and the lines read ahead of it when the walk asked for them in order.
  mutable int64_t lastLine_ = -2;
  mutable int64_t linesInOrder_ = 0;
  mutable std::vector<uint8_t> ahead_;
  mutable int64_t aheadFirst_ = 0;
  mutable int64_t aheadCount_ = 0;
};

}  // namespace skavn
