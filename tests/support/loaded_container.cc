/*
 * Puts a file's bytes into an in-memory platform, then either opens a container on them or runs
 * the whole program.
 */
#include "tests/support/loaded_container.h"

#include <memory>

#include "cli/run.h"
#include "tests/support/fixture_kit.h"

namespace skavn::testing {

MemoryPlatform& WithSource(MemoryPlatform& platform, std::vector<uint8_t> bytes) {
  platform.AddFile("in.cfb", std::move(bytes));
  platform.AddDirectory("out");
  return platform;
}

// The platform is filled while the container is being initialized from it, so `platform` has to
// stay declared before `container`.
LoadedContainer::LoadedContainer(std::vector<uint8_t> bytes)
    : container(WithSource(platform, std::move(bytes)), "in.cfb") {
  container.ReadHeader();
}

InMemoryRun::InMemoryRun(const std::vector<uint8_t>& bytes,
                         const std::vector<std::string>& arguments) {
  platform.AddFile("in.cfb", bytes);
  exitStatus = Run(arguments, platform);
}

// Unqualified, the name would find this member instead of the free function.
std::string InMemoryRun::LastLine() const { return testing::LastLine(platform.StandardOutput()); }

}  // namespace skavn::testing
