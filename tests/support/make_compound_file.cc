// Writes sample compound files for benchmarks and examples:
//
//   make_compound_file big-streams <out> <count> <mebibytes> [sector shift]
//     <count> streams of <mebibytes> MiB each, directly under the root.
//   make_compound_file small-streams <out> <count> <storages> [sector shift]
//     <count> streams of 100..3000 bytes (in the mini stream), dealt in turn to <storages>
//     storages under the root.
//
// The whole file is built in memory before it is written.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/compound_file_writer.h"

namespace skavn::testing {
namespace {

std::u16string NumberedName(std::string_view prefix, int number) {
  std::string text = std::string(prefix) + " " + std::to_string(number);
  return std::u16string(text.begin(), text.end());
}

std::vector<int32_t> Range(int32_t first, int32_t count) {
  std::vector<int32_t> indices;
  for (int32_t i = 0; i < count; ++i) indices.push_back(first + i);
  return indices;
}

std::vector<EntryDesc> BigStreams(int count, int mebibytes) {
  std::vector<EntryDesc> entries = {RootEntry()};
  for (int i = 0; i < count; ++i) {
    size_t size = static_cast<size_t>(mebibytes) << 20;
    entries.push_back(StreamEntry(NumberedName("Stream", i), PatternBytes(size, i + 1)));
  }
  LinkAsRightChain(entries, 0, Range(1, count));
  return entries;
}

std::vector<EntryDesc> SmallStreams(int count, int storages) {
  std::vector<EntryDesc> entries = {RootEntry()};
  for (int s = 0; s < storages; ++s) entries.push_back(StorageEntry(NumberedName("Storage", s)));
  LinkAsRightChain(entries, 0, Range(1, storages));
  std::vector<std::vector<int32_t>> children(storages);
  for (int i = 0; i < count; ++i) {
    // Sizes vary so that chains differ in length, all below the mini stream cutoff.
    size_t size = 100 + (static_cast<size_t>(i) * 397) % 2900;
    children[i % storages].push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StreamEntry(NumberedName("Stream", i), PatternBytes(size, i + 1)));
  }
  for (int s = 0; s < storages; ++s) LinkAsRightChain(entries, 1 + s, children[s]);
  return entries;
}

int Usage() {
  std::fputs(
      "usage: make_compound_file big-streams <out> <count> <mebibytes> [sector shift]\n"
      "       make_compound_file small-streams <out> <count> <storages> [sector shift]\n",
      stderr);
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 4 || args.size() > 5) return Usage();
  int count = std::stoi(args[2]);
  int amount = std::stoi(args[3]);
  BuildOptions options;
  if (args.size() == 5) options.sectorShift = static_cast<uint16_t>(std::stoi(args[4]));
  if (count < 0 || amount < 0) return Usage();

  std::vector<EntryDesc> entries;
  if (args[0] == "big-streams") {
    entries = BigStreams(count, amount);
  } else if (args[0] == "small-streams" && amount > 0) {
    entries = SmallStreams(count, amount);
  } else {
    return Usage();
  }
  BuildCompoundFile(entries, options).WriteTo(args[1]);
  return 0;
}

}  // namespace
}  // namespace skavn::testing

int main(int argc, char** argv) {
  try {
    return skavn::testing::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_compound_file: %s\n", error.what());
    return 1;
  }
}
