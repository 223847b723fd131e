#pragma once

#include <cstdint>
#include <vector>

#include "container/block_cache.h"
#include "container/block_gather.h"

namespace skavn {

struct ContainerState;
class DirEntry;

// The root entry's data, the container of every small block. It is read whole when the root
// entry is reached, so that every fault of its chain shows there, but kept only as its chain:
// what is asked of it later is read from the source again, some kilobytes at a time through
// a small cache, so that its memory does not follow its size. Data that the load reads in one
// piece is kept as read.
class SmallBlockStream {
 public:
  // Reads the root entry's data in place of what an earlier root entry loaded. What all root
  // entries load together is bounded by the state's load budget.
  void Load(ContainerState& state, const DirEntry& root);
  // The bytes loaded; 0 before a root entry is reached.
  int64_t Size() const { return size_; }
  // Copies `count` bytes from `offset` on; the caller keeps within Size(). A block that the
  // source no longer gives ends the run as the read of any big block does.
  void Read(ContainerState& state, int64_t offset, uint8_t* destination, int64_t count);

 private:
  // The bytes of the stream from `line` * LineBytes() on, read when not kept.
  const uint8_t* CachedLine(ContainerState& state, int64_t line);
  int64_t LineBytes() const { return int64_t{lineBlocks_} * blockSize_; }

  int64_t size_ = 0;
  int32_t blockSize_ = 0;
  // The blocks that the cache reads and keeps together.
  int32_t lineBlocks_ = 1;
  // The big blocks of the chain, in its order.
  std::vector<int32_t> blocks_;
  // The last piece that the load read; the whole stream when `whole_`.
  std::vector<uint8_t> piece_;
  bool whole_ = false;
  BlockCache cache_;
  BlockGather gather_;
};

}  // namespace skavn
