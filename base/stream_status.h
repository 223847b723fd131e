#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace skavn {

// The status codes that every source and output stream carries. Once a stream has set a code
// other than kStreamOk it keeps it, and its later operations do nothing.
inline constexpr int32_t kStreamOk = 0;
inline constexpr int32_t kStreamAccessError = -1;
inline constexpr int32_t kStreamOpenError = -2;
inline constexpr int32_t kStreamEndOfFile = -3;
inline constexpr int32_t kStreamWriteShort = -4;

struct StreamStatusText {
  int32_t code;
  std::string_view text;
};

inline constexpr std::array<StreamStatusText, 6> kStreamStatusTexts = {{
    {kStreamAccessError, "Error accessing file."},
    {kStreamOpenError, "Error opening stream."},
    {kStreamEndOfFile, "Stream read error (end of file)."},
    {kStreamWriteShort, "Error writing to stream."},
    // No file stream sets these two; kept so that every code has the text it always had.
    {-5, "Get Error."},
    {-6, "Put Error."},
}};

// The text of any other code is this, followed by the code in decimal.
inline constexpr std::string_view kUnknownStreamError = "Unknown stream error ";

// The message text of a stream status code.
std::string StreamErrorText(int32_t code);

}  // namespace skavn
