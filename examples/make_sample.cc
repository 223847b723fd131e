// Writes examples/sample.msi, the small container that the README unpacks: nested storages,
// packed installer stream names whose extensions come from their content, an embedded object
// with its companion file, and entry times. Run: make_sample examples/sample.msi
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "writer/compound_file_writer.h"
#include "writer/packed_names.h"

namespace {

using skavn::testing::EntryDesc;
using skavn::testing::PackedStreamName;
using skavn::testing::TextBytes;

// 2024-05-17 09:30:00 UTC and 2025-11-02 18:04:10 UTC.
constexpr uint64_t kSpring2024 = 133604118000000000;
// Both times count 100-nanosecond ticks since 1601-01-01 UTC, the FILETIME form: this one is
// 13406580250 seconds times 10,000,000.
constexpr uint64_t kAutumn2025 = 134065802500000000;

// Overwrites the start of the filler instead of growing it, so `size` must be at least the head's
// length: the 900-byte logo is 8 signature bytes and 892 of filler.
std::vector<uint8_t> WithHead(std::vector<uint8_t> head, size_t size) {
  std::vector<uint8_t> bytes = skavn::testing::PatternBytes(size, 11);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

// An embedded object: the length of the rest, then the object's own bytes.
std::vector<uint8_t> NativeObject(const std::vector<uint8_t>& payload) {
  auto length = static_cast<uint32_t>(payload.size());
  // Lowest byte first, whatever the machine's order: a payload of 1200 bytes (0x04B0) gets B0 04
  // 00 00 in front, 1204 bytes in all.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 24)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::vector<EntryDesc> SampleEntries() {
  namespace t = skavn::testing;
  // Positions in this list serve as entry numbers in the links and times below, so an entry added
  // in the middle shifts them. The heads make the packed names come out as Binary.Logo.png,
  // Setup.prg, Readme.rtf and Media1.cab, while Pic.gif keeps its own extension.
  std::vector<EntryDesc> entries{
      t::RootEntry(),                                                                        // 0
      t::StreamEntry(u"\u0005SummaryInformation", TextBytes("a property set, kept as is")),  // 1
      t::StreamEntry(PackedStreamName("Binary.Logo"),
                     WithHead({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 900)),         // 2
      t::StreamEntry(PackedStreamName("Setup"), WithHead({'M', 'Z', 0x90, 0}, 6000)),       // 3
      t::StreamEntry(PackedStreamName("Readme"), TextBytes("{\\rtf1 Hello from skavn.}")),  // 4
      t::StreamEntry(PackedStreamName("Pic.gif"), WithHead({'G', 'I', 'F', '8', '9', 'a'}, 300)),
      t::StreamEntry(PackedStreamName("Media1"), WithHead({'M', 'S', 'C', 'F', 0, 0}, 5000)),
      t::StorageEntry(u"ObjectPool"),                                                           // 7
      t::StorageEntry(u"_1234"),                                                                // 8
      t::StreamEntry(u"\u0001Ole10Native", NativeObject(WithHead({'M', 'Z', 0x90, 0}, 1200))),  // 9
      t::StreamEntry(u"\u0003ObjInfo", TextBytes("object info")),  // 10
  };
  entries[0].name = u"Root Entry";
  // The walk hands an entry's time to its children as their default, so this one reaches entries 1
  // to 7, and the time of 7 reaches 8.
  entries[0].modificationTime = kSpring2024;
  entries[7].modificationTime = kAutumn2025;
  entries[10].modificationTime = kSpring2024;
  t::LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7});
  t::LinkAsRightChain(entries, 7, std::vector<int32_t>{8});
  t::LinkAsRightChain(entries, 8, std::vector<int32_t>{9, 10});
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  // The argument check comes before anything is built, so a wrong call writes no file.
  if (argc != 2) {
    std::cerr << "usage: make_sample <output file>\n";
    return 2;
  }
  skavn::testing::BuildCompoundFile(SampleEntries()).WriteTo(argv[1]);
  return 0;
}
