#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace skavn {

// Numbers in the container are little-endian, whatever the machine's order.
inline uint16_t LoadU16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline int32_t LoadI32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// Puts 32-bit values copied straight from the container's bytes into the machine's order.
// Tables are read into their integers in one copy; on a little-endian machine they are already
// right and this does nothing, on a big-endian one it turns each value around.
inline void LittleEndianToNative(int32_t* values, size_t count) {
  static_assert(
      std::endian::native == std::endian::little || std::endian::native == std::endian::big,
      "the machine keeps its numbers in one of the two byte orders");
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < count; ++i) {
      auto value = static_cast<uint32_t>(values[i]);
      values[i] = static_cast<int32_t>(value >> 24 | (value >> 8 & 0xFF00u) |
                                       (value << 8 & 0xFF0000u) | value << 24);
    }
  } else {
    static_cast<void>(values);
    static_cast<void>(count);
  }
}

}  // namespace skavn
