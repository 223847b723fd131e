/*
 * Runs a table of leading bytes and sizes through the extension detector and compares the
 * extension it leaves behind. The detector changes a string in place, so a row supplies the
 * extension to start from as well as the one expected afterwards. A row that must not match
 * expects its starting extension back, which tells the near misses from the matches.
 */
#include "extract/content_type.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace skavn::testing {
namespace {

struct DetectCase {
  const char* label;
  // Bytes a row leaves out are zero, so {'M', 'Z'} reaches the detector as those two and ten
  // zeros.
  std::array<uint8_t, 12> head;
  // Larger than the 12 bytes of `head` in every row, so the detector must not take it for the
  // length of the buffer. Just the bitmap rows vary it, as their size field is weighed against it.
  int32_t size;
  const char* defaultExtension;
  const char* expected;
};

// The four bytes after 'BM' are a little-endian int32 that may lie up to 32 from the size either
// way: for size 1000, C8 03 is 968 and matches, C7 03 is 967 and does not. A field of -10 still
// matches size 20, as -10 + 32 reaches 22.
constexpr DetectCase kDetectCases[] = {
    {"executable", {'M', 'Z', 0x90, 0}, 5000, ".dat", ".prg"},
    {"cabinet", {'M', 'S', 'C', 'F', 0, 0}, 5000, ".dat", ".cab"},
    {"icon 16", {0, 0, 1, 0, 1, 0, 16, 16}, 5000, ".dat", ".ico"},
    {"icon 32", {0, 0, 1, 0, 1, 0, 32, 32}, 5000, ".dat", ".ico"},
    {"icon 40", {0, 0, 1, 0, 1, 0, 40, 40}, 5000, ".dat", ".ico"},
    {"icon 48", {0, 0, 1, 0, 1, 0, 48, 48}, 5000, ".dat", ".ico"},
    {"icon 64 is no icon", {0, 0, 1, 0, 1, 0, 64, 64}, 5000, ".dat", ".dat"},
    {"icon 0 is no icon", {0, 0, 1, 0, 1, 0, 0, 0}, 5000, ".dat", ".dat"},
    {"icon not square", {0, 0, 1, 0, 1, 0, 16, 32}, 5000, ".dat", ".dat"},
    {"cursor header is no icon", {0, 0, 2, 0, 1, 0, 32, 32}, 5000, ".dat", ".dat"},
    {"jfif", {0xFF, 0xD8, 0xFF, 0xE0}, 5000, ".dat", ".jpg"},
    {"exif is not taken", {0xFF, 0xD8, 0xFF, 0xE1}, 5000, ".dat", ".dat"},
    {"gif87a", {'G', 'I', 'F', '8', '7', 'a'}, 5000, ".dat", ".gif"},
    {"gif89a", {'G', 'I', 'F', '8', '9', 'a'}, 5000, ".dat", ".gif"},
    {"gif lower case", {'g', 'i', 'f', '8', '9', 'a'}, 5000, ".dat", ".dat"},
    {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, 5000, ".dat", ".png"},
    {"bitmap exact", {'B', 'M', 0xE8, 0x03, 0, 0}, 1000, ".dat", ".bmp"},
    {"bitmap 32 short", {'B', 'M', 0xC8, 0x03, 0, 0}, 1000, ".dat", ".bmp"},
    {"bitmap 32 long", {'B', 'M', 0x08, 0x04, 0, 0}, 1000, ".dat", ".bmp"},
    {"bitmap 33 short", {'B', 'M', 0xC7, 0x03, 0, 0}, 1000, ".dat", ".dat"},
    {"bitmap 33 long", {'B', 'M', 0x09, 0x04, 0, 0}, 1000, ".dat", ".dat"},
    {"bitmap negative field", {'B', 'M', 0xF6, 0xFF, 0xFF, 0xFF}, 20, ".dat", ".bmp"},
    {"bitmap near the top", {'B', 'M', 0xD0, 0xFF, 0xFF, 0x7F}, 0x7FFFFFD0, ".dat", ".bmp"},
    // Field + 32 passes the top of int32 and wraps negative, below the size.
    {"bitmap field sum wraps", {'B', 'M', 0xF0, 0xFF, 0xFF, 0x7F}, 0x7FFFFFD0, ".dat", ".dat"},
    // Size + 32 wraps negative, below the field.
    {"bitmap size sum wraps", {'B', 'M', 0xD0, 0xFF, 0xFF, 0x7F}, 0x7FFFFFF0, ".dat", ".dat"},
    {"word ec", {0xEC, 0xA5, 0xC1, 0x00}, 5000, ".dat", ".wor"},
    {"word dc 68", {0xDC, 0xA5, 0x68, 0x00}, 5000, ".dat", ".wor"},
    {"word dc 65", {0xDC, 0xA5, 0x65, 0x00}, 5000, ".dat", ".wor"},
    {"word dc other", {0xDC, 0xA5, 0x66, 0x00}, 5000, ".dat", ".dat"},
    {"registry", {'R', 'E', 'G', 'E', 'D', 'I', 'T', '4'}, 5000, ".dat", ".reg"},
    {"registry lower case", {'r', 'e', 'g', 'e', 'd', 'i', 't', '4'}, 5000, ".dat", ".dat"},
    {"installer script", {'a', 'L', 'u', 'Z'}, 5000, ".dat", ".ins"},
    {"rich text", {'{', '\\', 'r', 't', 'f', '1'}, 5000, ".dat", ".rtf"},
    {"rich text upper case", {'{', '\\', 'R', 'T', 'F', '1'}, 5000, ".dat", ".dat"},
    {"compound file", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, 5000, ".dat", ".ole"},
    {"compound file last byte off",
     {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE0},
     5000,
     ".dat",
     ".dat"},
    {"nothing keeps the default", {'h', 'e', 'l', 'l', 'o'}, 5000, ".004", ".004"},
    {"zeros keep the default", {}, 5000, ".dat", ".dat"},
    {"match replaces another default", {'M', 'Z'}, 5000, ".004", ".prg"},
};

TEST(DetectExtensionTest, ChoosesByLeadingBytes) {
  for (const DetectCase& c : kDetectCases) {
    SCOPED_TRACE(c.label);
    // Set anew for each row, since the detector writes into it and a row without a match would
    // otherwise show the result of the row before.
    std::string extension = c.defaultExtension;
    DetectExtension(c.head.data(), c.size, extension);
    EXPECT_EQ(extension, c.expected);
  }
}

}  // namespace
}  // namespace skavn::testing
