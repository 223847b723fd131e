#include "container/block_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/hex_text.h"
#include "base/messages.h"

namespace skavn {

namespace {

// Messages show the low 32 bits of a byte position.
std::string PositionText(int64_t position) {
  return HexText(static_cast<int32_t>(static_cast<uint32_t>(position)));
}

}  // namespace

int64_t CheckReadable(const ContainerState& state, int64_t position, int32_t maxLen,
                      int32_t minLen) {
  int64_t count = std::min<int64_t>(maxLen, state.fileSize - position);
  if (count < minLen) Fatal(messages::kReadingBeyondEnd);
  return count;
}

void ReadAt(ContainerState& state, uint8_t* buffer, int64_t position, int32_t maxLen,
            int32_t minLen) {
  int64_t count = CheckReadable(state, position, maxLen, minLen);
  std::memset(buffer, kUnreadFill, static_cast<size_t>(maxLen));

  SourceStream& source = *state.source;
  if (source.Position() != position) source.Seek(position);
  if (source.Status() != 0) {
    Fatal(std::string(messages::kSeekError) + PositionText(position) +
          std::string(messages::kSeekErrorStatus) + std::to_string(source.Status()));
  }
  source.Read(buffer, count);
  if (source.Status() != 0) {
    Fatal(std::string(messages::kBlockReadError) + PositionText(position) +
          std::string(messages::kBlockReadErrorCount) + std::to_string(count));
  }
}

int64_t BigBlockPosition(const ContainerState& state, int32_t block) {
  return (int64_t{block} + 1) * state.header.BlockSize();
}

void ReadBigBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t maxLen,
                  int32_t minLen) {
  ReadAt(state, buffer, BigBlockPosition(state, block), maxLen, minLen);
}

void ReadGatheredBlocks(ContainerState& state, BlockGather& gather, uint8_t* buffer,
                        int64_t length) {
  const int32_t blockSize = state.header.BlockSize();
  if (length == 0 || gather.ReadInto(*state.source, blockSize, length, buffer)) return;
  int64_t offset = 0;
  for (int32_t block : gather.Blocks()) {
    auto piece = static_cast<int32_t>(std::min<int64_t>(blockSize, length - offset));
    ReadBigBlock(state, buffer + offset, block, piece, piece);
    offset += piece;
  }
}

void ReadSmallBlock(ContainerState& state, uint8_t* buffer, int32_t block, int32_t maxLen,
                    int32_t minLen) {
  std::memset(buffer, kUnreadFill, static_cast<size_t>(maxLen));
  if (block < 0) Fatal(std::string(messages::kInvalidSmallBlockNumber) + HexText(block));
  int64_t offset = int64_t{block} << state.header.MiniSectorShift();
  int64_t remaining = state.smallBlocks.Size() - offset;
  if (remaining < 0) Fatal(messages::kSmallBlockBehindEnd);
  int64_t count = std::min<int64_t>(remaining, maxLen);
  if (count < minLen) Fatal(messages::kSmallBlockBehindEnd);
  state.smallBlocks.Read(state, offset, buffer, count);
}

}  // namespace skavn
