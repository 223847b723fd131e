#pragma once

#include <cstdint>
#include <string>

namespace skavn {

// Chooses a file extension from the first bytes of a stream's content. `data` holds at least
// 12 bytes, of which the first 8 are examined; `size` only takes part in the bitmap test.
// `extension` holds the caller's default and is replaced when a signature matches.
void DetectExtension(const uint8_t* data, int32_t size, std::string& extension);

}  // namespace skavn
