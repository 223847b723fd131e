#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace skavn {

// The listing's header line: "Filename", then "Type" ending in column 60 and "Size" in 79.
void PrintListingHeader(Console& console);

// One entry's line: path and name, the type label from column 56 (later for long names) and
// the size in 11 columns. An entry of an unknown type takes two lines. `line` is scratch.
void PrintListingLine(Console& console, std::string& line, std::string_view path,
                      std::string_view name, uint8_t type, int32_t size);

}  // namespace skavn
