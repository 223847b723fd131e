#include "container/directory_table.h"

#include "container/allocation_tables.h"
#include "container/block_reader.h"
#include "container/chain_guard.h"

namespace skavn {

DirTable LoadDirectory(ContainerState& state) {
  DirTable table;
  int32_t blockSize = state.header.BlockSize();
  int32_t recordsPerBlock = blockSize / kDirEntrySize;
  ChainGuard guard(state.BlocksHeld());
  for (int32_t n = state.header.FirstDirBlock(); n >= 0; n = NextBigBlock(state, n)) {
    guard.BeforeRead();
    size_t offset = table.records.size();
    table.records.resize(offset + static_cast<size_t>(blockSize));
    ReadBigBlock(state, table.records.data() + offset, n, blockSize, kDirEntrySize);
    table.entryCount += recordsPerBlock;
  }
  return table;
}

}  // namespace skavn
