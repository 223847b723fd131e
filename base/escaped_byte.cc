#include "base/escaped_byte.h"

namespace skavn {

// Built by appending, as "_" + std::to_string(...) draws a false -Wrestrict from g++ 12.
std::string EscapedByte(uint8_t byte) {
  std::string escaped = "_";
  escaped += std::to_string(byte);
  escaped += '_';
  return escaped;
}

}  // namespace skavn
