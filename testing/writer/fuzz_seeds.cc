#include "writer/fuzz_seeds.h"

#include <algorithm>
#include <cstdint>

#include "writer/packed_names.h"
#include "writer/shared_blocks.h"

namespace skavn::testing {

namespace {

std::vector<uint8_t> Head(std::vector<uint8_t> head, size_t size) {
  std::vector<uint8_t> bytes = PatternBytes(size, 3);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

// An embedded object whose length prefix matches, so that it also gets a companion.
std::vector<uint8_t> Native(size_t payload) {
  std::vector<uint8_t> bytes = Head({0, 0, 0, 0, 'M', 'Z'}, payload + 4);
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(payload >> (8 * i));
  }
  return bytes;
}

// Root: streams of every size class and content type, packed names, an embedded object and a
// nested storage.
std::vector<EntryDesc> Mixed() {
  std::vector<EntryDesc> entries{
      RootEntry(),
      StreamEntry(u"\u0005SummaryInformation", PatternBytes(200)),
      StreamEntry(PackedStreamName("Logo"), Head({0x89, 'P', 'N', 'G'}, 700)),
      StreamEntry(PackedStreamName("Setup"), Head({'M', 'Z'}, 5000)),
      StreamEntry(PackedStreamName("Pic.gif"), Head({'G', 'I', 'F'}, 40)),
      StorageEntry(u"ObjectPool"),
      StreamEntry(u"\u0001Ole10Native", Native(300)),
      StreamEntry(u"Empty", {}),
  };
  entries[0].name = u"Root Entry";
  entries[1].modificationTime = 132050799310000000;
  entries[5].modificationTime = 127490111990000000;
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 3, 4, 5, 7});
  LinkAsRightChain(entries, 5, std::vector<int32_t>{6});
  return entries;
}

std::vector<EntryDesc> Many(int count) {
  std::vector<EntryDesc> entries{RootEntry()};
  std::vector<int32_t> children;
  for (int i = 1; i <= count; ++i) {
    // Built by appending, as "S" + std::to_string(i) draws a false -Wrestrict from g++ 12.
    std::string name = "S";
    name += std::to_string(i);
    entries.push_back(StreamEntry(std::u16string(name.begin(), name.end()),
                                  PatternBytes(static_cast<size_t>(i * 13 % 300), i)));
    children.push_back(i);
  }
  LinkAsRightChain(entries, 0, children);
  return entries;
}

// Names that meet in one output name: identical siblings, names that differ only in letter
// case, a name of the numbered form, a stream of an embedded object's companion's name before
// the object, a stream and a storage named as a source that a run may find in its target
// directory.
std::vector<EntryDesc> Collisions() {
  std::vector<EntryDesc> entries{
      RootEntry(),
      StreamEntry(u"A", PatternBytes(10, 1)),
      StreamEntry(u"A", PatternBytes(20, 2)),
      StreamEntry(u"a", PatternBytes(30, 3)),
      StreamEntry(u"A (2)", PatternBytes(40, 4)),
      StorageEntry(u"A"),
      StreamEntry(u"x", PatternBytes(50, 5)),
      StorageEntry(u"d"),
      StreamEntry(u"X", PatternBytes(60, 6)),
      StreamEntry(u"\u0001Ole10Native", Native(300)),
      StreamEntry(u"_1_Ole10Native.prg", PatternBytes(70, 7)),
      StreamEntry(u"in.cfb", PatternBytes(80, 8)),
      StorageEntry(u"IN.CFB"),
      StreamEntry(u"in.cfb", PatternBytes(90, 9)),
  };
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 3, 4, 5, 7, 10, 9, 11, 12});
  LinkAsRightChain(entries, 5, std::vector<int32_t>{6});
  LinkAsRightChain(entries, 7, std::vector<int32_t>{8});
  LinkAsRightChain(entries, 12, std::vector<int32_t>{13});
  return entries;
}

}  // namespace

std::vector<FuzzSeed> FuzzSeeds() {
  std::vector<FuzzSeed> seeds;
  seeds.push_back({"v3-mixed", BuildCompoundFile(Mixed())});
  BuildOptions v4;
  v4.sectorShift = 12;
  seeds.push_back({"v4-mixed", BuildCompoundFile(Mixed(), v4)});
  BuildOptions fragmented;
  fragmented.placement = Placement::kInterleaved;
  seeds.push_back({"v3-fragmented", BuildCompoundFile(Mixed(), fragmented)});
  BuildOptions reversed;
  reversed.placement = Placement::kReversed;
  seeds.push_back({"v3-many", BuildCompoundFile(Many(60), reversed)});
  BuildOptions small;
  small.sectorShift = 7;
  small.miniSectorShift = 4;
  seeds.push_back({"shift7-mixed", BuildCompoundFile(Mixed(), small)});
  // Shift 7 keeps a BAT of more than 109 blocks small enough to fuzz: the XBAT comes in.
  BuildOptions xbat = small;
  xbat.minFatSectors = 112;
  seeds.push_back({"shift7-xbat", BuildCompoundFile(Mixed(), xbat)});
  seeds.push_back({"v3-collisions", BuildCompoundFile(Collisions())});
  // Many embedded objects on one chain pass the bound on what a run writes, as file and
  // companion; many root entries on one looping chain the bound on what it loads.
  seeds.push_back(
      {"v3-shared-chain", StreamsOnOneChain(u"\u0001Ole10Native", Native(64 * 1024 - 4), 300)});
  seeds.push_back({"v3-looping-roots", RootsOnOneLoopingChain(600)});
  return seeds;
}

}  // namespace skavn::testing
