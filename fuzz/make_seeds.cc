// Writes the fuzzer's seed corpus: one container of every shape the tests know, made by the
// project's compound-file writer. Run: make_fuzz_seeds <directory>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/compound_file_writer.h"
#include "tests/support/packed_names.h"

namespace {

namespace t = skavn::testing;

std::vector<uint8_t> Head(std::vector<uint8_t> head, size_t size) {
  std::vector<uint8_t> bytes = t::PatternBytes(size, 3);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

std::vector<uint8_t> Native(size_t payload) {
  std::vector<uint8_t> bytes = Head({0, 0, 0, 0, 'M', 'Z'}, payload + 4);
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(payload >> (8 * i));
  return bytes;
}

// Root: streams of every size class and content type, packed names, an embedded object and a
// nested storage.
std::vector<t::EntryDesc> Mixed() {
  std::vector<t::EntryDesc> entries{
      t::RootEntry(),
      t::StreamEntry(u"\u0005SummaryInformation", t::PatternBytes(200)),
      t::StreamEntry(t::PackedStreamName("Logo"), Head({0x89, 'P', 'N', 'G'}, 700)),
      t::StreamEntry(t::PackedStreamName("Setup"), Head({'M', 'Z'}, 5000)),
      t::StreamEntry(t::PackedStreamName("Pic.gif"), Head({'G', 'I', 'F'}, 40)),
      t::StorageEntry(u"ObjectPool"),
      t::StreamEntry(u"\u0001Ole10Native", Native(300)),
      t::StreamEntry(u"Empty", {}),
  };
  entries[0].name = u"Root Entry";
  entries[1].modificationTime = 132050799310000000;
  entries[5].modificationTime = 127490111990000000;
  t::LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 3, 4, 5, 7});
  t::LinkAsRightChain(entries, 5, std::vector<int32_t>{6});
  return entries;
}

std::vector<t::EntryDesc> Many(int count) {
  std::vector<t::EntryDesc> entries{t::RootEntry()};
  std::vector<int32_t> children;
  for (int i = 1; i <= count; ++i) {
    std::string name = "S" + std::to_string(i);
    entries.push_back(t::StreamEntry(std::u16string(name.begin(), name.end()),
                                     t::PatternBytes(static_cast<size_t>(i * 13 % 300), i)));
    children.push_back(i);
  }
  t::LinkAsRightChain(entries, 0, children);
  return entries;
}

void Write(const std::filesystem::path& directory, const std::string& name,
           const std::vector<t::EntryDesc>& entries, const t::BuildOptions& options = {}) {
  t::BuildCompoundFile(entries, options).WriteTo(directory / (name + ".cfb"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <directory>\n";
    return 2;
  }
  std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  Write(directory, "v3-mixed", Mixed());
  t::BuildOptions v4;
  v4.sectorShift = 12;
  Write(directory, "v4-mixed", Mixed(), v4);
  t::BuildOptions fragmented;
  fragmented.placement = t::Placement::kInterleaved;
  Write(directory, "v3-fragmented", Mixed(), fragmented);
  t::BuildOptions reversed;
  reversed.placement = t::Placement::kReversed;
  Write(directory, "v3-many", Many(60), reversed);
  t::BuildOptions small;
  small.sectorShift = 7;
  small.miniSectorShift = 4;
  Write(directory, "shift7-mixed", Mixed(), small);
  // Shift 7 keeps a BAT of more than 109 blocks small enough to fuzz: the XBAT comes in.
  t::BuildOptions xbat = small;
  xbat.minFatSectors = 112;
  Write(directory, "shift7-xbat", Mixed(), xbat);
  return 0;
}
