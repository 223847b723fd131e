#pragma once

#include <cstdint>

#include "base/little_endian.h"
#include "container/block_reader.h"

namespace skavn {

// Reads one block of table entries from `block` into `entries`, in the machine's order. What
// the read could not fill is kUnreadFill in every byte, which reads as kUnreadEntry in either
// order.
inline void ReadTableBlock(BlockReader& reader, int32_t* entries, int32_t block, int32_t minLen) {
  const int32_t blockSize = reader.Header().BlockSize();
  reader.ReadBigBlock(reinterpret_cast<uint8_t*>(entries), block, blockSize, minLen);
  LittleEndianToNative(entries, static_cast<size_t>(blockSize / 4));
}

}  // namespace skavn
