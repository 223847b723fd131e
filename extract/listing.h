#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace skavn {

// The listing's layout, for the program and for what reads its output.
inline constexpr std::string_view kListingHeader =
    "Filename                                                Type               Size";
// Path and name are padded to this many columns; a longer one moves what follows.
inline constexpr size_t kListingNameColumns = 55;
inline constexpr std::string_view kStorageLabel = " <Directory> ";
inline constexpr std::string_view kStreamLabel = " <File>      ";
inline constexpr std::string_view kRootEntryLabel = " <RootEntry> ";
// An entry of an unknown type: the line ends after this, and its size has a line of its own.
inline constexpr std::string_view kErrorLabel = " <Error>";
inline constexpr size_t kListingSizeColumns = 11;

// The listing's header line: "Filename", then "Type" ending in column 60 and "Size" in 79.
void PrintListingHeader(Console& console);

// One entry's line: path and name, the type label from column 56 (later for long names) and
// the size in 11 columns. An entry of an unknown type takes two lines.
void PrintListingLine(Console& console, std::string_view path, std::string_view name, uint8_t type,
                      int32_t size);

}  // namespace skavn
