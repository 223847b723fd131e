#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container/block_gather.h"
#include "container/header.h"
#include "platform/platform.h"
#include "platform/source_stream.h"

namespace skavn {

// The fill byte of fresh buffers and tables: whatever a read does not reach keeps it, so a
// missing table entry reads as a negative number.
inline constexpr uint8_t kUnreadFill = 0xF6;
inline constexpr int32_t kUnreadEntry = static_cast<int32_t>(0xF6F6F6F6u);

// The source, its size as taken once when it was opened, and its header: what every read of
// a block goes through. Each read fills `buffer` with `maxLen` bytes: at least `minLen` of them
// from the file, the rest kUnreadFill. A read that cannot give `minLen` bytes ends the run.
class BlockReader {
 public:
  // Opens the source read-only and takes its size; a source that cannot be opened ends the
  // run with its name and the stream's status text, before anything is created.
  BlockReader(Platform& platform, const std::string& sourceFile);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Reads the 512-byte header, checks its signature and block sizes and counts the big blocks
  // behind it.
  void ReadHeader();

  const CompoundHeader& Header() const { return header_; }
  // The header's big block size, kept as a number once the header is read.
  int32_t BlockSize() const { return blockSize_; }
  int64_t FileSize() const { return fileSize_; }
  // What the system says the source is.
  std::optional<FileIdentity> SourceIdentity() const { return source_.Identity(); }
  // The whole big blocks behind the header.
  int64_t BigBlockCount() const { return bigBlockCount_; }
  // The blocks the file holds: every whole block behind the header and a last partial one.
  int64_t BlocksHeld() const { return bigBlockCount_ + 1; }
  int64_t BigBlockPosition(int32_t block) const { return (int64_t{block} + 1) * blockSize_; }
  // Ends the run unless `block` is a block whose first `length` bytes the file holds: a
  // negative number, which a chain gives where it ends, would read the header or nothing as
  // stream data. The checks that a read of the block makes, before it is read.
  void CheckBigBlock(int32_t block, int32_t length) const;

  // The bytes that a read of `maxLen` bytes at `position` gets from the file; ends the run as
  // ReadAt does when that is fewer than `minLen`. ReadAt makes this check first.
  int64_t CheckReadable(int64_t position, int32_t maxLen, int32_t minLen) const;
  void ReadAt(uint8_t* buffer, int64_t position, int32_t maxLen, int32_t minLen);
  void ReadBigBlock(uint8_t* buffer, int32_t block, int32_t maxLen, int32_t minLen) {
    ReadAt(buffer, BigBlockPosition(block), maxLen, minLen);
  }
  // Reads the blocks of `gather`, `length` bytes in the chain's order, in as few reads as their
  // places allow: the caller has checked each block as ReadBigBlock would. When the source
  // gives fewer bytes or has failed, the blocks are read again one by one, which ends the run at
  // the block, and with the message, that the failure belongs to.
  void ReadGatheredBlocks(BlockGather& gather, uint8_t* buffer, int64_t length);
  // Reads `length` bytes at `position` that the file held when the run began, to read ahead:
  // false when the source no longer gives them, with its status left as it was, so that
  // reading what is needed on its own then ends the run at the block that failed.
  bool TryReadAhead(int64_t position, uint8_t* buffer, int64_t length) {
    return source_.ReadSpan(position, buffer, length);
  }

 private:
  SourceStream source_;
  int64_t fileSize_ = 0;
  CompoundHeader header_;
  int32_t blockSize_ = 0;
  int64_t bigBlockCount_ = 0;
};

}  // namespace skavn
