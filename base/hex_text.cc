/*
 * Fills the text from its last digit backwards, four bits at a time: 26 gives "0000001A".
 */
#include "base/hex_text.h"

namespace skavn {

std::string HexText(int32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  uint32_t bits = static_cast<uint32_t>(value);
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, bits >>= 4) text[static_cast<size_t>(i)] = kDigits[bits & 15];
  return text;
}

}  // namespace skavn
