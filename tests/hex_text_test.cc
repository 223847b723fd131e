/*
 * Checks that HexText writes the 32-bit pattern of a value as eight digits, zero-filled on the
 * left and without sign or prefix: 512 gives 00000200, -2 gives FFFFFFFE.
 */
#include "base/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace skavn::testing {
namespace {

TEST(HexText, EightUpperCaseDigitsOfTheTwosComplement) {
  static const struct {
    int32_t value;
    const char* text;
  } kCases[] = {
      {0, "00000000"},          {512, "00000200"},       {-1, "FFFFFFFF"},       {-2, "FFFFFFFE"},
      {0x7FFFFFFF, "7FFFFFFF"}, {INT32_MIN, "80000000"}, {0xABCDEF, "00ABCDEF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(HexText(c.value), c.text);
  }
}

}  // namespace
}  // namespace skavn::testing
