#pragma once

#include <cstdint>
#include <string>

namespace skavn {

// The message text of a stream status code.
std::string StreamErrorText(int32_t code);

}  // namespace skavn
