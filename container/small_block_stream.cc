#include "container/small_block_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/hex_text.h"
#include "base/messages.h"
#include "container/chain_cursor.h"

namespace skavn {

namespace {

// Data up to this size is read and kept when it is loaded; larger data is followed in extents
// of this size.
constexpr int64_t kKeptBytes = 1 << 20;
// What the cache of its blocks may hold, and what it reads at a time: a page, so that small
// streams read in another order than they are stored (a storage's streams spread among those
// of other storages) cost little more than their own bytes, while a contiguous stream is read
// in reads of a page, as the source's own buffer reads. The cache holds what a walk through
// many storages whose streams lie side by side comes back to from one storage to the next.
// A page of several big blocks is read in as few reads as their places allow; one inside a
// larger big block is read on its own, so that small blocks asked for from far parts of the
// stream cost their pages, not their blocks.
constexpr int64_t kCacheBytes = 8 << 20;
constexpr int64_t kLeastCacheBytes = 1 << 20;
constexpr int64_t kLineBytes = 4 << 10;
// Pages that a walk asks for one after the other, as it does where streams are stored in its
// order, are read this much at a time where they follow each other in the file.
constexpr int64_t kAheadBytes = 32 << 10;

}  // namespace

void SmallBlockStream::Load(const BigBlocks& bigBlocks, ByteBudget& budget, const DirEntry& root) {
  BlockReader& reader = bigBlocks.Reader();
  reader_ = &reader;
  size_ = 0;
  smallBlockShift_ = reader.Header().MiniSectorShift();
  smallBlockSize_ = reader.Header().SmallBlockSize();
  blocks_.clear();
  cache_.Forget();
  lastLine_ = -2;
  linesInOrder_ = 0;
  aheadCount_ = 0;
  ChainCursor cursor(bigBlocks, gather_, root.StartBlock(), root.Size());
  bigBlockSize_ = cursor.BlockSize();
  whole_ = cursor.Remaining() <= kKeptBytes;
  // Room for the chain's numbers as far as the file holds blocks, so that a large stream's do
  // not grow by doubling; a chain that wants more ends the run as circular before.
  blocks_.reserve(static_cast<size_t>(std::min<int64_t>(
      (int64_t{cursor.Remaining()} + bigBlockSize_ - 1) / bigBlockSize_, reader.BlocksHeld())));
  if (whole_) data_.resize(static_cast<size_t>(cursor.Remaining()));
  while (cursor.Remaining() > 0) {
    int64_t wanted = std::min<int64_t>(kKeptBytes, cursor.Remaining());
    // When not even one more block fits the budget, that block is taken and the budget ends
    // the run there.
    int64_t limit =
        std::max<int64_t>(budget.Within(wanted), std::min(cursor.Remaining(), bigBlockSize_));
    int64_t extent = cursor.NextExtent(limit);
    // Data kept whole is read now; larger data is read only where a small stream asks, so
    // that no extent of it is read twice.
    if (whole_) cursor.ReadExtent(data_.data() + size_);
    budget.Spend(extent);
    const std::vector<int32_t>& taken = cursor.ExtentBlocks().Blocks();
    blocks_.insert(blocks_.end(), taken.begin(), taken.end());
    size_ += extent;
  }
  if (!whole_) {
    // A quarter of the data, from 1 MiB: each slot costs the system a page when it is first
    // used, which a walk through data of a few MiB does not win back.
    cache_.Reserve(std::clamp(size_ / 4, kLeastCacheBytes, kCacheBytes),
                   static_cast<int32_t>(kLineBytes));
  }
}

void SmallBlockStream::FailBlock(int32_t block) const {
  if (block < 0) Fatal(std::string(messages::kInvalidSmallBlockNumber) + HexText(block));
  Fatal(messages::kSmallBlockBehindEnd);
}

void SmallBlockStream::Read(int64_t offset, uint8_t* destination, int64_t count) const {
  if (whole_) {
    std::memcpy(destination, data_.data() + offset, static_cast<size_t>(count));
    return;
  }
  while (count > 0) {
    int64_t line = offset / kLineBytes;
    int64_t within = offset - line * kLineBytes;
    int64_t piece = std::min(count, kLineBytes - within);
    std::memcpy(destination, CachedLine(line) + within, static_cast<size_t>(piece));
    destination += piece;
    offset += piece;
    count -= piece;
  }
}

const uint8_t* SmallBlockStream::CachedLine(int64_t line) const {
  return cache_.Block(line, [&](uint8_t* into) { ReadLine(line, into); });
}

void SmallBlockStream::ReadLine(int64_t line, uint8_t* into) const {
  const int64_t start = line * kLineBytes;
  const int64_t length = std::min(kLineBytes, size_ - start);
  // A stream that passes from one line to the next is no walk in the file's order; three
  // lines asked for one after the other are.
  linesInOrder_ = line == lastLine_ + 1 ? linesInOrder_ + 1 : 0;
  lastLine_ = line;
  if (line < aheadFirst_ || line >= aheadFirst_ + aheadCount_) {
    aheadCount_ = 0;
    if (linesInOrder_ >= 2) ReadAhead(line);
  }
  if (line >= aheadFirst_ && line < aheadFirst_ + aheadCount_) {
    std::memcpy(into, ahead_.data() + (start - aheadFirst_ * kLineBytes),
                static_cast<size_t>(length));
    return;
  }
  if (bigBlockSize_ >= kLineBytes) {
    const int32_t block = blocks_[static_cast<size_t>(start / bigBlockSize_)];
    const auto count = static_cast<int32_t>(length);
    reader_->ReadAt(into, reader_->BigBlockPosition(block) + start % bigBlockSize_, count, count);
    return;
  }
  const int64_t first = start / bigBlockSize_;
  const int64_t end =
      std::min<int64_t>(first + kLineBytes / bigBlockSize_, static_cast<int64_t>(blocks_.size()));
  gather_.Clear();
  for (int64_t place = first; place < end; ++place) {
    gather_.Add(blocks_[static_cast<size_t>(place)]);
  }
  reader_->ReadGatheredBlocks(gather_, into, length);
}

// The lines from `line` on whose bytes follow each other in the file, as far as kAheadBytes
// and the data reach, in one read.
void SmallBlockStream::ReadAhead(int64_t line) const {
  const int64_t start = line * kLineBytes;
  const int64_t end = std::min(start + kAheadBytes, size_);
  const auto first = static_cast<size_t>(start / bigBlockSize_);
  const size_t run =
      FollowingInFile(blocks_, first, static_cast<size_t>((end - 1) / bigBlockSize_) - first + 1);
  // Whole lines only, but for the data's last one.
  const int64_t reach = std::min(end, static_cast<int64_t>(first + run) * bigBlockSize_);
  const int64_t lines =
      reach == size_ ? (reach - start + kLineBytes - 1) / kLineBytes : (reach - start) / kLineBytes;
  if (lines < 2) return;
  const int64_t length = std::min(lines * kLineBytes, size_ - start);
  ahead_.resize(static_cast<size_t>(kAheadBytes));
  const int64_t position = reader_->BigBlockPosition(blocks_[first]) + start % bigBlockSize_;
  if (!reader_->TryReadAhead(position, ahead_.data(), length)) return;
  aheadFirst_ = line;
  aheadCount_ = lines;
}

}  // namespace skavn
