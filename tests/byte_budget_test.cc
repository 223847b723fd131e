// A small file whose entries share blocks must not make a run write or load far more than it
// holds: the output files together, and the small block stream loads together, stay within
// twice the source's size plus 16 MiB, and the piece that would pass that ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/run.h"
#include "container/byte_budget.h"
#include "platform/memory/memory_platform.h"
#include "writer/compound_file_writer.h"
#include "writer/shared_blocks.h"

namespace skavn::testing {
namespace {

constexpr int64_t kSpare = int64_t{16} << 20;
constexpr char kMessage[] = "Blocks are used more than once.";

int64_t Bound(const CompoundFile& file) {
  return 2 * static_cast<int64_t>(file.bytes().size()) + kSpare;
}

struct BoundRun {
  int exitStatus = -1;
  std::string lastLine;
  std::string output;
  int64_t written = 0;  // by all output files together
};

BoundRun RunDiscarding(const CompoundFile& file) {
  MemoryPlatform platform;
  platform.DiscardContents();
  platform.AddFile("in.cfb", file.bytes());
  BoundRun run;
  run.exitStatus = skavn::Run({"in.cfb", "out"}, platform);
  run.output = platform.StandardOutput();
  std::string text = run.output.substr(0, run.output.size() - 1);
  run.lastLine = text.substr(text.rfind('\n') + 1);
  for (const auto& [path, node] : platform.Nodes()) {
    if (path.starts_with("out/")) run.written += node.size;
  }
  return run;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ByteBudget, StreamsThatShareOneChainStopAtTheBound) {
  constexpr int32_t kSize = 64 * 1024;
  std::vector<uint8_t> native = PatternBytes(kSize, 3);
  native[0] = (kSize - 4) & 0xFF;
  native[1] = (kSize - 4) >> 8;
  native[2] = native[3] = 0;
  const struct {
    const char* label;
    std::u16string name;
    std::vector<uint8_t> content;
    int64_t perEntry;  // what each entry writes: the file, and the companion of an object
  } kCases[] = {
      {"plain streams", u"Shared", PatternBytes(kSize, 3), kSize},
      {"embedded objects with companions", u"\u0001Ole10Native", native, 2 * kSize - 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    CompoundFile file = StreamsOnOneChain(c.name, c.content, 400);
    ASSERT_GT(401 * c.perEntry, Bound(file));
    BoundRun run = RunDiscarding(file);
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.lastLine, kMessage);
    EXPECT_LE(run.written, Bound(file));
    // It went on until the bound: not one more entry's output would have fitted.
    EXPECT_GT(run.written + c.perEntry, Bound(file));
  }
}

// Root entries, each loading the small block stream anew from one block that names itself as
// its next: every load is as long as the file, so they pass the bound together.
TEST(ByteBudget, RootEntriesThatReloadOneLoopingChainStopAtTheBound) {
  constexpr int kRoots = 600;
  CompoundFile file = RootsOnOneLoopingChain(kRoots);
  // Each of them claims the file's whole blocks.
  const int64_t load = int64_t{file.SectorCount()} * 512;
  ASSERT_GT(kRoots * load, Bound(file));

  BoundRun run = RunDiscarding(file);
  EXPECT_EQ(run.exitStatus, 99);
  EXPECT_EQ(run.lastLine, kMessage);
  // The first root entry loads the real small block stream; each later line is one more load.
  int64_t reloads = static_cast<int64_t>(CountOf(run.output, " <RootEntry> ")) - 1;
  EXPECT_LE((reloads - 1) * load, Bound(file));
  EXPECT_GT(reloads * load, Bound(file) - load);
}

// A sound file larger than the spare room writes its embedded object twice, as file and as
// companion: nearly twice its size, which stays within the bound.
TEST(ByteBudget, ASoundFileWritesAllOfItsOutput) {
  constexpr int32_t kSize = 24 << 20;
  std::vector<uint8_t> native = PatternBytes(kSize, 6);
  const uint32_t rest = kSize - 4;
  for (int i = 0; i < 4; ++i)
    native[static_cast<size_t>(i)] = static_cast<uint8_t>(rest >> (8 * i));
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"\u0001Ole10Native", native),
                                 StreamEntry(u"Small", PatternBytes(3000, 7))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2});
  BoundRun run = RunDiscarding(BuildCompoundFile(entries));
  EXPECT_EQ(run.exitStatus, 0) << run.lastLine;
  EXPECT_EQ(run.written, int64_t{kSize} + rest + 3000);
}

