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
  auto place = static_cast<size_t>(index / recordsPerBlock_);
  auto within = index % recordsPerBlock_ * kDirEntrySize;
  return DirEntry(blocks_.Bytes(place, within));
}

}  // namespace skavn
