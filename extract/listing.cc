/*
 * Lays out the listing's fixed columns without building a string: each line goes to the console as
 * a list of views, with slices of one constant run of blanks as padding between them.
 */
#include "extract/listing.h"

#include <charconv>
#include <string_view>

#include "container/dir_entry.h"

namespace skavn {

namespace {

// Blanks enough for any padding of the name or the size columns.
constexpr std::string_view kBlanks = "                                                       ";
// substr cuts an overlong count short without an error, so too few blanks would only show as
// shifted columns.
static_assert(kBlanks.size() >= kListingNameColumns && kBlanks.size() >= kListingSizeColumns);

std::string_view TypeLabel(uint8_t type) {
  switch (type) {
    case kStorage:
      return kStorageLabel;
    case kStream:
      return kStreamLabel;
    case kRootEntry:
      return kRootEntryLabel;
    default:
      return {};
  }
}

// The blanks that fill `used` columns out to `columns`; none when they are full already.
std::string_view Padding(size_t used, size_t columns) {
  // The sizes are unsigned: without the test, 60 used of 55 columns would wrap round to a huge
  // count.
  return used < columns ? kBlanks.substr(0, columns - used) : std::string_view();
}

}  // namespace

void PrintListingHeader(Console& console) { console.WriteLine(kListingHeader); }

void PrintListingLine(Console& console, std::string_view path, std::string_view name, uint8_t type,
                      int32_t size) {
  // The longest int32_t, -2147483648, takes exactly these 11 characters, so the conversion cannot
  // run out of room.
  char digits[kListingSizeColumns];
  std::string_view sizeText(digits,
                            std::to_chars(digits, digits + sizeof digits, size).ptr - digits);
  std::string_view namePadding = Padding(path.size() + name.size(), kListingNameColumns);
  std::string_view sizePadding = Padding(sizeText.size(), kListingSizeColumns);
  std::string_view label = TypeLabel(type);
  if (label.empty()) {
    console.WriteLine({path, name, namePadding, kErrorLabel});
    console.WriteLine({sizePadding, sizeText});
  } else {
    console.WriteLine({path, name, namePadding, label, sizePadding, sizeText});
  }
}

}  // namespace skavn
