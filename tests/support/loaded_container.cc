#include "tests/support/loaded_container.h"

#include <memory>

#include "container/block_reader.h"
#include "container/header.h"
#include "driver/run.h"

namespace skavn::testing {

LoadedContainer::LoadedContainer(std::vector<uint8_t> bytes) {
  platform.AddFile("in.cfb", std::move(bytes));
  state.source = std::make_unique<SourceStream>(platform, "in.cfb");
  state.fileSize = state.source->Size();
  state.loadBudget = ByteBudget(state.fileSize);
  state.targetDirectory = "out/";
  platform.AddDirectory("out");
  ReadAt(state, state.header.bytes.data(), 0, kHeaderSize, kHeaderSize);
  CheckSignature(state.header);
  CheckBlockSizes(state.header);
  state.bigBlockCount = ComputeBigBlockCount(state.fileSize, state.header.BlockSize());
}

InMemoryRun::InMemoryRun(const std::vector<uint8_t>& bytes, std::vector<std::string> arguments) {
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
