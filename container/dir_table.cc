#include "container/dir_table.h"

#include "container/chain.h"

namespace skavn {

void DirTable::Load(const BigBlocks& bigBlocks) {
  BlockReader& reader = bigBlocks.Reader();
  recordsPerBlock_ = reader.Header().BlockSize() / kDirEntrySize;
  blocks_.Reset(reader);
  Chain chain(bigBlocks, reader.Header().FirstDirBlock());
  while (!chain.Ended()) blocks_.Add(chain.Take(), kDirEntrySize);
}

DirEntry DirTable::Entry(int32_t index) const {
  return DirEntry(blocks_.Bytes(int64_t{index} * kDirEntrySize));
}

}  // namespace skavn
