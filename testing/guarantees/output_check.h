#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "guarantees/listing_check.h"
#include "platform/memory/memory_platform.h"

namespace skavn::fuzz {

// Where a checked run reads its source and writes its outputs, as given on its command line.
struct RunPaths {
  std::string source;
  // Without a final separator.
  std::string target;
};

// What one run left on the in-memory platform, checked against its source and its finished
// listing: the source is never opened for writing and keeps its bytes; every node lies in the
// target directory and every path asked for stays in it; no file is created twice; no file
// holds more than twice the input, and all together no more than twice the input plus
// 16 MiB; every listed stream has a file made by the run, holding its listed size (a
// negative size copies nothing), except that the last one of a failed run may be cut short,
// and may be missing when the message says that its creation failed.
// Returns "" when every promise holds, else what broke.
std::string CheckOutputs(const MemoryPlatform& platform, const RunPaths& paths,
                         const std::vector<uint8_t>& source, const ListingCheck& listing,
                         int exitStatus);

}  // namespace skavn::fuzz
