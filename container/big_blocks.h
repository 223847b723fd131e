#pragma once

#include <cstdint>

#include "container/big_block_table.h"
#include "container/block_reader.h"
#include "container/chain_blocks.h"

namespace skavn {

// The file's big blocks, linked through the BAT, read through the container's reader.
class BigBlocks final : public ChainBlocks {
 public:
  BigBlocks(BlockReader& reader, const BigBlockTable& bat) : reader_(reader), bat_(bat) {}

  int32_t BlockSize() const override { return reader_.BlockSize(); }
  int64_t BlocksHeld() const override { return reader_.BlocksHeld(); }
  int32_t Next(int32_t block) const override { return bat_.Next(block); }
  void CheckBlock(int32_t block, int32_t length) const override {
    reader_.CheckBigBlock(block, length);
  }
  void ReadBlocks(BlockGather& gather, uint8_t* destination, int64_t length) const override {
    reader_.ReadGatheredBlocks(gather, destination, length);
  }

  BlockReader& Reader() const { return reader_; }

 private:
  BlockReader& reader_;
  const BigBlockTable& bat_;
};

}  // namespace skavn
