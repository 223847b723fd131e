/*
 * Joins the reader, both allocation tables, the directory and the small block stream, and hands
 * each what it depends on. The load steps build on each other: the header gives the block size,
 * and the BAT leads to the SBAT and the directory. LoadSmallBlockStream has to precede reads of
 * small-block streams.
 */
#include "container/container.h"

namespace skavn {

Container::Container(Platform& platform, const std::string& sourceFile)
    : reader_(platform, sourceFile), loadBudget_(reader_.FileSize()) {}

void Container::ReadHeader() { reader_.ReadHeader(); }

void Container::LoadAllocationTables() {
  bat_.Load(reader_);
  sbat_.Load(reader_, bat_);
}

void Container::LoadDirectory() { directory_.Load(reader_, bat_); }

void Container::Load() {
  ReadHeader();
  LoadAllocationTables();
  LoadDirectory();
}

void Container::LoadSmallBlockStream(const DirEntry& root) {
  smallBlocks_.Load(reader_, bat_, loadBudget_, root);
}

// The cursors made here share gather_, so one cursor's NextExtent replaces an extent that another
// has not yet read.
ChainCursor Container::StreamChain(const DirEntry& entry) {
  if (entry.InBigBlocks()) {
    return ChainCursor(reader_, bat_, gather_, entry.StartBlock(), entry.Size());
  }
  return ChainCursor(smallBlocks_, sbat_, gather_, entry.StartBlock(), entry.Size());
}

// One block is enough, as CheckBlockSizes admits no big block under 128 bytes and no small block
// under 16.
void Container::ReadStreamHead(const DirEntry& entry, uint8_t* buffer) {
  const int32_t block = entry.StartBlock();
  if (entry.InBigBlocks()) {
    CheckBigBlockNumber(block);
    reader_.ReadBigBlock(buffer, block, kStreamHeadSize, kStreamHeadSize);
  } else {
    smallBlocks_.CheckBlock(block, kStreamHeadSize);
    smallBlocks_.Read(smallBlocks_.BlockOffset(block), buffer, kStreamHeadSize);
  }
}

}  // namespace skavn
