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

InMemoryRun::InMemoryRun(const std::vector<uint8_t>& bytes, const RunSetup& setup) {
  platform.AddFile("in.cfb", bytes);
  if (setup.discardContents) platform.DiscardContents();
  if (setup.sparseSize >= 0) platform.MakeSparse("in.cfb", setup.sparseSize);
  exitStatus = Run(setup.arguments, platform);
}

// Unqualified, the name would find this member instead of the free function.
std::string InMemoryRun::LastLine() const { return testing::LastLine(platform.StandardOutput()); }

int64_t InMemoryRun::Written() const {
  int64_t written = 0;
  for (const auto& [path, node] : platform.Nodes()) {
    if (path.starts_with("out/")) written += node.size;
  }
  return written;
}

}  // namespace skavn::testing
