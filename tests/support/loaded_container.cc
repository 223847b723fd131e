#include "tests/support/loaded_container.h"

#include <memory>

#include "cli/run.h"
#include "container/open_container.h"

namespace skavn::testing {

LoadedContainer::LoadedContainer(std::vector<uint8_t> bytes) {
  platform.AddFile("in.cfb", std::move(bytes));
  platform.AddDirectory("out");
  OpenSource(state, platform, "in.cfb");
  ReadHeader(state);
}

InMemoryRun::InMemoryRun(const std::vector<uint8_t>& bytes,
                         const std::vector<std::string>& arguments) {
  platform.AddFile("in.cfb", bytes);
  exitStatus = Run(arguments, platform);
}

std::string InMemoryRun::LastLine() const {
  std::string out = platform.StandardOutput();
  if (!out.empty() && out.back() == '\n') out.pop_back();
  size_t start = out.rfind('\n');
  return start == std::string::npos ? out : out.substr(start + 1);
}

}  // namespace skavn::testing
