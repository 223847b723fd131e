// A small file whose entries share blocks must not make a run write or load far more than it
// holds: the output files together, and the small block stream loads together, stay within
// twice the source's size plus 16 MiB, and the piece that would pass that ends the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "container/byte_budget.h"
#include "tests/support/entry_tree.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"
#include "writer/shared_blocks.h"

namespace skavn::testing {
namespace {

constexpr int64_t kSpare = int64_t{16} << 20;
constexpr char kMessage[] = "Blocks are used more than once.";

int64_t Bound(const std::vector<uint8_t>& bytes) {
  return 2 * static_cast<int64_t>(bytes.size()) + kSpare;
}
int64_t Bound(const CompoundFile& file) { return Bound(file.bytes()); }

// A run that counts what it writes without keeping it.
InMemoryRun RunDiscarding(const std::vector<uint8_t>& bytes) {
  return InMemoryRun(bytes, {.discardContents = true});
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ByteBudget, StreamsThatShareOneChainStopAtTheBound) {
  constexpr int32_t kSize = 64 * 1024;
  std::vector<uint8_t> native = Native(PatternBytes(kSize - 4, 3));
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
    InMemoryRun run = RunDiscarding(file.bytes());
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.LastLine(), kMessage);
    EXPECT_LE(run.Written(), Bound(file));
    // It went on until the bound: not one more entry's output would have fitted.
    EXPECT_GT(run.Written() + c.perEntry, Bound(file));
  }
}

// Embedded objects on one chain whose files alone stay within the bound, and with their
// companions pass it. The bound is put half a block before the end of one object's count: its
// last block, which the buffers still hold room for but the budget no longer lets through as
// part of an extent, is the piece that passes it once its companion's bytes count. The run
// ends there, in that object, before either of its files is written out; a run that let the
// companion's share of that piece through would close both files and end in the next object.
TEST(ByteBudget, TheObjectWhoseLastBlockPassesTheBoundWithItsCompanionEndsTheRun) {
  const struct {
    const char* label;
    int32_t size;
    int32_t blockSize;
  } kCases[] = {
      {"objects in big blocks", 64 * 1024, 512},
      {"objects in small blocks", 2048, 64},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // What each object writes: its file, and the companion without the four-byte prefix.
    const int64_t perObject = 2 * int64_t{c.size} - 4;
    // Half as many objects again as the spare room takes.
    const int objects = static_cast<int>(3 * kSpare / 2 / perObject);
    std::vector<uint8_t> bytes =
        StreamsOnOneChain(u"\u0001Ole10Native", Native(PatternBytes(c.size - 4, 3)), objects - 1)
            .bytes();
    // The object in which the bound falls, at least a block beyond the bound of the file as
    // built; bytes past its last block move the bound there, two for each byte.
    const int64_t stopsIn = (Bound(bytes) + c.blockSize) / perObject + 1;
    const int64_t bound = stopsIn * perObject - c.blockSize / 2;
    ASSERT_LT(stopsIn, objects);
    bytes.resize(static_cast<size_t>((bound - kSpare) / 2), 0);
    ASSERT_EQ(Bound(bytes), bound);
    ASSERT_LE(int64_t{objects} * c.size, bound) << "the files alone must stay within the bound";

    InMemoryRun run = RunDiscarding(bytes);
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.LastLine(), kMessage);
    // Listed before it is written, the object that passes the bound is the last one listed;
    // every object before it is written whole, and nothing of it.
    EXPECT_EQ(static_cast<int64_t>(CountOf(run.platform.StandardOutput(), "Ole10Native")), stopsIn);
    EXPECT_EQ(run.Written(), (stopsIn - 1) * perObject);
  }
}

