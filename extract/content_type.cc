#include "extract/content_type.h"

#include "base/little_endian.h"

#include <cstring>
#include <string_view>

namespace skavn {

namespace {

// Icon files carry the image width and height in bytes 6 and 7; only the usual square sizes
// count, which keeps short runs of zeros from being taken for icons.
bool IsIconSize(const uint8_t* data, int32_t /*size*/) {
  uint8_t width = data[6];
  if (width != data[7]) return false;
  return width == 16 || width == 32 || width == 40 || width == 48;
}

int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A bitmap stores its file size in bytes 2 to 5; the stream may differ from it by a little
// padding either way. The sums wrap as 32-bit values, so a field or size near the top of the
// range fails the test rather than overflowing.
bool IsBitmapSize(const uint8_t* data, int32_t size) {
  int32_t stored = LoadI32(data + 2);
  return WrappingAdd(stored, 32) >= size && WrappingAdd(size, 32) >= stored;
}

struct Signature {
  std::string_view magic;
  const char* extension;
  // An extra test on top of the magic bytes, or nullptr.
  bool (*alsoRequires)(const uint8_t* data, int32_t size);
};

using namespace std::string_view_literals;

// Tried in order; the first match wins.
constexpr Signature kSignatures[] = {
    {"MZ"sv, ".prg", nullptr},
    {"MSCF"sv, ".cab", nullptr},
    {"\x00\x00\x01\x00"sv, ".ico", IsIconSize},
    {"\xFF\xD8\xFF\xE0"sv, ".jpg", nullptr},
    {"GIF"sv, ".gif", nullptr},
    {"\x89PNG"sv, ".png", nullptr},
    {"BM"sv, ".bmp", IsBitmapSize},
    {"\xEC\xA5\xC1\x00"sv, ".wor", nullptr},
    {"\xDC\xA5\x68\x00"sv, ".wor", nullptr},
    {"\xDC\xA5\x65\x00"sv, ".wor", nullptr},
    {"REGEDIT"sv, ".reg", nullptr},
    {"aLuZ"sv, ".ins", nullptr},
    {"{\\rtf"sv, ".rtf", nullptr},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, ".ole", nullptr},
};

bool Matches(const Signature& signature, const uint8_t* data, int32_t size) {
  if (std::memcmp(data, signature.magic.data(), signature.magic.size()) != 0) return false;
  return signature.alsoRequires == nullptr || signature.alsoRequires(data, size);
}

}  // namespace

void DetectExtension(const uint8_t* data, int32_t size, std::string& extension) {
  for (const Signature& signature : kSignatures) {
    if (Matches(signature, data, size)) {
      extension = signature.extension;
      return;
    }
  }
}

}  // namespace skavn