// The bound ends the run at the block that passes it, even when the chain ends a little later
// and an embedded object's every block counts twice, once for the file and once for its
// companion: a reader that checked the blocks past the bound first would report the chain's
// end instead.
TEST(ByteBudget, TheBlockThatPassesTheBoundEndsTheRunBeforeALaterBrokenBlock) {
  // "Plain" holds `size` bytes; "\1Ole10Native" starts on its chain but claims 1 MiB more,
  // so its chain ends while bytes remain. Its first four bytes give the length of the rest.
  auto build = [](int32_t size) {
    std::vector<uint8_t> content = PatternBytes(static_cast<size_t>(size), 5);
    const uint32_t rest = static_cast<uint32_t>(size + (1 << 20) - 4);
    for (int i = 0; i < 4; ++i)
      content[static_cast<size_t>(i)] = static_cast<uint8_t>(rest >> (8 * i));
    std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"Plain", content),
                                   StreamEntry(u"\u0001Ole10Native", {})};
    LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2});
    CompoundFile file = BuildCompoundFile(entries);
    file.SetEntryStart(2, file.layout().entries[1].chain.front());
    file.SetEntrySize(2, size + (1 << 20));
    return file;
  };
  // "Plain" writes `size` bytes; the object then counts twice what it reads, less the four
  // bytes its companion skips, so the whole chain would count 3 * size - 4 bytes. With the
  // bound twice the file (`size` and what the file holds besides) plus 16 MiB, that passes it
  // by about 128 KiB: the bound falls some 64 KiB before the chain's end.
  int64_t besides = static_cast<int64_t>(build(16 << 20).bytes().size()) - (16 << 20);
  auto size = static_cast<int32_t>(2 * besides + kSpare + 4 + (128 << 10));
  CompoundFile file = build(size);
  const int64_t passedBy = 3 * int64_t{size} - 4 - Bound(file);
  ASSERT_GT(passedBy, 0);
  ASSERT_LT(passedBy, 256 << 10);

  BoundRun run = RunDiscarding(file);
  EXPECT_EQ(run.exitStatus, 99);
  EXPECT_EQ(run.lastLine, kMessage);
}

// A sparse source of 2^62 bytes or more has a bound past what a count holds: it saturates, and
// a sound file of that reported size writes everything it holds.
TEST(ByteBudget, TheBoundOfAHugeSourceSaturates) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t size;
    int64_t bound;
  } kBounds[] = {
      {-1, kSpare},
      {0, kSpare},
      {1000, 2000 + kSpare},
      {(kMost - kSpare) / 2, kMost - 1},
      {(kMost - kSpare) / 2 + 1, kMost},
      {int64_t{1} << 62, kMost},
      {kMost, kMost},
  };
  for (const auto& c : kBounds) EXPECT_EQ(ByteBudget::LimitFor(c.size), c.bound) << c.size;

  std::vector<uint8_t> native = PatternBytes(9000, 4);
  native[0] = (9000 - 4) & 0xFF;
  native[1] = (9000 - 4) >> 8;
  native[2] = native[3] = 0;
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"\u0001Ole10Native", native),
                                 StreamEntry(u"Small", PatternBytes(3000, 7))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2});
  CompoundFile file = BuildCompoundFile(entries);
  for (int64_t size : {int64_t{1} << 62, kMost - 511, kMost}) {
    SCOPED_TRACE(size);
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    platform.MakeSparse("in.cfb", size);
    EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << platform.StandardOutput();
    const MemoryPlatform::Node* companion = platform.Find("out/_1_Ole10Native.004");
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->size, 9000 - 4);
    ASSERT_NE(platform.Find("out/Small"), nullptr);
    EXPECT_EQ(platform.Find("out/Small")->size, 3000);
  }
}

}  // namespace
}  // namespace skavn::testing
