/*
 * Checks two text helpers against fixed tables: 32-bit values written as eight hex digits, and
 * stream error codes turned into messages, where a code with no message of its own appears in
 * signed decimal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "container/hex_text.h"
#include "driver/stream_error_text.h"

namespace skavn {
namespace {

// Negative values show their 32-bit pattern, so -2 gives FFFFFFFE; small ones are padded with
// zeros, so 512 gives 00000200.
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

TEST(StreamErrorText, EveryCodeHasItsText) {
  static const struct {
    int32_t code;
    const char* text;
  } kCases[] = {
      {-1, "Error accessing file."},
      {-2, "Error opening stream."},
      {-3, "Stream read error (end of file)."},
      {-4, "Error writing to stream."},
      {-5, "Get Error."},
      {-6, "Put Error."},
      {1, "Unknown stream error 1"},
      {-7, "Unknown stream error -7"},
      {INT32_MIN, "Unknown stream error -2147483648"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(StreamErrorText(c.code), c.text);
  }
}

}  // namespace
}  // namespace skavn
