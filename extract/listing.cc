#include "extract/listing.h"

#include <string>

#include "container/dir_entry.h"

namespace skavn {

namespace {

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

void AppendSize(std::string& line, int32_t size) {
  std::string digits = std::to_string(size);
  if (digits.size() < kListingSizeColumns) line.append(kListingSizeColumns - digits.size(), ' ');
  line.append(digits);
}

}  // namespace

void PrintListingHeader(Console& console) { console.WriteLine(kListingHeader); }

void PrintListingLine(Console& console, std::string& line, std::string_view path,
                      std::string_view name, uint8_t type, int32_t size) {
  line.assign(path);
  line.append(name);
  if (line.size() < kListingNameColumns) line.append(kListingNameColumns - line.size(), ' ');
  std::string_view label = TypeLabel(type);
  if (label.empty()) {
    line.append(kErrorLabel);
    console.WriteLine(line);
    line.clear();
  } else {
    line.append(label);
  }
  AppendSize(line, size);
  console.WriteLine(line);
}

}  // namespace skavn
