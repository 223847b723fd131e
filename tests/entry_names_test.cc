#include "extract/entry_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "container/dir_entry.h"

namespace skavn::testing {
namespace {

using Record = std::array<uint8_t, kDirEntrySize>;
using Head = std::array<uint8_t, 16>;

void PutU16(Record& record, int offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutI32(Record& record, int offset, int32_t value) {
  // Shifting the unsigned form gives the little-endian bytes of negative sizes too: -5 is stored
  // as FB FF FF FF.
  auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The stored length is passed separately from the units so that a case can make them disagree. At
// most 32 units fit: more would run into the length at 0x40, the type at 0x42 and the fields after
// them.
Record MakeRecord(const std::vector<uint16_t>& units, uint16_t storedLength, uint8_t type,
                  int32_t size) {
  Record record{};
  for (size_t k = 0; k < units.size(); ++k) PutU16(record, static_cast<int>(2 * k), units[k]);
  PutU16(record, 0x40, storedLength);
  record[0x42] = type;
  PutI32(record, 0x74, 3);
  PutI32(record, 0x78, size);
  return record;
}

// The name units as they sit in memory, padded with zeros past `nameLength` so that the byte
// after the counted name can be read.
std::vector<uint8_t> UnitBytes(const std::vector<uint16_t>& units, int nameLength) {
  std::vector<uint8_t> bytes;
  for (uint16_t unit : units) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  // An odd-length case can keep a next byte of its own: {0x0140} with length 1 already has two
  // bytes, 40 01, so nothing is appended and the decoder meets 01.
  if (bytes.size() < static_cast<size_t>(nameLength) + 1) bytes.resize(nameLength + 1, 0);
  return bytes;
}

// Packed forms: "Pic.gif", "Logo", "A.b", ".png".
const std::vector<uint16_t> kPicGif = {0x4319, 0x47A6, 0x432A, 0x4829, 0x0000};
const std::vector<uint16_t> kLogo = {0x4495, 0x44AA, 0x0000};
const std::vector<uint16_t> kADotB = {0x078A, 0x0825, 0x0000};
const std::vector<uint16_t> kDotPng = {0x44FE, 0x42B1, 0x0000};
const std::vector<uint16_t> kSummary = {0x0005, 'S', 'u', 'm', 'm', 'a', 'r', 'y', 'I', 'n',
                                        'f',    'o', 'r', 'm', 'a', 't', 'i', 'o', 'n', 0};

constexpr Head kPngHead = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr Head kExeHead = {'M', 'Z'};
// A bitmap whose size field says 2000 bytes.
constexpr Head kBitmapHead = {'B', 'M', 0xD0, 0x07, 0, 0};

struct BuildCase {
  const char* label;
  std::vector<uint16_t> units;
  uint16_t storedLength;
  uint8_t type;
  int32_t size;
  Head head;
  std::string expected;
  int headReads;
};

const BuildCase kBuildCases[] = {
    {"plain stream name", {'B', 'o', 'o', 'k', 0}, 10, kStream, 2000, kPngHead, "Book", 0},
    {"control unit is no packed name", kSummary, 40, kStream, 2000, kPngHead,
     "_5_SummaryInformation", 0},
    {"packed name with its own extension", kPicGif, 10, kStream, 2000, kPngHead, "Pic.gif", 1},
    {"packed stream named by content", kLogo, 6, kStream, 2000, kPngHead, "Logo.png", 1},
    {"content checked against the entry size", kLogo, 6, kStream, 2000, kBitmapHead, "Logo.bmp", 1},
    {"unknown content", kLogo, 6, kStream, 2000, Head{}, "Logo.dat", 1},
    {"stream just over the head size", kLogo, 6, kStream, 17, kPngHead, "Logo.png", 1},
    {"stream of head size is not read", kLogo, 6, kStream, 16, kPngHead, "Logo.dat", 0},
    {"negative size is not read", kLogo, 6, kStream, -5, kPngHead, "Logo.dat", 0},
    {"packed storage", kLogo, 6, kStorage, 2000, kPngHead, "Logo.dat", 0},
    {"packed root", kLogo, 6, kRootEntry, 2000, kPngHead, "Logo.dat", 0},
    {"three-character packed name", kADotB, 6, kStorage, 0, Head{}, "A.b.dat", 0},
    {"four-character packed name that is its own extension", kDotPng, 6, kStream, 2000, kExeHead,
     ".png", 1},
    {"literal question mark", {'H', 'i', '?', 0}, 8, kStream, 2000, kExeHead, "8XfX_W.prg", 1},
    {"packed name decoding to nothing", {0x0040, 0x0416}, 4, kStorage, 0, Head{}, ".dat", 0},
    {"empty stream name", {}, 0, kStream, 2000, kPngHead, "_0_", 0},
    {"one-byte stream name", {'A'}, 1, kStream, 2000, kPngHead, "_0_", 0},
    {"stream name of one NUL", {0}, 2, kStream, 2000, kPngHead, "_0_", 0},
    {"empty storage name", {}, 0, kStorage, 0, Head{}, "", 0},
    {"one-byte storage name", {'A'}, 1, kStorage, 0, Head{}, "", 0},
    {"empty root name", {}, 0, kRootEntry, 0, Head{}, "", 0},
    {"parent name", {'.', '.', 0}, 6, kStorage, 0, Head{}, "_46__46_", 0},
    {"separator", {'a', '/', 'b', 0}, 8, kStream, 2000, kPngHead, "a_47_b", 0},
};

TEST(BuildEntryNameTest, NamesEntries) {
  for (const BuildCase& c : kBuildCases) {
    SCOPED_TRACE(c.label);
    Record record = MakeRecord(c.units, c.storedLength, c.type, c.size);
    DirEntry entry(record.data());
    std::array<uint8_t, 32> copyBuffer{};
    int reads = 0;
    auto readHead = [&](const DirEntry& read, uint8_t* buffer) {
      EXPECT_TRUE(std::equal(record.begin(), record.end(), read.NameBytes()));
      std::copy(c.head.begin(), c.head.end(), buffer);
      ++reads;
    };
    EXPECT_EQ(BuildEntryName(entry, copyBuffer.data(), readHead), c.expected);
    EXPECT_EQ(reads, c.headReads);
  }
}

// A stored length above 64 reads the whole field and the byte after it, nothing further: the
// record's later bytes would otherwise decode to more characters.
TEST(BuildEntryNameTest, OverlongLengthStaysInTheNameField) {
  // 0x3F3F less 0x3800 is 0x73F: 63 and 28, '_' and 'S'. The 200 claimed bytes would run past the
  // field, but only its 32 units may count.
  Record record = MakeRecord(std::vector<uint16_t>(32, 0x3F3F), 200, kStorage, 0);
  for (int i = 0x43; i < kDirEntrySize; ++i) record[i] = 0x3F;
  record[0x42] = kStorage;
  DirEntry entry(record.data());
  std::array<uint8_t, 16> copyBuffer{};
  std::string expected;
  for (int k = 0; k < 32; ++k) expected += "_S";
  // A storage's head is not read, so the callback can be null.
  EXPECT_EQ(BuildEntryName(entry, copyBuffer.data(), nullptr), expected + ".dat");
}

// For a full 64-byte name, the low byte of the length field decides whether a last six-bit
// zero ends the name or is a '0'.
TEST(BuildEntryNameTest, FullPackedNameEndsOnTheLengthByte) {
  // 31 pairs and the first value of the last unit make 63 ones. The 64th value is the zero in
  // question, and the byte looked at after it is the low byte of the length field.
  std::vector<uint16_t> units(31, 0x4841);  // "11" each
  units.push_back(0x0801);                  // "1", then a zero
  std::string ones(63, '1');
  struct LengthCase {
    uint16_t storedLength;
    std::string expected;
  };
  const LengthCase cases[] = {
      {64, ones + "0.dat"},    // low byte 0x40
      {256, ones + ".dat"},    // low byte 0, capped to 64
      {0x1200, ones + ".dat"}  // low byte 0, capped to 64
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.storedLength);
    Record record = MakeRecord(units, c.storedLength, kStorage, 0);
    std::array<uint8_t, 16> copyBuffer{};
    EXPECT_EQ(BuildEntryName(DirEntry(record.data()), copyBuffer.data(), nullptr), c.expected);
  }
}

struct FlattenCase {
  const char* label;
  std::vector<uint16_t> units;
  int nameLength;
  std::string expected;
};

// One final NUL is dropped and others are escaped: with length 8, A B NUL NUL gives AB_0_. Dots
// are escaped only where the whole name is one or two dots, and a final NUL does not hide that.
const FlattenCase kFlattenCases[] = {
    {"NUL inside", {'A', 'B', 0, 0}, 8, "AB_0_"},
    {"last NUL dropped", {'A', 'B', 0, 0}, 6, "AB"},
    {"no NUL counted", {'A', 'B', 0, 0}, 4, "AB"},
    {"odd byte ignored", {'A', 'B', 'C'}, 5, "AB"},
    {"control unit", {5, 'x', 0}, 6, "_5_x"},
    {"control unit last", {31}, 2, "_31_"},
    {"space kept", {' ', 0}, 4, " "},
    {"wide unit", {0x0416, 'x'}, 4, "?x"},
    {"wide unit with zero low byte", {0x0100}, 2, "?"},
    {"Latin-1 byte", {0x00E9, 0x00FF}, 4, "\xE9\xFF"},
    {"slash", {'/', 'x'}, 4, "_47_x"},
    {"backslash", {'a', '\\', 'b'}, 6, "a_92_b"},
    {"dot", {'.', 0}, 4, "_46_"},
    {"dot dot", {'.', '.'}, 4, "_46__46_"},
    {"dot dot x", {'.', '.', 'x'}, 6, "..x"},
    {"three dots", {'.', '.', '.'}, 6, "..."},
    {"dot NUL dot", {'.', 0, '.'}, 6, "._0_."},
};

TEST(FlattenEntryNameTest, FlattensUnits) {
  for (const FlattenCase& c : kFlattenCases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> bytes = UnitBytes(c.units, c.nameLength);
    EXPECT_EQ(FlattenEntryName(bytes.data(), c.nameLength), c.expected);
  }
}

// Outside the two-character range, a zero value ends the name only if the byte after it is zero
// too. For the first value of a unit that byte is the unit's high byte: 0x0040 ends at once, while
// 0x4840 goes on and gives 01.
const FlattenCase kDecodeCases[] = {
    {"Pic.gif", kPicGif, 10, "Pic.gif"},
    {"Logo", kLogo, 6, "Logo"},
    {"carry from the low byte", {0x4840}, 2, "01"},
    {"unit 0041", {0x0041}, 2, "1X"},
    {"unit 0041 then 0040", {0x0041, 0x0040}, 4, "1X"},
    {"unit 0040 ends at once", {0x0040, 0x4841}, 4, ""},
    // A two-character unit (0x3800 to 0x47FF) always gives both: its final "0" stays.
    {"two-character unit with a final 0", {0x380A, 0}, 4, "A0"},
    {"S.10", {0x479C, 0x3801, 0}, 6, "S.10"},
    {"S.1", {0x479C, 0x4801, 0}, 6, "S.1"},
    {"lowest two-character unit", {0x3800, 0}, 4, "00"},
    {"zero second value below the pairs ends", {0x2805, 0}, 4, "5"},
    {"two-character unit with a final 0 mid-name", {0x3805, 0x4801, 0}, 6, "501"},
    {"literal text", {'H', 'i', '?', 0}, 8, "8XfX_W"},
    {"odd length stops on the next byte", {0x0040}, 1, ""},
    {"odd length goes on past a nonzero next byte", {0x0140}, 1, "0"},
};

TEST(DecodeStreamNameTest, DecodesPackedNames) {
  for (const FlattenCase& c : kDecodeCases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> bytes = UnitBytes(c.units, c.nameLength);
    EXPECT_EQ(DecodeStreamName(bytes.data(), c.nameLength), c.expected);
  }
}

TEST(DecodeSixBitTest, CoversTheAlphabet) {
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";
  // The 64 characters stand at the positions of their values: digits from 0, capitals from 10,
  // small letters from 36, then '.' at 62 and '_' at 63.
  for (int value = 0; value < 64; ++value) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DecodeSixBit(value), alphabet[value]);
  }
}

}  // namespace
}  // namespace skavn::testing
