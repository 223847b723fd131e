#include "base/stream_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/fatal.h"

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

// A failed open names the file; a failed write or close gives the status text alone. The
// lines are those the program has always printed.
TEST(CheckStreamStatus, AFailedStreamEndsTheRunWithItsLine) {
  static const struct {
    int32_t status;
    const char* name;  // nullptr: the check names no file
    const char* line;  // nullptr: the run goes on
  } kCases[] = {
      {0, "out/S", nullptr},
      {0, nullptr, nullptr},
      {-2, "out/sub/S.dat", "out/sub/S.dat: Error opening stream."},
      {-2, "in.cfb", "in.cfb: Error opening stream."},
      {-1, nullptr, "Error accessing file."},
      {-4, nullptr, "Error writing to stream."},
      {-3, "out/S", "out/S: Stream read error (end of file)."},
      {-7, "out/S", "out/S: Unknown stream error -7"},
      {1, nullptr, "Unknown stream error 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.status << " " << (c.name ? c.name : "(no name)"));
    std::optional<std::string_view> name;
    if (c.name) name = c.name;
    try {
      CheckStreamStatus(c.status, name);
      EXPECT_EQ(c.line, nullptr) << "the run went on";
    } catch (const FatalError& fatal) {
      ASSERT_NE(c.line, nullptr) << "the run ended with " << fatal.message;
      EXPECT_EQ(fatal.message, c.line);
    }
  }
}

}  // namespace
}  // namespace skavn::testing
