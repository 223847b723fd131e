#include "container/kept_blocks.h"

#include <algorithm>

namespace skavn {

namespace {

// Blocks up to this size are kept as read; so is the cache of more.
constexpr int64_t kKeptBytes = 1 << 20;
// What the cache reads at a time where blocks are larger.
constexpr int32_t kPageBytes = 4 << 10;

}  // namespace

void KeptBlocks::Reset(BlockReader& reader) {
  reader_ = &reader;
  blockSize_ = static_cast<size_t>(reader.Header().BlockSize());
  pageSize_ = std::min(reader.Header().BlockSize(), kPageBytes);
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
    cache_.Reserve(kKeptBytes, pageSize_);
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

const uint8_t* KeptBlocks::Bytes(size_t place, int32_t within, int32_t minLen) const {
  if (whole_) return bytes_.data() + place * blockSize_ + within;
  const int64_t pagesPerBlock = static_cast<int64_t>(blockSize_) / pageSize_;
  const int64_t page = within / pageSize_;
  const uint8_t* bytes = cache_.Block(static_cast<int64_t>(place) * pagesPerBlock + page,
                                      [&](uint8_t* into) { ReadPage(place, page, minLen, into); });
  return bytes + (within - page * pageSize_);
}

void KeptBlocks::ReadPage(size_t place, int64_t page, int32_t minLen, uint8_t* into) const {
  const int64_t start = page * pageSize_;
  const int64_t position = reader_->BigBlockPosition(blocks_[place]) + start;
  // A page behind the end of the file holds nothing of it; the load made sure that it held
  // nothing the table needs.
  if (position >= reader_->FileSize()) {
    std::fill_n(into, pageSize_, kUnreadFill);
    return;
  }
  auto needed = static_cast<int32_t>(std::clamp<int64_t>(minLen - start, 0, pageSize_));
  reader_->ReadAt(into, position, pageSize_, needed);
}

}  // namespace skavn
