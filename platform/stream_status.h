#pragma once

#include <cstdint>

namespace skavn {

// The status codes that every SourceStream and OutputStream carries. Once a stream has set a
// code other than kStreamOk it keeps it, and its later operations do nothing.
inline constexpr int32_t kStreamOk = 0;
inline constexpr int32_t kStreamAccessError = -1;
inline constexpr int32_t kStreamOpenError = -2;
inline constexpr int32_t kStreamEndOfFile = -3;
inline constexpr int32_t kStreamWriteShort = -4;

}  // namespace skavn
