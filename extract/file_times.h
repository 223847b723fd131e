#pragma once

#include <cstdint>
#include <string>

#include "platform/output_stream.h"
#include "platform/platform.h"

namespace skavn {

// Converts a FILETIME (100-nanosecond intervals since 1601-01-01 UTC) to a PackedDateTime.
// 0 and -1 give `defaultTime`; a year outside 1980 to 2107 gives 0.
PackedDateTime FileTimeToPacked(int64_t fileTime, PackedDateTime defaultTime);

// Closes an output file; a failed close ends the run, so that a file left short does not pass
// for a complete one.
void CloseChecked(OutputStream& file);

// Closes the main file of a stream as CloseChecked does and gives it the entry's time: on the
// open file where the system can set it there, else by `path` once it is closed; 0 leaves the
// file's time as written.
void CloseWithFileDate(Platform& platform, OutputStream& file, const std::string& path,
                       PackedDateTime time);

// Gives a written file its entry's time; 0 leaves the file's time as written.
void SetFileDate(Platform& platform, const std::string& path, PackedDateTime time);

// Gives a created directory its entry's time where the system keeps directory times; 0 leaves
// it alone.
void SetDirDate(Platform& platform, const std::string& path, PackedDateTime time);

}  // namespace skavn
