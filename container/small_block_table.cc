#include "container/small_block_table.h"

#include "base/little_endian.h"
#include "container/chain.h"

namespace skavn {

int32_t SmallBlockTable::MinimumAt(size_t place) const {
  // The last block that the count announces needs only its first entry.
  return static_cast<int64_t>(place) + 1 == count_ ? 4 : perBlock_ * 4;
}

void SmallBlockTable::Load(const BigBlocks& bigBlocks) {
  BlockReader& reader = bigBlocks.Reader();
  const CompoundHeader& header = reader.Header();
  perBlock_ = header.BlockSize() / 4;
  count_ = header.SbatBlockCount();
  slots_ = 0;
  blocks_.Reset(reader);
  if (count_ <= 0) return;
  slots_ = int64_t{count_} * perBlock_;
  Chain chain(bigBlocks, header.FirstSbatBlock());
  for (int32_t k = 1; k <= count_ && !chain.Ended(); ++k) {
    blocks_.Add(chain.Take(), MinimumAt(blocks_.Count()));
  }
}

int32_t SmallBlockTable::Next(int32_t block) const {
  if (block < 0) return -1;
  if (block < static_cast<int64_t>(blocks_.Count()) * perBlock_) {
    return LoadI32(blocks_.Bytes(int64_t{block} * 4));
  }
  return block < slots_ ? kUnreadEntry : -1;
}

}  // namespace skavn
