#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "base/little_endian.h"

namespace skavn {

// The link value of a missing sibling or child.
inline constexpr int32_t kNoEntry = -1;

inline constexpr int kDirEntrySize = 128;
inline constexpr int kNameFieldSize = 64;
// Streams of this size and more live in big blocks; the header's own cutoff is not read.
inline constexpr int32_t kBigStreamThreshold = 4096;

enum EntryType : uint8_t { kStorage = 1, kStream = 2, kRootEntry = 5 };

// A copy of one 128-byte directory record as read from the file; nothing is converted or
// checked when the record is loaded.
class DirEntry {
 public:
  explicit DirEntry(const uint8_t* record) { std::memcpy(record_.data(), record, record_.size()); }

  // The name field: 64 bytes of UTF-16 little-endian units, followed in the record by the
  // name length, whose low byte ends the decoding of a 64-byte name.
  const uint8_t* NameBytes() const { return record_.data(); }
  uint16_t StoredNameLength() const { return U16(0x40); }
  // A stored length above the name field's 64 bytes is read as 64.
  int NameLength() const {
    int length = StoredNameLength();
    return length > kNameFieldSize ? kNameFieldSize : length;
  }
  uint8_t Type() const { return record_[0x42]; }
  int32_t LeftSibling() const { return I32(0x44); }
  int32_t RightSibling() const { return I32(0x48); }
  int32_t Child() const { return I32(0x4C); }
  int64_t ModificationTime() const {
    uint64_t low = static_cast<uint32_t>(I32(0x6C));
    uint64_t high = static_cast<uint32_t>(I32(0x70));
    return static_cast<int64_t>(high << 32 | low);
  }
  int32_t StartBlock() const { return I32(0x74); }
  int32_t Size() const { return I32(0x78); }
  // Whether the entry's data is chained through the BAT (else through the SBAT); a size that
  // reads as negative counts as small.
  bool InBigBlocks() const { return Size() >= kBigStreamThreshold; }

 private:
  uint16_t U16(int offset) const { return LoadU16(record_.data() + offset); }
  int32_t I32(int offset) const { return LoadI32(record_.data() + offset); }

  std::array<uint8_t, kDirEntrySize> record_;
};

}  // namespace skavn
