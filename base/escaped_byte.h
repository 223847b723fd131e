#pragma once

#include <cstdint>
#include <string>

namespace skavn {

// How a name byte that may not stand for itself is written in an output name: "_", its code
// in decimal, "_" ("_5_", "_47_", "_58_").
std::string EscapedByte(uint8_t byte);

}  // namespace skavn
