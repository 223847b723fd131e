#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "container/dir_entry.h"

namespace skavn {

// Reads the first 16 bytes of the entry's stream into the buffer (the block reader's reads,
// which end the run when they fail).
using StreamHeadReader = std::function<void(const DirEntry& entry, uint8_t* buffer)>;

// The single-byte name of an entry as listed and as used for its directory or file. It never
// contains "/" or "\" and is never "." or "..". `copyBuffer` holds at least 16 bytes; its
// first 16 are overwritten when the content of a decoded stream name is examined.
std::string BuildEntryName(const DirEntry& entry, uint8_t* copyBuffer,
                           const StreamHeadReader& readHead);

// The name's units flattened to single bytes, with control characters, separators and the
// dot names escaped. `nameLength` is in bytes, at most 64.
std::string FlattenEntryName(const uint8_t* nameBytes, int nameLength);

// The packed 6-bit form of installer stream names. `nameBytes` must be readable up to and
// including the byte after the counted name.
std::string DecodeStreamName(const uint8_t* nameBytes, int nameLength);

char DecodeSixBit(int value);

}  // namespace skavn
