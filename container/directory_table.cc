/*
 * Collects the directory's blocks by following the BAT from the header's first directory block,
 * then finds a record by splitting its index into a block and an offset.
 */
#include "container/directory_table.h"

#include "container/chain_guard.h"

namespace skavn {

void DirTable::Load(BlockReader& reader, const BigBlockTable& bat) {
  recordsPerBlock_ = reader.Header().BlockSize() / kDirEntrySize;
  blocks_.Reset(reader);
  ChainGuard guard(reader.BlocksHeld());
  for (int32_t n = reader.Header().FirstDirBlock(); n >= 0; n = bat.Next(n)) {
    guard.BeforeRead();
    blocks_.Add(n, kDirEntrySize);
  }
}

DirEntry DirTable::Entry(int32_t index) const {
  // With 512-byte blocks, 4 records each, index 6 is in block 1 at byte 256.
  auto place = static_cast<size_t>(index / recordsPerBlock_);
  auto within = static_cast<size_t>(index % recordsPerBlock_) * kDirEntrySize;
  return DirEntry(blocks_.Block(place, kDirEntrySize) + within);
}

}  // namespace skavn
