#pragma once

#include <array>
#include <cstdint>

#include "base/little_endian.h"

namespace skavn {

inline constexpr int kHeaderSize = 512;
inline constexpr int kHeaderBatSlots = 109;

// The first 512 bytes of the source, kept as read; the fields are read where they are used.
struct CompoundHeader {
  std::array<uint8_t, kHeaderSize> bytes{};

  int SectorShift() const { return U16(0x1E); }
  int MiniSectorShift() const { return U16(0x20); }
  int32_t BatBlockCount() const { return I32(0x2C); }
  int32_t FirstDirBlock() const { return I32(0x30); }
  int32_t FirstSbatBlock() const { return I32(0x3C); }
  int32_t SbatBlockCount() const { return I32(0x40); }
  int32_t FirstXbatBlock() const { return I32(0x44); }
  int32_t XbatBlockCount() const { return I32(0x48); }
  int32_t BatSlot(int index) const { return I32(0x4C + 4 * index); }

  // Big blocks are sectors: big block n starts at byte (n + 1) * BlockSize().
  int32_t BlockSize() const { return int32_t{1} << SectorShift(); }
  int32_t SmallBlockSize() const { return int32_t{1} << MiniSectorShift(); }

 private:
  int U16(int offset) const { return LoadU16(bytes.data() + offset); }
  int32_t I32(int offset) const { return LoadI32(bytes.data() + offset); }
};

// Ends the run with "not ole2 file." unless the header starts with the signature.
void CheckSignature(const CompoundHeader& header);

// Ends the run with "unsupported block size." for shifts that no sound file uses and that
// would make block sizes the reader cannot hold.
void CheckBlockSizes(const CompoundHeader& header);

// The number of whole big blocks behind the header; never below 0.
int64_t ComputeBigBlockCount(int64_t fileSize, int32_t blockSize);

}  // namespace skavn
