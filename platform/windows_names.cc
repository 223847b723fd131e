#include "platform/windows_names.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace skavn {

namespace {

// Built by appending, as "_" + std::to_string(...) draws a false -Wrestrict from g++ 12.
std::string Escaped(char c) {
  std::string escaped = "_";
  escaped += std::to_string(static_cast<unsigned char>(c));
  escaped += '_';
  return escaped;
}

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

// A device name stays a device whatever extension follows it: "nul.txt" is the null device.
bool IsReservedDeviceName(const std::string& name) {
  std::string_view base = std::string_view(name).substr(0, name.find('.'));
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : kDevices) {
    if (EqualsIgnoringCase(base, device)) return true;
  }
  if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
  return EqualsIgnoringCase(base.substr(0, 3), "COM") ||
         EqualsIgnoringCase(base.substr(0, 3), "LPT");
}

}  // namespace

void MakeWindowsSafeName(std::string& name) {
  std::string safe;
  for (char c : name) safe += IsForbidden(c) ? Escaped(c) : std::string(1, c);
  if (!safe.empty() && IsDroppedAtEnd(safe.back())) {
    char last = safe.back();
    safe.pop_back();
    safe += Escaped(last);
  }
  if (IsReservedDeviceName(safe)) safe = Escaped(safe[0]) + safe.substr(1);
  name = std::move(safe);
}

}  // namespace skavn
