#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skavn::testing {

// The listing as the tests write it down, apart from the program's own code: "Filename", then
// "Type" ending in column 60 and "Size" in column 79.
extern const std::string kExpectedHeader;

inline constexpr std::string_view kRootLabel = " <RootEntry> ";
inline constexpr std::string_view kDirectoryLabel = " <Directory> ";
inline constexpr std::string_view kFileLabel = " <File>      ";

// Path and name with blanks up to 55 columns; longer ones as they are.
std::string PaddedName(std::string_view name);
// Path and name padded to 55 columns, the label, and the size right-aligned in 11 columns.
std::string ExpectedLine(std::string_view name, std::string_view label, int64_t size);
std::string ExpectedFileLine(std::string_view name, int64_t size);

}  // namespace skavn::testing
