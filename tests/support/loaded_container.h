#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "container/container.h"
#include "platform/memory/memory_platform.h"

namespace skavn::testing {

// Adds `bytes` to `platform` as the source "in.cfb", with an empty target folder "out".
MemoryPlatform& WithSource(MemoryPlatform& platform, std::vector<uint8_t> bytes);

// A source opened over the in-memory platform as "in.cfb" and taken through a run's first
// step (header read and checked, big blocks counted), so that a test can take the container's
// further steps one at a time.
struct LoadedContainer {
  explicit LoadedContainer(std::vector<uint8_t> bytes);

  MemoryPlatform platform;
  Container container;
};

// The message of the fatal error that `phase` ends with, or "" when it completes.
template <typename Phase>
std::string FatalMessageOf(Phase&& phase) {
  try {
    phase();
  } catch (const FatalError& error) {
    return error.message;
  }
  return "";
}

// A whole run of the program over the in-memory platform, on `bytes` as the file "in.cfb"
// with the target directory "out".
struct InMemoryRun {
  explicit InMemoryRun(const std::vector<uint8_t>& bytes,
                       const std::vector<std::string>& arguments = {"in.cfb", "out"});

  // The last line of standard output, without its line end.
  std::string LastLine() const;
  const MemoryPlatform::Node* Output(const std::string& path) const {
    return platform.Find("out/" + path);
  }

  MemoryPlatform platform;
  int exitStatus = -1;
};

}  // namespace skavn::testing
