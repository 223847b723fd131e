/*
 * Validates the header's signature and block sizes, and works out how many whole blocks follow it.
 */
#include "container/header.h"

#include <algorithm>

#include "base/fatal.h"
#include "base/messages.h"

namespace skavn {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Allows 128 bytes to 1 MiB. A block thus holds at least one 128-byte directory record, and the
// records per block that DirTable divides by cannot be 0.
constexpr int kMinSectorShift = 7;
constexpr int kMaxSectorShift = 20;
// Small blocks hold at least the 16 bytes that the content checks read.
constexpr int kMinMiniSectorShift = 4;
constexpr int kMaxMiniSectorShift = 20;

}  // namespace

void CheckSignature(const CompoundHeader& header) {
  if (!std::equal(std::begin(kSignature), std::end(kSignature), header.bytes.begin())) {
    Fatal(messages::kNotOle2);
  }
}

void CheckBlockSizes(const CompoundHeader& header) {
  int shift = header.SectorShift();
  int miniShift = header.MiniSectorShift();
  if (shift < kMinSectorShift || shift > kMaxSectorShift || miniShift < kMinMiniSectorShift ||
      miniShift > kMaxMiniSectorShift) {
    Fatal(messages::kUnsupportedBlockSize);
  }
}

int64_t ComputeBigBlockCount(int64_t fileSize, int32_t blockSize) {
  // The header takes up one whole block, hence the subtraction: 2000 bytes in 512-byte blocks give
  // 1488 / 512 = 2. An empty source would give -1, which becomes 0.
  return std::max<int64_t>((fileSize - blockSize) / blockSize, 0);
}

}  // namespace skavn
