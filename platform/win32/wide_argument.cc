/*
 * Converts a wide argument to ANSI bytes one character at a time, noting in ends_ where each
 * character stops in both forms. Widened uses that table to turn a path's leading bytes back into
 * the argument's own characters. The bytes after them are widened one by one.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32/wide_argument.h"

namespace skavn {

namespace {

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// One character in the ANSI code page, as the narrow command line would hold it.
std::string AnsiText(const wchar_t* character, int units) {
  int length = ::WideCharToMultiByte(CP_ACP, 0, character, units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, character, units, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

WideArgument::WideArgument(std::wstring wide) : wide_(std::move(wide)) {
  // A path that shares no whole character with the argument falls back on this entry.
  ends_.push_back({0, 0});
  for (size_t at = 0; at < wide_.size();) {
    bool pair =
        IsHighSurrogate(wide_[at]) && at + 1 < wide_.size() && IsLowSurrogate(wide_[at + 1]);
    int units = pair ? 2 : 1;
    text_ += AnsiText(wide_.data() + at, units);
    at += static_cast<size_t>(units);
    ends_.push_back({text_.size(), at});
  }
}

std::wstring WideArgument::Widened(const std::string& path) const {
  size_t shared = static_cast<size_t>(
      std::mismatch(path.begin(), path.end(), text_.begin(), text_.end()).first - path.begin());
  // The last character that ends within the shared part.
  auto end = std::upper_bound(ends_.begin(), ends_.end(), shared,
                              [](size_t at, const CharacterEnd& e) { return at < e.text; });
  const CharacterEnd& whole = *(end - 1);
  std::wstring widened = wide_.substr(0, whole.wide);
  // If the text is "a" 0x83 0x5C as two characters and the path stops after 0x83, whole.text is 1
  // and the 0x83 is dropped.
  if (shared == path.size() && shared < text_.size()) return widened;
  for (size_t at = whole.text; at < path.size(); ++at) {
    // Widened directly, a signed char 0xE9 would become U+FFE9 instead of U+00E9.
    widened += static_cast<wchar_t>(static_cast<unsigned char>(path[at]));
  }
  return widened;
}

}  // namespace skavn