// The bound is what the outputs may receive together: outputs that add up to it exactly are
// all written, and one byte more ends the run. Entries 2 on claim the first 64 KiB of a chain
// of 1 MiB (an embedded object writes them twice, less the four bytes its companion skips),
// entry 1 claims what is left of the bound from the same chain.
TEST(ByteBudget, OutputsThatAddUpToTheBoundAreAllWritten) {
  constexpr int32_t kSize = 64 * 1024;
  constexpr int32_t kChain = 1 << 20;
  constexpr int kCopies = 400;
  // The chain's first four bytes declare the rest of a 64 KiB object.
  const std::vector<uint8_t> pattern = PatternBytes(kChain, 3);
  const std::vector<uint8_t> native =
      NativeDeclaring(kSize - 4, std::vector<uint8_t>(pattern.begin() + 4, pattern.end()));
  const struct {
    const char* label;
    std::u16string name;
    std::vector<uint8_t> content;
    int64_t perEntry;
  } kCases[] = {
      {"plain streams", u"Shared", pattern, kSize},
      {"embedded objects with companions", u"\u0001Ole10Native", native, 2 * kSize - 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    CompoundFile file = StreamsOnOneChain(c.name, c.content, kCopies);
    const int64_t bound = Bound(file);
    // As many whole entries as leave entry 1 more than 64 KiB, so that it claims another size
    // than theirs and is no embedded object; the ones after them claim nothing.
    const int64_t whole = (bound - kSize - 1) / c.perEntry;
    ASSERT_LE(whole, kCopies);
    const auto rest = static_cast<int32_t>(bound - whole * c.perEntry);
    ASSERT_LE(rest, kChain);
    file.SetEntrySize(1, rest);
    for (int32_t record = 2; record <= kCopies + 1; ++record) {
      file.SetEntrySize(record, record <= whole + 1 ? kSize : 0);
    }
    InMemoryRun exact = RunDiscarding(file.bytes());
    EXPECT_EQ(exact.exitStatus, 0) << exact.LastLine();
    EXPECT_EQ(exact.Written(), bound);

    file.SetEntrySize(1, rest + 1);
    InMemoryRun past = RunDiscarding(file.bytes());
    EXPECT_EQ(past.exitStatus, 99);
    EXPECT_EQ(past.LastLine(), kMessage);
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

  InMemoryRun run = RunDiscarding(file.bytes());
  EXPECT_EQ(run.exitStatus, 99);
  EXPECT_EQ(run.LastLine(), kMessage);
  // The first root entry loads the real small block stream; each later line is one more load.
  int64_t reloads =
      static_cast<int64_t>(CountOf(run.platform.StandardOutput(), " <RootEntry> ")) - 1;
  EXPECT_LE((reloads - 1) * load, Bound(file));
  EXPECT_GT(reloads * load, Bound(file) - load);
}

// The load that passes the bound ends the run at the block that passes it, even when its chain
// would prove circular a little later: a load that checked its blocks past the bound first
// would report the loop instead. The last root entry claims two blocks more than the file
// holds, so that its chain, which turns on one block, is circular; the run reaches it only
// when the loads before it leave the bound inside its claim.
TEST(ByteBudget, TheLoadThatPassesTheBoundEndsTheRunBeforeItsChainLoops) {
  auto loadOf = [](const CompoundFile& file) { return int64_t{file.SectorCount()} * 512; };
  // The fewest root entries whose loads together pass the bound; each one more makes the file,
  // and so the bound and every load, a record larger, the loads faster than the bound.
  auto pass = [&](int roots) {
    CompoundFile file = RootsOnOneLoopingChain(roots);
    return int64_t{roots} * loadOf(file) > Bound(file);
  };
  int few = 1;
  int many = 1 << 16;
  ASSERT_TRUE(pass(many));
  while (many - few > 1) {
    int middle = (few + many) / 2;
    (pass(middle) ? many : few) = middle;
  }
  const int roots = many;
  CompoundFile file = RootsOnOneLoopingChain(roots);
  const int64_t load = loadOf(file);
  const int64_t intoLast = Bound(file) - (roots - 1) * load;
  ASSERT_GE(intoLast, 0);
  ASSERT_LT(intoLast, load);
  file.SetEntrySize(roots + 1, static_cast<int32_t>(load + int64_t{2} * 512));

  InMemoryRun run = RunDiscarding(file.bytes());
  EXPECT_EQ(run.exitStatus, 99);
  EXPECT_EQ(run.LastLine(), kMessage);
  EXPECT_EQ(CountOf(run.platform.StandardOutput(), " <RootEntry> "),
            static_cast<size_t>(roots + 1));
}

// A sound file larger than the spare room writes its embedded object twice, as file and as
// companion: nearly twice its size, which stays within the bound.
TEST(ByteBudget, ASoundFileWritesAllOfItsOutput) {
  constexpr int32_t kSize = 24 << 20;
  const int64_t rest = kSize - 4;
  std::vector<EntryDesc> entries{RootEntry(),
                                 StreamEntry(u"\u0001Ole10Native", Native(PatternBytes(rest, 6))),
                                 StreamEntry(u"Small", PatternBytes(3000, 7))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2});
  InMemoryRun run = RunDiscarding(BuildCompoundFile(entries).bytes());
  EXPECT_EQ(run.exitStatus, 0) << run.LastLine();
  EXPECT_EQ(run.Written(), int64_t{kSize} + rest + 3000);
}

// The bound ends the run at the block that passes it, even when the chain ends a little later:
// a reader that checked the blocks past the bound first would report the chain's end instead.
// The chain counts three times: once for each of three plain streams on it, or once for a
// stream and twice for an embedded object on it, whose companion counts its every block again.
TEST(ByteBudget, TheBlockThatPassesTheBoundEndsTheRunBeforeALaterBrokenBlock) {
  // "Plain" holds `size` bytes; the entries after it start on its chain, and the last claims
  // 1 MiB more, so that its chain ends while bytes remain. An object's first four bytes give
  // the length of the rest.
  auto build = [](int32_t size, bool object) {
    std::vector<uint8_t> content = NativeDeclaring(static_cast<uint32_t>(size + (1 << 20) - 4),
                                                   PatternBytes(static_cast<size_t>(size - 4), 5));
    std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"Plain", content)};
    if (object) {
      entries.push_back(StreamEntry(u"\u0001Ole10Native", {}));
    } else {
      entries.push_back(StreamEntry(u"Again", {}));
      entries.push_back(StreamEntry(u"Longer", {}));
    }
    const auto count = static_cast<int32_t>(entries.size());
    std::vector<int32_t> streams;
    for (int32_t record = 1; record < count; ++record) streams.push_back(record);
    LinkAsRightChain(entries, 0, streams);
    CompoundFile file = BuildCompoundFile(entries);
    for (int32_t record = 2; record < count; ++record) {
      file.SetEntryStart(record, file.layout().entries[1].chain.front());
      file.SetEntrySize(record, record + 1 == count ? size + (1 << 20) : size);
    }
    return file;
  };
  const struct {
    const char* label;
    bool object;
    int32_t skipped;  // the bytes of the chain that no output gets: the companion's first four
  } kCases[] = {{"three plain streams", false, 0}, {"a stream and an embedded object", true, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // The whole chain would count 3 * size bytes, less what is skipped. With the bound twice
    // the file (`size` and what the file holds besides) plus 16 MiB, that passes it by about
    // 128 KiB: the bound falls some 64 KiB before the chain's end.
    int64_t besides = static_cast<int64_t>(build(16 << 20, c.object).bytes().size()) - (16 << 20);
    auto size = static_cast<int32_t>(2 * besides + kSpare + c.skipped + (128 << 10));
    CompoundFile file = build(size, c.object);
    const int64_t passedBy = 3 * int64_t{size} - c.skipped - Bound(file);
    ASSERT_GT(passedBy, 0);
    ASSERT_LT(passedBy, 256 << 10);

    InMemoryRun run = RunDiscarding(file.bytes());
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.LastLine(), kMessage);
  }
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

  std::vector<EntryDesc> entries{
      RootEntry(), StreamEntry(u"\u0001Ole10Native", Native(PatternBytes(9000 - 4, 4))),
      StreamEntry(u"Small", PatternBytes(3000, 7))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2});
  CompoundFile file = BuildCompoundFile(entries);
  for (int64_t size : {int64_t{1} << 62, kMost - 511, kMost}) {
    SCOPED_TRACE(size);
    InMemoryRun run(file.bytes(), {.sparseSize = size});
    EXPECT_EQ(run.exitStatus, 0) << run.platform.StandardOutput();
    const MemoryPlatform::Node* companion = run.Output("_1_Ole10Native.004");
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->size, 9000 - 4);
    ASSERT_NE(run.Output("Small"), nullptr);
    EXPECT_EQ(run.Output("Small")->size, 3000);
  }
}

}  // namespace
}  // namespace skavn::testing
