#include "container/block_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/hex_text.h"
#include "base/messages.h"
#include "base/stream_status.h"

namespace skavn {

namespace {

// Messages show the low 32 bits of a byte position.
std::string PositionText(int64_t position) {
  return HexText(static_cast<int32_t>(static_cast<uint32_t>(position)));
}

}  // namespace

BlockReader::BlockReader(Platform& platform, const std::string& sourceFile)
    : source_(platform, sourceFile) {
  CheckStreamStatus(source_.Status(), sourceFile);
  fileSize_ = source_.Size();
}

void BlockReader::ReadHeader() {
  ReadAt(header_.bytes.data(), 0, kHeaderSize, kHeaderSize);
  CheckSignature(header_);
  CheckBlockSizes(header_);
  blockSize_ = header_.BlockSize();
  bigBlockCount_ = ComputeBigBlockCount(fileSize_, blockSize_);
}

int64_t BlockReader::CheckReadable(int64_t position, int32_t maxLen, int32_t minLen) const {
  // Negative when the position lies past the end, so even a minLen of 0 fails there. In a
  // 1000-byte file, a 512-byte read at 512 gets 488 bytes and passes only if minLen is 488 or
  // less.
  int64_t count = std::min<int64_t>(maxLen, fileSize_ - position);
  if (count < minLen) Fatal(messages::kReadingBeyondEnd);
  return count;
}

void BlockReader::CheckBigBlock(int32_t block, int32_t length) const {
  if (block < 0) Fatal(std::string(messages::kInvalidBigBlockNumber) + HexText(block));
  if (fileSize_ - BigBlockPosition(block) < length) Fatal(messages::kReadingBeyondEnd);
}

void BlockReader::ReadAt(uint8_t* buffer, int64_t position, int32_t maxLen, int32_t minLen) {
  int64_t count = CheckReadable(position, maxLen, minLen);
  std::memset(buffer, kUnreadFill, static_cast<size_t>(maxLen));

  if (source_.Position() != position) source_.Seek(position);
  if (source_.Status() != 0) {
    Fatal(std::string(messages::kSeekError) + PositionText(position) +
          std::string(messages::kSeekErrorStatus) + std::to_string(source_.Status()));
  }
  source_.Read(buffer, count);
  if (source_.Status() != 0) {
    Fatal(std::string(messages::kBlockReadError) + PositionText(position) +
          std::string(messages::kBlockReadErrorCount) + std::to_string(count));
  }
}

void BlockReader::ReadGatheredBlocks(BlockGather& gather, uint8_t* buffer, int64_t length) {
  if (length == 0 || gather.ReadInto(source_, blockSize_, length, buffer)) return;
  int64_t offset = 0;
  for (int32_t block : gather.Blocks()) {
    auto piece = static_cast<int32_t>(std::min<int64_t>(blockSize_, length - offset));
    ReadBigBlock(buffer + offset, block, piece, piece);
    offset += piece;
  }
}

}  // namespace skavn
