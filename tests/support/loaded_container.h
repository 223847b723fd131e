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
  // Named in full: the fixture kit's Container() builds the bytes of one.
  skavn::Container container;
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

// How the platform of an in-memory run is set up before the run.
struct RunSetup {
  std::vector<std::string> arguments = {"in.cfb", "out"};
  // Output files count what they receive without keeping it, for runs that may write far
  // more than they read.
  bool discardContents = false;
  // The size that the source reports when it is more than its bytes, as a sparse file's;
  // -1 for none.
  int64_t sparseSize = -1;
};

// A whole run of the program over the in-memory platform, on `bytes` as the file "in.cfb"
// with the target directory "out".
struct InMemoryRun {
  explicit InMemoryRun(const std::vector<uint8_t>& bytes, const RunSetup& setup = {});

  // The last line of standard output, without its line end.
  std::string LastLine() const;
  const MemoryPlatform::Node* Output(const std::string& path) const {
    return platform.Find("out/" + path);
  }
  // The bytes that all files below "out" received together, kept or not.
  int64_t Written() const;

  MemoryPlatform platform;
  int exitStatus = -1;
};

}  // namespace skavn::testing
