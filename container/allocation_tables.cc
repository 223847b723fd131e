#include "container/allocation_tables.h"

#include <algorithm>
#include <vector>

#include "base/fatal.h"
#include "base/little_endian.h"
#include "base/messages.h"
#include "container/block_reader.h"
#include "container/chain_guard.h"

namespace skavn {

namespace {

int32_t EntriesPerBlock(const ContainerState& state) { return state.header.BlockSize() / 4; }

// Reads one block of table entries straight into the table from `entry` on, then puts them in
// the machine's order. What the read could not fill is kUnreadFill in every byte, which reads
// as kUnreadEntry in either order.
void ReadTableBlock(ContainerState& state, std::vector<int32_t>& table, int64_t entry,
                    int32_t block, int32_t minLen) {
  int32_t* first = table.data() + entry;
  ReadBigBlock(state, reinterpret_cast<uint8_t*>(first), block, state.header.BlockSize(), minLen);
  LittleEndianToNative(first, static_cast<size_t>(EntriesPerBlock(state)));
}

// A BAT block fills the entries from index * EntriesPerBlock on. The table has room for the
// blocks that describe blocks within the file; one beyond it could only describe blocks past
// the end, and is neither read nor stored. The table grows with the blocks read, so a huge
// file that names few BAT blocks holds a small table.
void ReadBatBlock(ContainerState& state, int64_t index, int32_t block, int32_t minLen) {
  int64_t first = index * EntriesPerBlock(state);
  int64_t end = first + EntriesPerBlock(state);
  if (end > state.batCapacity) return;
  if (end > static_cast<int64_t>(state.bat.size())) {
    state.bat.resize(static_cast<size_t>(end), kUnreadEntry);
  }
  ReadTableBlock(state, state.bat, first, block, minLen);
}

// Returns the number of BAT blocks gathered.
int64_t ReadHeaderSlots(ContainerState& state) {
  const CompoundHeader& header = state.header;
  int32_t count = header.BatBlockCount();
  int32_t i = 0;
  do {
    int32_t minLen = i + 1 == count ? 4 : header.BlockSize();
    ReadBatBlock(state, i, header.BatSlot(i), minLen);
    ++i;
  } while (i != count && i != kHeaderBatSlots);
  return i;
}

void ReadXbatChain(ContainerState& state, int64_t i) {
  const CompoundHeader& header = state.header;
  int32_t perBlock = EntriesPerBlock(state);
  int32_t blockSize = header.BlockSize();
  int32_t count = header.BatBlockCount();
  std::vector<int32_t> scratch(static_cast<size_t>(perBlock));
  ChainGuard guard(state.BlocksHeld());
  int32_t x = header.FirstXbatBlock();
  for (int32_t k = 1; k <= header.XbatBlockCount(); ++k) {
    if (x < 0) break;
    guard.BeforeRead();
    int32_t minLen = k == header.XbatBlockCount() ? 4 : blockSize;
    ReadTableBlock(state, scratch, 0, x, minLen);
    for (int32_t j = 0; i < count && j < perBlock - 1; ++j, ++i) {
      if (scratch[static_cast<size_t>(j)] < 0) Fatal(messages::kInvalidBatNumber);
      int32_t needed = static_cast<int32_t>(std::min<int64_t>(4 * (count - i), blockSize));
      ReadBatBlock(state, i, scratch[static_cast<size_t>(j)], needed);
    }
    x = scratch[static_cast<size_t>(perBlock - 1)];
  }
}

}  // namespace

void LoadBat(ContainerState& state) {
  // Entries for every block that starts within the file, with room for one block to spare.
  state.batCapacity = state.bigBlockCount + EntriesPerBlock(state);
  state.bat.clear();
  // Room for the BAT blocks the header announces, as far as the file could need them, so that
  // the table does not grow by doubling.
  int32_t count = state.header.BatBlockCount();
  int64_t announced = int64_t{count > 0 ? count : kHeaderBatSlots} * EntriesPerBlock(state);
  state.bat.reserve(static_cast<size_t>(std::min(announced, state.batCapacity)));
  int64_t gathered = ReadHeaderSlots(state);
  ReadXbatChain(state, gathered);
  state.sbat.Load(state);
}

int32_t NextBigBlock(const ContainerState& state, int32_t block) {
  if (block < 0) return -1;
  if (block < static_cast<int64_t>(state.bat.size())) return state.bat[static_cast<size_t>(block)];
  return block < state.batCapacity ? kUnreadEntry : -1;
}

int32_t NextSmallBlock(ContainerState& state, int32_t block) {
  return state.sbat.Next(state, block);
}

}  // namespace skavn
