// The fixture kit's embedded objects: the prefix that the program reads back is the one the
// tests mean, in every one of its four bytes.
#include "tests/support/entry_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// The first four bytes, as the file holds them.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.begin() + 4};
}

TEST(EmbeddedObject, ThePrefixHoldsThePayloadsLengthLowestByteFirst) {
  // The lengths in hexadecimal, and so their bytes, lowest first.
  const struct {
    size_t payload;
    std::vector<uint8_t> prefix;
  } kCases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},       {7, {0x07, 0x00, 0x00, 0x00}},
      {0x100, {0x00, 0x01, 0x00, 0x00}},   {0x12C, {0x2C, 0x01, 0x00, 0x00}},
      {0x10203, {0x03, 0x02, 0x01, 0x00}}, {0x1000005, {0x05, 0x00, 0x00, 0x01}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.payload);
    std::vector<uint8_t> payload = PatternBytes(c.payload, 11);
    std::vector<uint8_t> object = Native(payload);
    ASSERT_EQ(object.size(), c.payload + 4);
    EXPECT_EQ(Prefix(object), c.prefix);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), object.begin() + 4));
  }
}

TEST(EmbeddedObject, TextAndBytesGiveTheSameObject) {
  const std::string payload(300, 'p');
  const std::string object = Native(payload);
  EXPECT_EQ(object, std::string("\x2C\x01\x00\x00", 4) + payload);
  EXPECT_EQ(TextBytes(object), Native(TextBytes(payload)));
}

TEST(EmbeddedObject, ADeclaredLengthIsStoredWhateverFollows) {
  EXPECT_EQ(NativeDeclaring(0x12345678, {0xAA, 0xBB}),
            (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB}));
  EXPECT_EQ(NativeDeclaring(4, {}), (std::vector<uint8_t>{0x04, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Prefix(NativeDeclaring(0xFFFFFFFF, PatternBytes(9))),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace skavn::testing
