#pragma once

#include <cstdint>

#include "container/chain_guard.h"
#include "container/container_state.h"
#include "container/dir_entry.h"

namespace skavn {

// The first bytes of a stream that the content checks look at.
inline constexpr int32_t kStreamHeadSize = 16;

// Reads one chain of blocks from its start for a given number of bytes: big blocks from the
// file along the BAT, or small blocks out of the small block stream along the SBAT. Each block is
// checked as it is reached, in the order a block-by-block read would reach it, so a damaged
// chain ends the run at the same block with the same message however it is read; a chain
// longer than the file could hold ends it as circular.
class StreamReader {
 public:
  // The data of a stream entry, in the kind of block its size gives.
  static StreamReader Of(ContainerState& state, const DirEntry& entry);
  // A chain of big blocks, as the root entry's data always is.
  static StreamReader OfBigBlocks(ContainerState& state, int32_t start, int32_t size);

  int32_t Remaining() const { return size_ - done_; }
  int32_t BlockSize() const { return blockSize_; }

  // Reads the next piece, a block or the rest of the stream, into `destination`; returns its
  // length.
  int32_t ReadPiece(uint8_t* destination);

  // Big blocks only. Checks the following blocks, up to `limit` bytes in whole blocks (or to
  // the stream's end), and returns how many bytes they hold, which TakeBlocks then reads in as
  // few reads as their places in the file allow. 0 when `limit` holds no whole block.
  int64_t CheckBlocks(int64_t limit);
  void TakeBlocks(uint8_t* destination);

 private:
  StreamReader(ContainerState& state, int32_t start, int32_t size, bool big);

  int32_t NextBlock(int32_t block);

  ContainerState& state_;
  bool big_;
  int32_t blockSize_;
  int32_t size_;
  int32_t done_ = 0;
  int32_t block_;
  ChainGuard guard_;
  // The length of the blocks that CheckBlocks gathered.
  int64_t checkedLength_ = 0;
};

// Reads the root entry's data, the container of all small blocks, into memory. What all root
// entries load together is bounded by the state's load budget.
void LoadSmallBlockStream(ContainerState& state, const DirEntry& root);

// Reads the first kStreamHeadSize bytes of a stream from its first big or small block.
void ReadStreamHead(ContainerState& state, const DirEntry& entry, uint8_t* buffer);

}  // namespace skavn
