#include "container/directory_table.h"

#include <algorithm>

#include "container/chain_guard.h"

namespace skavn {

namespace {

// A directory up to this size is kept as read; so is the cache of a larger one.
constexpr int64_t kKeptBytes = 1 << 20;

}  // namespace

void DirTable::Load(BlockReader& reader, const BigBlockTable& bat) {
  reader_ = &reader;
  blockSize_ = reader.Header().BlockSize();
  recordsPerBlock_ = blockSize_ / kDirEntrySize;
  entryCount_ = 0;
  blocks_.clear();
  records_.clear();
  whole_ = true;
  ChainGuard guard(reader.BlocksHeld());
  for (int32_t n = reader.Header().FirstDirBlock(); n >= 0; n = bat.Next(n)) {
    guard.BeforeRead();
    AddBlock(n);
  }
}

void DirTable::AddBlock(int32_t block) {
  const int64_t keptBlocks = std::max<int64_t>(kKeptBytes / blockSize_, 1);
  if (whole_ && static_cast<int64_t>(blocks_.size()) == keptBlocks) {
    // From here on the blocks are only checked, and read when a record is asked for.
    whole_ = false;
    std::vector<uint8_t>().swap(records_);
    cache_.Reserve(kKeptBytes, blockSize_);
  }
  if (whole_) {
    records_.resize(records_.size() + static_cast<size_t>(blockSize_));
    reader_->ReadBigBlock(records_.data() + records_.size() - static_cast<size_t>(blockSize_),
                          block, blockSize_, kDirEntrySize);
  } else {
    reader_->CheckReadable(reader_->BigBlockPosition(block), blockSize_, kDirEntrySize);
  }
  blocks_.push_back(block);
  entryCount_ += recordsPerBlock_;
}

DirEntry DirTable::Entry(int32_t index) const {
  auto place = static_cast<size_t>(index / recordsPerBlock_);
  auto within = static_cast<size_t>(index % recordsPerBlock_) * kDirEntrySize;
  if (whole_) return DirEntry(records_.data() + place * static_cast<size_t>(blockSize_) + within);
  return DirEntry(CachedBlock(place) + within);
}

const uint8_t* DirTable::CachedBlock(size_t place) const {
  return cache_.Block(static_cast<int64_t>(place), [&](uint8_t* into) {
    reader_->ReadBigBlock(into, blocks_[place], blockSize_, kDirEntrySize);
  });
}

}  // namespace skavn
