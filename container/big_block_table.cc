#include "container/big_block_table.h"

#include <algorithm>
#include <vector>

#include "base/fatal.h"
#include "base/little_endian.h"
#include "base/messages.h"
#include "container/chain_guard.h"

namespace skavn {

namespace {

// Reads one block of table entries from `block` into `entries`, in the machine's order. What
// the read could not fill is kUnreadFill in every byte, which reads as kUnreadEntry in either
// order.
void ReadTableBlock(BlockReader& reader, int32_t* entries, int32_t block, int32_t minLen) {
  const int32_t blockSize = reader.Header().BlockSize();
  reader.ReadBigBlock(reinterpret_cast<uint8_t*>(entries), block, blockSize, minLen);
  LittleEndianToNative(entries, static_cast<size_t>(blockSize / 4));
}

}  // namespace

void BigBlockTable::Load(BlockReader& reader) {
  perBlock_ = reader.Header().BlockSize() / 4;
  // Entries for every block that starts within the file, with room for one block to spare.
  capacity_ = reader.BigBlockCount() + perBlock_;
  entries_.clear();
  // Room for the BAT blocks the header announces, as far as the file could need them, so that
  // the table does not grow by doubling.
  int32_t count = reader.Header().BatBlockCount();
  int64_t announced = int64_t{count > 0 ? count : kHeaderBatSlots} * perBlock_;
  entries_.reserve(static_cast<size_t>(std::min(announced, capacity_)));
  int64_t gathered = ReadHeaderSlots(reader);
  ReadXbatChain(reader, gathered);
}

// A BAT block fills the entries from index * perBlock_ on. The table has room for the blocks
// that describe blocks within the file; one beyond it could only describe blocks past the end,
// and is neither read nor stored. The table grows with the blocks read, so a huge file that
// names few BAT blocks holds a small table.
void BigBlockTable::ReadBatBlock(BlockReader& reader, int64_t index, int32_t block,
                                 int32_t minLen) {
  int64_t first = index * perBlock_;
  int64_t end = first + perBlock_;
  if (end > capacity_) return;
  if (end > static_cast<int64_t>(entries_.size())) {
    entries_.resize(static_cast<size_t>(end), kUnreadEntry);
  }
  ReadTableBlock(reader, entries_.data() + first, block, minLen);
}

// Returns the number of BAT blocks gathered.
int64_t BigBlockTable::ReadHeaderSlots(BlockReader& reader) {
  const CompoundHeader& header = reader.Header();
  int32_t count = header.BatBlockCount();
  int32_t i = 0;
  do {
    int32_t minLen = i + 1 == count ? 4 : header.BlockSize();
    ReadBatBlock(reader, i, header.BatSlot(i), minLen);
    ++i;
  } while (i != count && i != kHeaderBatSlots);
  return i;
}

void BigBlockTable::ReadXbatChain(BlockReader& reader, int64_t i) {
  const CompoundHeader& header = reader.Header();
  int32_t blockSize = header.BlockSize();
  int32_t count = header.BatBlockCount();
  std::vector<int32_t> scratch(static_cast<size_t>(perBlock_));
  ChainGuard guard(reader.BlocksHeld());
  int32_t x = header.FirstXbatBlock();
  for (int32_t k = 1; k <= header.XbatBlockCount(); ++k) {
    if (x < 0) break;
    guard.BeforeRead();
    int32_t minLen = k == header.XbatBlockCount() ? 4 : blockSize;
    ReadTableBlock(reader, scratch.data(), x, minLen);
    for (int32_t j = 0; i < count && j < perBlock_ - 1; ++j, ++i) {
      if (scratch[static_cast<size_t>(j)] < 0) Fatal(messages::kInvalidBatNumber);
      int32_t needed = static_cast<int32_t>(std::min<int64_t>(4 * (count - i), blockSize));
      ReadBatBlock(reader, i, scratch[static_cast<size_t>(j)], needed);
    }
    x = scratch[static_cast<size_t>(perBlock_ - 1)];
  }
}

}  // namespace skavn
