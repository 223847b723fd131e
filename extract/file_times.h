#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace skavn {

// Converts a FILETIME (100-nanosecond intervals since 1601-01-01 UTC) to a PackedDateTime.
// 0 and -1 give `defaultTime`; a year outside 1980 to 2107 gives 0.
PackedDateTime FileTimeToPacked(int64_t fileTime, PackedDateTime defaultTime);

// Gives a written file its entry's time; 0 leaves the file's time as written.
void SetFileDate(Platform& platform, const std::string& path, PackedDateTime time);

// Gives a created directory its entry's time where the system keeps directory times.
void SetDirDate(Platform& platform, const std::string& path, PackedDateTime time);

}  // namespace skavn
