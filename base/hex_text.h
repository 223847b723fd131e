#pragma once

#include <cstdint>
#include <string>

namespace skavn {

// Eight upper-case hexadecimal digits of the value's 32-bit two's complement form.
std::string HexText(int32_t value);

}  // namespace skavn
