#include "container/kept_blocks.h"

#include <algorithm>
#include <bit>

namespace skavn {

namespace {

// Blocks up to this size are kept as read.
constexpr int64_t kKeptBytes = 1 << 20;
// What the cache of a larger table may hold, and what it reads at a time where blocks are
// larger: a page.
constexpr int64_t kCacheBytes = 1 << 20;
constexpr int64_t kPageBytes = 4 << 10;

}  // namespace

void KeptBlocks::Reset(BlockReader& reader) {
  reader_ = &reader;
  blockSize_ = reader.Header().BlockSize();
  lineBytes_ = std::min(blockSize_, kPageBytes);
  lineShift_ = std::countr_zero(static_cast<uint64_t>(lineBytes_));
  blocks_.clear();
  bytes_.clear();
  whole_ = true;
  cache_.Forget();
  aheadCount_ = 0;
}

void KeptBlocks::Add(int32_t block, int32_t minLen) {
  const auto blockSize = static_cast<int32_t>(blockSize_);
  const auto keptBlocks = static_cast<size_t>(std::max<int64_t>(kKeptBytes / blockSize, 1));
  if (whole_ && blocks_.size() == keptBlocks) {
    whole_ = false;
    std::vector<uint8_t>().swap(bytes_);
    cache_.Reserve(kCacheBytes, static_cast<int32_t>(lineBytes_));
  }
  if (whole_) {
    // The table grows with what the chain holds, not with what the header claims.
    const size_t at = bytes_.size();
    bytes_.resize(at + static_cast<size_t>(blockSize_));
    reader_->ReadBigBlock(bytes_.data() + at, block, blockSize, minLen);
  } else {
    reader_->CheckReadable(reader_->BigBlockPosition(block), blockSize, minLen);
  }
  blocks_.push_back(block);
}

void KeptBlocks::ReadLine(int64_t line, uint8_t* into) const {
  const int64_t start = line * lineBytes_;
  const auto place = static_cast<size_t>(start / blockSize_);
  const int64_t position = reader_->BigBlockPosition(blocks_[place]) + start % blockSize_;
  if (lineBytes_ == kPageBytes) return ReadHeld(position, lineBytes_, into);
  if (place < aheadFirst_ || place >= aheadFirst_ + aheadCount_) ReadAhead(place);
  if (aheadCount_ == 0) return ReadHeld(position, lineBytes_, into);
  std::copy_n(ahead_.data() + static_cast<int64_t>(place - aheadFirst_) * blockSize_, blockSize_,
              into);
}

void KeptBlocks::ReadAhead(size_t place) const {
  // The blocks from `place` on that follow each other in the file, as far as a page and the
  // blocks that the file holds whole reach.
  const int64_t position = reader_->BigBlockPosition(blocks_[place]);
  const auto held =
      static_cast<size_t>(std::max<int64_t>((reader_->FileSize() - position) / blockSize_, 0));
  const size_t count =
      std::min(FollowingInFile(
                   blocks_, place,
                   std::min(static_cast<size_t>(kPageBytes / blockSize_), blocks_.size() - place)),
               held);
  aheadFirst_ = place;
  aheadCount_ = 0;
  if (count == 0) return;
  ahead_.resize(static_cast<size_t>(kPageBytes));
  if (reader_->TryReadAhead(position, ahead_.data(), static_cast<int64_t>(count) * blockSize_)) {
    aheadCount_ = count;
  }
}

void KeptBlocks::ReadHeld(int64_t position, int64_t length, uint8_t* into) const {
  const int64_t held = std::clamp<int64_t>(reader_->FileSize() - position, 0, length);
  if (held == 0) {
    std::fill_n(into, length, kUnreadFill);
    return;
  }
  reader_->ReadAt(into, position, static_cast<int32_t>(length), static_cast<int32_t>(held));
}

}  // namespace skavn
