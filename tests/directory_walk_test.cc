#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/damage_case.h"
#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

std::vector<std::string> ListedNames(const std::string& output) {
  std::vector<std::string> names;
  size_t start = output.find('\n') + 1;  // after the header line
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end - start);
    size_t label = line.find(" <");
    if (label != std::string::npos) {
      size_t nameEnd = line.find_last_not_of(' ', label - 1);
      names.push_back(nameEnd == std::string::npos ? "" : line.substr(0, nameEnd + 1));
    }
    start = end + 1;
  }
  return names;
}

std::u16string Numbered(int i) {
  std::string text = "E";
  text += std::to_string(i);
  return std::u16string(text.begin(), text.end());
}

TEST(DirectoryWalk, DegenerateSiblingChainsAreWalkedInOrderWithoutExhaustingTheStack) {
  constexpr int kEntries = 200000;
  for (bool leftChain : {true, false}) {
    SCOPED_TRACE(leftChain ? "left chain" : "right chain");
    std::vector<EntryDesc> entries{RootEntry()};
    entries[0].child = 1;
    for (int i = 1; i <= kEntries; ++i) {
      entries.push_back(StreamEntry(Numbered(i), {}));
      int32_t next = i < kEntries ? i + 1 : -1;
      (leftChain ? entries.back().left : entries.back().right) = next;
    }
    InMemoryRun run(BuildCompoundFile(entries).bytes());
    ASSERT_EQ(run.exitStatus, 0) << run.LastLine();
    std::vector<std::string> names = ListedNames(run.platform.StandardOutput());
    ASSERT_EQ(names.size(), static_cast<size_t>(kEntries + 1));
    // A left chain lists its far end first.
    EXPECT_EQ(names[1], leftChain ? "E200000" : "E1");
    EXPECT_EQ(names.back(), leftChain ? "E1" : "E200000");
  }
}

// An entry of another type makes nothing, so it takes no name: listed under its own name
// after a stream of that name, it leaves " (2)" to the next stream of the name.
TEST(DirectoryWalk, EntriesOfOtherTypesArePassedThrough) {
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"Odd", PatternBytes(3)),
                                 StreamEntry(u"Odd", {}), StreamEntry(u"Odd", PatternBytes(4))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 3});
  CompoundFile file = BuildCompoundFile(entries);
  file.SetEntryType(2, 3);
  file.SetEntryChild(2, 77777);  // never followed
  file.SetEntryChild(1, -5);     // the child of a stream is not looked at
  InMemoryRun run(file.bytes());
  ASSERT_EQ(run.exitStatus, 0) << run.LastLine();
  EXPECT_NE(run.platform.StandardOutput().find("\nOdd" + std::string(52, ' ') + " <Error>\n" +
                                               "          0\nOdd (2) "),
            std::string::npos)
      << run.platform.StandardOutput();
  EXPECT_EQ(run.Output("Odd")->contents, PatternBytes(3));
  EXPECT_EQ(run.Output("Odd (2)")->contents, PatternBytes(4));
  EXPECT_EQ(run.Output("Odd (3)"), nullptr);
}

// The walk starts at entry 0 as at any entry: the root's own siblings are walked at the top,
// before and after it and its children. The left one comes before the small blocks are
// loaded, so it is a big stream here.
TEST(DirectoryWalk, TheRootEntrysSiblingsAreWalkedAtTheTop) {
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"Left", PatternBytes(5000, 1)),
                                 StreamEntry(u"Child", PatternBytes(6, 2)),
                                 StreamEntry(u"Right", PatternBytes(7, 3))};
  entries[0].left = 1;
  entries[0].child = 2;
  entries[0].right = 3;
  InMemoryRun run(BuildCompoundFile(entries).bytes());
  ASSERT_EQ(run.exitStatus, 0) << run.LastLine();
  EXPECT_EQ(ListedNames(run.platform.StandardOutput()),
            (std::vector<std::string>{"Left", "Root Entry", "Child", "Right"}));
  EXPECT_EQ(run.Output("Left")->contents, PatternBytes(5000, 1));
  EXPECT_EQ(run.Output("Child")->contents, PatternBytes(6, 2));
  EXPECT_EQ(run.Output("Right")->contents, PatternBytes(7, 3));
}

// A stream of 1 MiB or more takes a while to copy, so its line is on standard output before
// any of its bytes is written; a shorter one's waits in the console's buffer with the lines
// after it. (The file itself is made before the line either way: making it settles the name
// that the line shows.)
TEST(DirectoryWalk, TheLineOfALongCopyIsShownBeforeTheCopyStarts) {
  const struct {
    int32_t size;
    bool shownBeforeTheCopy;
  } cases[] = {{1 << 20, true}, {(1 << 20) + 1, true}, {(1 << 20) - 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> content = PatternBytes(static_cast<size_t>(c.size));
    CompoundFile file =
        RootAndChildren({StreamEntry(u"Long", content), StreamEntry(u"After", PatternBytes(10))});
    MemoryPlatform platform;
    platform.AddFile("in.cfb", file.bytes());
    const std::string line = ExpectedFileLine("Long", c.size) + "\n";
    // Whether any of the stream's bytes were in its file when its line reached standard
    // output.
    std::vector<bool> copiedAtLine;
    platform.SetStandardOutputSink([&](std::string_view text) {
      if (text.find(line) == std::string_view::npos) return;
      const auto* file = platform.Find("out/Long");
      copiedAtLine.push_back(file != nullptr && !file->contents.empty());
    });
    ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0);
    EXPECT_EQ(copiedAtLine, std::vector<bool>{!c.shownBeforeTheCopy});
    EXPECT_TRUE(platform.Find("out/Long")->contents == content);
  }
}

