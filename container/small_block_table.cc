#include "container/small_block_table.h"

#include <algorithm>

#include "base/little_endian.h"
#include "container/chain_guard.h"
#include "container/table_block.h"

namespace skavn {

namespace {

// A table up to this size is kept as read; so is the cache of a larger one.
constexpr int64_t kKeptBytes = 1 << 20;

}  // namespace

int32_t SmallBlockTable::MinimumAt(size_t place) const {
  // The last block that the count announces needs only its first entry.
  return static_cast<int64_t>(place) + 1 == count_ ? 4 : perBlock_ * 4;
}

void SmallBlockTable::Load(BlockReader& reader, const BigBlockTable& bat) {
  const CompoundHeader& header = reader.Header();
  reader_ = &reader;
  perBlock_ = header.BlockSize() / 4;
  count_ = header.SbatBlockCount();
  slots_ = 0;
  blocks_.clear();
  entries_.clear();
  whole_ = true;
  cache_.Forget();
  if (count_ <= 0) return;
  slots_ = int64_t{count_} * perBlock_;
  const int64_t keptBlocks = std::max<int64_t>(kKeptBytes / header.BlockSize(), 1);
  ChainGuard guard(reader.BlocksHeld());
  int32_t s = header.FirstSbatBlock();
  for (int32_t k = 1; k <= count_; ++k) {
    if (s < 0) break;
    guard.BeforeRead();
    int32_t minLen = MinimumAt(blocks_.size());
    if (whole_ && static_cast<int64_t>(blocks_.size()) == keptBlocks) {
      // From here on the table's blocks are only checked, and read when asked for.
      whole_ = false;
      std::vector<int32_t>().swap(entries_);
    }
    if (whole_) {
      // The table grows with what the chain holds, not with what the header claims.
      entries_.resize(entries_.size() + static_cast<size_t>(perBlock_));
      ReadTableBlock(reader, entries_.data() + entries_.size() - static_cast<size_t>(perBlock_), s,
                     minLen);
    } else {
      reader.CheckReadable(reader.BigBlockPosition(s), header.BlockSize(), minLen);
    }
    blocks_.push_back(s);
    s = bat.Next(s);
  }
  if (!whole_ && !cache_.Reserved()) cache_.Reserve(kKeptBytes, header.BlockSize());
}

int32_t SmallBlockTable::Next(int32_t block) const {
  if (block < 0) return -1;
  if (block < static_cast<int64_t>(blocks_.size()) * perBlock_) return ReadEntry(block);
  return block < slots_ ? kUnreadEntry : -1;
}

int32_t SmallBlockTable::ReadEntry(int64_t index) const {
  if (whole_) return entries_[static_cast<size_t>(index)];
  auto place = static_cast<size_t>(index / perBlock_);
  const uint8_t* block = cache_.Block(static_cast<int64_t>(place), [&](uint8_t* into) {
    reader_->ReadBigBlock(into, blocks_[place], reader_->Header().BlockSize(), MinimumAt(place));
  });
  return LoadI32(block + 4 * (index % perBlock_));
}

}  // namespace skavn
