#pragma once

#include <cstdint>
#include <string>

#include "platform/output_stream.h"
#include "platform/platform.h"

namespace skavn {

// Converts a FILETIME (100-nanosecond intervals since 1601-01-01 UTC) to a PackedDateTime.
// 0 and -1 give `defaultTime`; a year outside 1980 to 2107 gives 0.
PackedDateTime FileTimeToPacked(int64_t fileTime, PackedDateTime defaultTime);

// Closes the main file of a stream; one with a known time gets it on the open file where the
// system can do that. Returns whether it did; otherwise SetFileDate sets it by path.
bool CloseWithFileDate(OutputStream& file, PackedDateTime time);

// Gives a written file its entry's time; 0 leaves the file's time as written.
void SetFileDate(Platform& platform, const std::string& path, PackedDateTime time);

// Gives a created directory its entry's time where the system keeps directory times; 0 leaves
// it alone.
void SetDirDate(Platform& platform, const std::string& path, PackedDateTime time);

}  // namespace skavn