TEST(DirectoryWalk, LinkFaults) {
  static const DamageCase kCases[] = {
      {"two storages share a child", [](CompoundFile& f) { f.SetEntryChild(3, 2); },
       "Loop in directory chain."},
      {"a right link back to the storage", [](CompoundFile& f) { f.SetEntryRight(2, 1); },
       "Loop in directory chain."},
      {"left link beyond the table", [](CompoundFile& f) { f.SetEntryLeft(2, 4); },
       "Access to invalid directory entry index."},
      {"negative link", [](CompoundFile& f) { f.SetEntryLeft(2, INT32_MIN); },
       "Access to invalid directory entry index."},
  };
  // Root: [A (storage: [Inside]), B (storage)]
  std::vector<EntryDesc> entries{RootEntry(), StorageEntry(u"A"), StreamEntry(u"Inside", {}),
                                 StorageEntry(u"B")};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 3});
  LinkAsRightChain(entries, 1, std::vector<int32_t>{2});
  CompoundFile sound = BuildCompoundFile(entries);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CompoundFile file = sound;
    c.damage(file);
    InMemoryRun run(file.bytes());
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.LastLine(), c.message);
    EXPECT_NE(run.Output("A"), nullptr) << "what came before stays";
  }
}

TEST(DirectoryWalk, EntriesWithoutATimeTakeTheirStoragesTime) {
  constexpr uint64_t kStorageTime = 132050799310000000;  // packs to 4ECF6DAF
  constexpr uint64_t kOwnTime = 127490111990000000;      // packs to 319FBF7D
  // Root: [Dated (storage, timed: [Plain, Own (timed), Nested (storage: [Deep])]), Top]
  std::vector<EntryDesc> entries{RootEntry(),
                                 StorageEntry(u"Dated"),
                                 StreamEntry(u"Plain", {}),
                                 StreamEntry(u"Own", {}),
                                 StorageEntry(u"Nested"),
                                 StreamEntry(u"Deep", {}),
                                 StreamEntry(u"Top", {})};
  entries[1].modificationTime = kStorageTime;
  entries[3].modificationTime = kOwnTime;
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 6});
  LinkAsRightChain(entries, 1, std::vector<int32_t>{2, 3, 4});
  LinkAsRightChain(entries, 4, std::vector<int32_t>{5});
  InMemoryRun run(BuildCompoundFile(entries).bytes());
  ASSERT_EQ(run.exitStatus, 0) << run.LastLine();
  EXPECT_EQ(run.Output("Dated/Plain")->time, 0x4ECF6DAFu);
  EXPECT_EQ(run.Output("Dated/Own")->time, 0x319FBF7Du);
  EXPECT_EQ(run.Output("Dated/Nested/Deep")->time, 0x4ECF6DAFu);
  EXPECT_EQ(run.Output("Top")->time, 0u);
  // The walk hands directories their times too, for the systems that keep them.
  EXPECT_EQ(run.Output("Dated")->time, 0x4ECF6DAFu);
  EXPECT_EQ(run.Output("Dated/Nested")->time, 0x4ECF6DAFu);
}

TEST(DirectoryWalk, AnExistingDirectoryIsWalkedAndALaterRootEntryReplacesTheSmallBlocks) {
  // Root: [Keep (storage: [Small]), Second (a root entry), After]
  std::vector<EntryDesc> entries{
      RootEntry(), StorageEntry(u"Keep"), StreamEntry(u"Small", PatternBytes(100)),
      StreamEntry(u"Second", {}), StreamEntry(u"After", PatternBytes(30))};
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 3, 4});
  LinkAsRightChain(entries, 1, std::vector<int32_t>{2});
  CompoundFile file = BuildCompoundFile(entries);
  file.SetEntryType(3, 5);
  file.SetEntryStart(3, file.layout().entries[0].chain[0]);
  file.SetEntrySize(3, 64);  // only the first small block
  std::vector<uint8_t> bytes = file.bytes();

  MemoryPlatform platform;
  platform.AddDirectory("out");
  platform.AddDirectory("out/Keep");
  platform.AddFile("in.cfb", bytes);
  EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 99);
  EXPECT_EQ(platform.Find("out/Keep/Small")->contents, PatternBytes(100));
  EXPECT_TRUE(platform.StandardOutput().ends_with("Small block read behind end of stream\n"));
}

}  // namespace
}  // namespace skavn::testing
