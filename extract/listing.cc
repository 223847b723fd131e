#include "extract/listing.h"

#include <cstdio>

#include "container/dir_entry.h"

namespace skavn {

namespace {

constexpr size_t kNameColumns = 55;

const char* TypeLabel(uint8_t type) {
  switch (type) {
    case kStorage:
      return " <Directory> ";
    case kStream:
      return " <File>      ";
    case kRootEntry:
      return " <RootEntry> ";
    default:
      return nullptr;
  }
}

void AppendSize(std::string& line, int32_t size) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%11d", size);
  line.append(digits, static_cast<size_t>(length));
}

}  // namespace

void PrintListingHeader(Console& console) {
  console.WriteLine("Filename" + std::string(48, ' ') + "Type" + std::string(15, ' ') + "Size");
}

void PrintListingLine(Console& console, std::string& line, std::string_view path,
                      std::string_view name, uint8_t type, int32_t size) {
  line.assign(path);
  line.append(name);
  if (line.size() < kNameColumns) line.append(kNameColumns - line.size(), ' ');
  const char* label = TypeLabel(type);
  if (label == nullptr) {
    line.append(" <Error>");
    console.WriteLine(line);
    line.clear();
  } else {
    line.append(label);
  }
  AppendSize(line, size);
  console.WriteLine(line);
}

}  // namespace skavn
