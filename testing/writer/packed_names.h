#pragma once

#include <string>
#include <string_view>

namespace skavn::testing {

// The packed form in which installer databases store stream names: two characters of the
// 64-letter alphabet 0-9 A-Z a-z . _ to a unit (0x3800 + 64 * second + first), a last odd one
// alone (0x4800 + value).
inline std::u16string PackedStreamName(std::string_view text) {
  auto value = [](char c) -> char16_t {
    if (c >= '0' && c <= '9') return static_cast<char16_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return static_cast<char16_t>(c - 'a' + 36);
    return c == '.' ? 62 : 63;
  };
  std::u16string units;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (i + 1 < text.size()) {
      units += static_cast<char16_t>(0x3800 + 64 * value(text[i + 1]) + value(text[i]));
    } else {
      units += static_cast<char16_t>(0x4800 + value(text[i]));
    }
  }
  return units;
}

}  // namespace skavn::testing
