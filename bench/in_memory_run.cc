// Runs skavn in this process over the in-memory platform, on a file system that ignores
// letter case, so that naming is measured without the costs of a real one:
//
//   in_memory_run <compound file>
//
// The file is read from disk first; the output goes nowhere and the listing is dropped. The
// exit status is the run's.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: in_memory_run <compound file>\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "in_memory_run: cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  skavn::MemoryPlatform platform;
  platform.IgnoreLetterCase();
  platform.DiscardContents();
  platform.SetStandardOutputSink([](std::string_view) {});
  platform.AddFile("in.cfb", std::move(bytes));
  return skavn::Run({"in.cfb", "out"}, platform);
}
