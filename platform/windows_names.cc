#include "platform/windows_names.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/escaped_byte.h"

namespace skavn {

namespace {

// ":" would open an alternate data stream; the others are refused outright.
bool IsForbidden(char c) { return std::string_view(":*\"<>|").find(c) != std::string_view::npos; }

// The systems drop a final dot or blank from a name, so "a." and "a" would be one file.
bool IsDroppedAtEnd(char c) { return c == '.' || c == ' '; }

bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  }
  return true;
}

// COM and LPT are followed by a digit from 1 to 9, or by the superscript 1, 2 or 3 in its
// Latin-1 byte, which the systems reserve as well.
bool IsPortNumber(char c) {
  return (c >= '1' && c <= '9') || c == '\xB9' || c == '\xB2' || c == '\xB3';
}

// The part of a name that the systems compare with the device names: up to the first ".",
// without the blanks before that dot.
std::string_view DeviceBase(const std::string& name) {
  size_t dot = name.find('.');
  std::string_view base = std::string_view(name).substr(0, dot);
  if (dot != std::string::npos) {
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  }
  return base;
}

// A device name stays a device whatever extension follows it: "nul.txt" and "nul .txt" are
// the null device, and "conin$.x" is the console.
bool IsReservedDeviceName(const std::string& name) {
  std::string_view base = DeviceBase(name);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  if (base.size() != 4 || !IsPortNumber(base[3])) return false;
  return EqualsIgnoringCase(base.substr(0, 3), "COM") ||
         EqualsIgnoringCase(base.substr(0, 3), "LPT");
}

}  // namespace

void MakeWindowsSafeName(std::string& name) {
  std::string safe;
  for (char c : name)
    safe += IsForbidden(c) ? EscapedByte(static_cast<uint8_t>(c)) : std::string(1, c);
  if (!safe.empty() && IsDroppedAtEnd(safe.back())) {
    char last = safe.back();
    safe.pop_back();
    safe += EscapedByte(static_cast<uint8_t>(last));
  }
  if (IsReservedDeviceName(safe))
    safe = EscapedByte(static_cast<uint8_t>(safe[0])) + safe.substr(1);
  name = std::move(safe);
}

std::string WindowsNameInUtf8(std::string name) {
  MakeWindowsSafeName(name);
  std::string utf8;
  utf8.reserve(name.size() * 2);
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string WindowsNameInAscii(std::string name) {
  MakeWindowsSafeName(name);
  std::string ascii;
  ascii.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    ascii += byte >= 0x7F ? EscapedByte(byte) : std::string(1, c);
  }
  return ascii;
}

std::vector<std::string> WindowsNameForms(const std::string& name) {
  std::vector<std::string> forms;
  for (std::string form : {WindowsNameInUtf8(name), WindowsNameInAscii(name)}) {
    if (form != name && (forms.empty() || form != forms.back())) forms.push_back(std::move(form));
  }
  return forms;
}

}  // namespace skavn
