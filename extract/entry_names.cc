#include "extract/entry_names.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/escaped_byte.h"
#include "container/container.h"
#include "extract/content_type.h"

namespace skavn {

namespace {

// "." and ".." would name the directory itself or its parent once the entry is written out.
std::string EscapeDotNames(std::string name) {
  if (name != "." && name != "..") return name;
  std::string escaped;
  for (size_t i = 0; i < name.size(); ++i) escaped += EscapedByte('.');
  return escaped;
}

// Installer streams keep their names in a packed form that flattening shows as '?' units;
// only those are decoded, and only those get an extension from their content.
bool LooksPacked(const std::string& flattened) { return flattened.find('?') != std::string::npos; }

// Units from 0x3800 to 0x47FF carry two characters as 0x3800 + 64 x second + first.
bool IsTwoCharacterUnit(int unit) { return unit >= 0x3800 && unit <= 0x47FF; }

// A name that already ends in a three-letter extension keeps it alone.
bool HasOwnExtension(const std::string& name) {
  return name.size() >= 4 && name[name.size() - 4] == '.';
}

std::string ContentExtension(const DirEntry& entry, uint8_t* copyBuffer,
                             const StreamHeadReader& readHead) {
  std::string extension = ".dat";
  // A short stream's head would be mostly padding; it keeps the default.
  if (entry.Type() == kStream && entry.Size() > kStreamHeadSize) {
    readHead(entry, copyBuffer);
    DetectExtension(copyBuffer, entry.Size(), extension);
  }
  return extension;
}

}  // namespace

std::string BuildEntryName(const DirEntry& entry, uint8_t* copyBuffer,
                           const StreamHeadReader& readHead) {
  std::string name = FlattenEntryName(entry.NameBytes(), entry.NameLength());
  // A stream becomes a file, which needs a name of its own.
  if (name.empty() && entry.Type() == kStream) return EscapedByte(0);
  if (!LooksPacked(name)) return name;

  name = DecodeStreamName(entry.NameBytes(), entry.NameLength());
  std::string extension = ContentExtension(entry, copyBuffer, readHead);
  if (HasOwnExtension(name)) extension.clear();
  return name + extension;
}

std::string FlattenEntryName(const uint8_t* nameBytes, int nameLength) {
  int units = nameLength / 2;
  // Each unit has a byte of room, written in place; an escape takes more, its unit's room and
  // what it adds.
  std::string name(static_cast<size_t>(std::max(units, 0)), '\0');
  size_t length = 0;
  for (std::ptrdiff_t k = 0; k < units; ++k) {
    uint8_t low = nameBytes[2 * k];
    uint8_t high = nameBytes[2 * k + 1];
    if (high != 0) {
      name[length++] = '?';
    } else if (low == 0 && k == units - 1) {
      // The terminating NUL that most writers count in the length.
    } else if (low < 32 || low == '/' || low == '\\') {
      const std::string escape = EscapedByte(low);
      name.replace(length, 1, escape);
      length += escape.size();
    } else {
      name[length++] = static_cast<char>(low);
    }
  }
  name.resize(length);
  return EscapeDotNames(name);
}

std::string DecodeStreamName(const uint8_t* nameBytes, int nameLength) {
  std::string name;
  for (int i = 0; i < nameLength; ++i) {
    int value;
    bool secondOfPair = false;
    if (i % 2 == 0) {
      value = nameBytes[i] % 64;
    } else {
      // Six bits straddle the unit's two bytes; the sum is never below -32.
      value = (4 * nameBytes[i] + nameBytes[i - 1] / 64 - 32 + 64) % 64;
      secondOfPair = IsTwoCharacterUnit(nameBytes[i - 1] | nameBytes[i] << 8);
    }
    // The second character of a two-character unit is a character whatever follows: a final
    // "0" there is part of the name ("S.10"), not its end.
    if (value == 0 && nameBytes[i + 1] == 0 && !secondOfPair) break;
    name += DecodeSixBit(value);
  }
  return name;
}

char DecodeSixBit(int value) {
  if (value < 10) return static_cast<char>('0' + value);
  if (value < 36) return static_cast<char>('A' + value - 10);
  if (value < 62) return static_cast<char>('a' + value - 36);
  return value == 62 ? '.' : '_';
}

}  // namespace skavn
