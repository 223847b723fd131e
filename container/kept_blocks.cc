#include "container/kept_blocks.h"

#include <algorithm>

namespace skavn {

namespace {

// Blocks up to this size are kept as read; so is the cache of more.
constexpr int64_t kKeptBytes = 1 << 20;

}  // namespace

void KeptBlocks::Reset(BlockReader& reader) {
  reader_ = &reader;
  blockSize_ = static_cast<size_t>(reader.Header().BlockSize());
  blocks_.clear();
  bytes_.clear();
  whole_ = true;
  cache_.Forget();
}

void KeptBlocks::Add(int32_t block, int32_t minLen) {
  const auto blockSize = static_cast<int32_t>(blockSize_);
  const auto keptBlocks = static_cast<size_t>(std::max<int64_t>(kKeptBytes / blockSize, 1));
  if (whole_ && blocks_.size() == keptBlocks) {
    whole_ = false;
    std::vector<uint8_t>().swap(bytes_);
    if (!cache_.Reserved()) cache_.Reserve(kKeptBytes, blockSize);
  }
  if (whole_) {
    // The table grows with what the chain holds, not with what the header claims.
    bytes_.resize(bytes_.size() + blockSize_);
    reader_->ReadBigBlock(bytes_.data() + bytes_.size() - blockSize_, block, blockSize, minLen);
  } else {
    reader_->CheckReadable(reader_->BigBlockPosition(block), blockSize, minLen);
  }
  blocks_.push_back(block);
}

const uint8_t* KeptBlocks::Block(size_t place, int32_t minLen) const {
  if (whole_) return bytes_.data() + place * blockSize_;
  return cache_.Block(static_cast<int64_t>(place), [&](uint8_t* into) {
    reader_->ReadBigBlock(into, blocks_[place], static_cast<int32_t>(blockSize_), minLen);
  });
}

}  // namespace skavn
