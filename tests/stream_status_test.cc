/*
 * Pins the exact message of each stream error code from -1 to -6, and the signed decimal fallback
 * for codes outside that range.
 */
#include "base/stream_status.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace skavn::testing {
namespace {

TEST(StreamErrorText, EveryCodeHasItsText) {
  // INT32_MIN has no positive counterpart in 32 bits, so its row covers the one code that cannot
  // be negated before printing.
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
}  // namespace skavn::testing
