#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/messages.h"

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
    {kStreamAccessError, messages::kErrorAccessingFile},
    {kStreamOpenError, messages::kErrorOpeningStream},
    {kStreamEndOfFile, messages::kStreamReadEndOfFile},
    {kStreamWriteShort, messages::kErrorWritingToStream},
    // No file stream sets these two; kept so that every code has the text it always had.
    {-5, messages::kGetError},
    {-6, messages::kPutError},
}};

// The message text of a stream status code.
std::string StreamErrorText(int32_t code);

// The one check of a stream's status: when it is not kStreamOk, the run ends through Fatal
// with `name`, ": " and the status text. A stream that could not be opened or created is
// named by its path; a failed write or close is reported by the status text alone (no name),
// as it always has been.
void CheckStreamStatus(int32_t status, std::optional<std::string_view> name);

}  // namespace skavn
