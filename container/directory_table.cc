#include "container/directory_table.h"

#include <algorithm>

#include "container/allocation_tables.h"
#include "container/block_reader.h"
#include "container/chain_guard.h"

namespace skavn {

namespace {

// A directory up to this size is kept as read; so is the cache of a larger one.
constexpr int64_t kKeptBytes = 1 << 20;

}  // namespace

DirTable::DirTable(ContainerState& state)
    : state_(&state),
      blockSize_(state.header.BlockSize()),
      recordsPerBlock_(blockSize_ / kDirEntrySize) {}

void DirTable::AddBlock(int32_t block) {
  const int64_t keptBlocks = std::max<int64_t>(kKeptBytes / blockSize_, 1);
  if (whole_ && static_cast<int64_t>(blocks_.size()) == keptBlocks) {
    // From here on the blocks are read only to find their faults, and read again when asked.
    whole_ = false;
    std::vector<uint8_t>().swap(records_);
    scratch_.resize(static_cast<size_t>(blockSize_));
    cache_.Reserve(kKeptBytes, blockSize_);
  }
  uint8_t* into = scratch_.data();
  if (whole_) {
    records_.resize(records_.size() + static_cast<size_t>(blockSize_));
    into = records_.data() + records_.size() - static_cast<size_t>(blockSize_);
  }
  ReadBigBlock(*state_, into, block, blockSize_, kDirEntrySize);
  blocks_.push_back(block);
  entryCount += recordsPerBlock_;
}

DirEntry DirTable::Entry(int32_t index) const {
  auto place = static_cast<size_t>(index / recordsPerBlock_);
  auto within = static_cast<size_t>(index % recordsPerBlock_) * kDirEntrySize;
  if (whole_) return DirEntry(records_.data() + place * static_cast<size_t>(blockSize_) + within);
  return DirEntry(CachedBlock(place) + within);
}

const uint8_t* DirTable::CachedBlock(size_t place) const {
  return cache_.Block(static_cast<int64_t>(place), [&](uint8_t* into) {
    ReadBigBlock(*state_, into, blocks_[place], blockSize_, kDirEntrySize);
  });
}

DirTable LoadDirectory(ContainerState& state) {
  DirTable table(state);
  ChainGuard guard(state.BlocksHeld());
  for (int32_t n = state.header.FirstDirBlock(); n >= 0; n = NextBigBlock(state, n)) {
    guard.BeforeRead();
    table.AddBlock(n);
  }
  return table;
}

}  // namespace skavn
