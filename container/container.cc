#include "container/container.h"

namespace skavn {

Container::Container(Platform& platform, const std::string& sourceFile)
    : reader_(platform, sourceFile), loadBudget_(reader_.FileSize()) {}

void Container::ReadHeader() { reader_.ReadHeader(); }

void Container::LoadAllocationTables() {
  bat_.Load(reader_);
  sbat_.Load(bigBlocks_);
}

void Container::LoadDirectory() { directory_.Load(bigBlocks_); }

void Container::Load() {
  ReadHeader();
  LoadAllocationTables();
  LoadDirectory();
}

void Container::LoadSmallBlockStream(const DirEntry& root) {
  smallBlockStream_.Load(bigBlocks_, loadBudget_, root);
}

ChainCursor Container::StreamChain(const DirEntry& entry, BlockGather& gather) const {
  const ChainBlocks& blocks = entry.InBigBlocks() ? static_cast<const ChainBlocks&>(bigBlocks_)
                                                  : static_cast<const ChainBlocks&>(smallBlocks_);
  return ChainCursor(blocks, gather, entry.StartBlock(), entry.Size());
}

void Container::ReadStreamHead(const DirEntry& entry, uint8_t* buffer) {
  const int32_t block = entry.StartBlock();
  if (entry.InBigBlocks()) {
    reader_.CheckBigBlock(block, kStreamHeadSize);
    reader_.ReadBigBlock(buffer, block, kStreamHeadSize, kStreamHeadSize);
  } else {
    smallBlockStream_.CheckBlock(block, kStreamHeadSize);
    smallBlockStream_.Read(smallBlockStream_.BlockOffset(block), buffer, kStreamHeadSize);
  }
}

}  // namespace skavn
