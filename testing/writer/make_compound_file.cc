// Writes sample compound files for benchmarks and examples:
//
//   make_compound_file big-streams <out> <count> <mebibytes> [sector shift] [placement]
//     <count> streams of <mebibytes> MiB each, directly under the root, each with an entry
//     time; placement is sequential (the default), reversed or interleaved, as for mini-stream.
//   make_compound_file small-streams <out> <count> <storages> [sector shift]
//     <count> streams of 100..3000 bytes (in the mini stream), dealt in turn to <storages>
//     storages under the root.
//   make_compound_file empty-streams <out> <count> <storages>
//     the same with every stream empty, so that a run holds no data: what it keeps per file
//     shows in its peak memory.
//   make_compound_file nested-streams <out> <count> <depth>
//     the same streams dealt in turn to <depth> storages, each inside the one before and
//     named by two characters.
//   make_compound_file spellings <out> <count> [one]
//     <count> streams of 100 bytes directly under the root, named by as many letter-case
//     spellings of one name; with one, all by the same spelling.
//   make_compound_file installer <out> <count> [sector shift]
//     an installer database's shape: <count> streams with packed names whose heads give
//     every content type, sizes from a few bytes to a few hundred KiB, a few embedded objects
//     with their companion files, summary information and entry times.
//   make_compound_file mini-stream <out> <count> sequential|reversed|interleaved
//     <count> streams of 3,000 bytes directly under the root, all in the mini stream (2,100
//     make a small block stream of about 6 MiB), every chain of the file placed in that order.
//
// Chains that jump far at every step, each shape with a twin (chain-order) of the same entries
// and bytes whose chains run in order (testing/writer/far_blocks.h):
//
//   make_compound_file far-small-blocks <out> <count> <sector shift> [chain-order]
//     <count> streams directly under the root in 16-byte small blocks (mini sector shift 4),
//     each of 5 MiB / <count> bytes cut to whole blocks, at most 4,000 bytes (8,000 streams:
//     640 bytes each, a small block stream of 4.9 MiB and an SBAT of 1.2 MiB). Consecutive
//     small blocks of a stream take turns between the two halves of the small block stream,
//     2.4 MiB apart for 8,000; with chain-order they follow each other. Shift 20 (1 MiB
//     sectors) makes a file of about 10 MiB.
//   make_compound_file directory-across-sectors <out> <count> <sector shift> [chain-order]
//     <count> empty streams directly under the root in a balanced red-black tree, named so
//     that the walk takes them in the order of their numbers. Consecutive entries of the walk
//     take turns between the two halves of the directory; with chain-order their records
//     follow each other in walk order. 98,000 streams take 12 directory sectors of 1 MiB
//     (shift 20) or 3,063 of 4 KiB (shift 12).
//
// Hostile files, whose entries name the same blocks many times over:
//
//   make_compound_file shared-chain <out> <count> [native]
//     <count> streams that name one chain: a stream of 64 KiB whose chain goes on through the
//     directory's blocks, so that each names about the whole file. With native, the chain's
//     first four bytes give the length of the rest and the names contain Ole10Native, so that
//     each stream also writes a companion.
//   make_compound_file root-reloads <out> <count>
//     <count> more root entries under the root, each naming as its data one block that is its
//     own next, with as many bytes as the file's whole blocks: each loads the small block stream
//     anew.
//
// The whole file is built in memory before it is written.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writer/compound_file_writer.h"
#include "writer/far_blocks.h"
#include "writer/packed_names.h"
#include "writer/shared_blocks.h"

namespace skavn::testing {
namespace {

std::u16string NumberedName(std::string_view prefix, int number) {
  std::string text = std::string(prefix) + " " + std::to_string(number);
  return std::u16string(text.begin(), text.end());
}

std::vector<int32_t> Range(int32_t first, int32_t count) {
  std::vector<int32_t> indices;
  indices.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) indices.push_back(first + i);
  return indices;
}

// 2024-05-17 09:30:00 UTC.
constexpr uint64_t kSpring2024 = 133604118000000000;

std::vector<EntryDesc> BigStreams(int count, int mebibytes) {
  std::vector<EntryDesc> entries = {RootEntry()};
  for (int i = 0; i < count; ++i) {
    size_t size = static_cast<size_t>(mebibytes) << 20;
    entries.push_back(StreamEntry(NumberedName("Stream", i), PatternBytes(size, i + 1)));
    // Dated, so that each file's copy ends as a real one does: with the entry's time.
    entries.back().modificationTime = kSpring2024;
  }
  LinkAsRightChain(entries, 0, Range(1, count));
  return entries;
}

std::vector<EntryDesc> SmallStreams(int count, int storages, bool empty = false) {
  std::vector<EntryDesc> entries = {RootEntry()};
  for (int s = 0; s < storages; ++s) entries.push_back(StorageEntry(NumberedName("Storage", s)));
  LinkAsRightChain(entries, 0, Range(1, storages));
  std::vector<std::vector<int32_t>> children(storages);
  for (int i = 0; i < count; ++i) {
    // Sizes vary so that chains differ in length, all below the mini stream cutoff.
    size_t size = empty ? 0 : 100 + (static_cast<size_t>(i) * 397) % 2900;
    children[i % storages].push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StreamEntry(NumberedName("Stream", i), PatternBytes(size, i + 1)));
  }
  for (int s = 0; s < storages; ++s) LinkAsRightChain(entries, 1 + s, children[s]);
  return entries;
}

// Two characters for each number below 1,296, so that 1,000 nested storages keep every path
// within what Linux takes as one path.
std::u16string ShortName(int number) {
  constexpr char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
  return {kDigits[number / 36 % 36], kDigits[number % 36]};
}

std::vector<EntryDesc> NestedStreams(int count, int depth) {
  std::vector<EntryDesc> entries = {RootEntry()};
  std::vector<std::vector<int32_t>> children(static_cast<size_t>(depth) + 1);
  for (int s = 0; s < depth; ++s) {
    children[static_cast<size_t>(s)].push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StorageEntry(ShortName(s)));
  }
  for (int i = 0; i < count; ++i) {
    size_t size = 100 + (static_cast<size_t>(i) * 397) % 2900;
    children[1 + static_cast<size_t>(i % depth)].push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StreamEntry(NumberedName("Stream", i), PatternBytes(size, i + 1)));
  }
  // Level 0 is the root; level s + 1 is the storage at entry s + 1.
  for (int s = 0; s <= depth; ++s) LinkAsRightChain(entries, s, children[static_cast<size_t>(s)]);
  return entries;
}

// Each stream's name is "spellingsofonename" with the letters chosen by its number's bits
// in upper case: 2^18 spellings at most.
std::vector<EntryDesc> Spellings(int count, bool oneSpelling) {
  const std::string base = "spellingsofonename";
  std::vector<EntryDesc> entries = {RootEntry()};
  for (int i = 0; i < count; ++i) {
    std::u16string name(base.begin(), base.end());
    for (size_t bit = 0; bit < name.size() && !oneSpelling; ++bit) {
      if ((i >> bit & 1) != 0) name[bit] = static_cast<char16_t>(name[bit] - u'a' + u'A');
    }
    entries.push_back(StreamEntry(name, PatternBytes(100, i + 1)));
  }
  LinkAsRightChain(entries, 0, Range(1, count));
  return entries;
}

// The first bytes of each content type that names get an extension from, and none.
const std::vector<std::vector<uint8_t>>& ContentHeads() {
  static const std::vector<std::vector<uint8_t>> heads = {
      {'M', 'Z', 0x90, 0},
      {'M', 'S', 'C', 'F', 0, 0},
      {0, 0, 1, 0, 1, 0, 32, 32},
      {0xFF, 0xD8, 0xFF, 0xE0},
      {'G', 'I', 'F', '8', '9', 'a'},
      {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
      {0xEC, 0xA5, 0xC1, 0x00},
      {'R', 'E', 'G', 'E', 'D', 'I', 'T', '4'},
      {'a', 'L', 'u', 'Z'},
      {'{', '\\', 'r', 't', 'f', '1'},
      {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
      {'B', 'M'},
      {'p', 'l', 'a', 'i', 'n'},
  };
  return heads;
}

void StoreLittleEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> WithHead(const std::vector<uint8_t>& head, size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes = PatternBytes(std::max(size, head.size()), seed);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

// An embedded object: the length of the rest, then an executable's bytes.
std::vector<uint8_t> NativeObject(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes = WithHead({0, 0, 0, 0, 'M', 'Z'}, size, seed);
  StoreLittleEndian32(bytes, 0, static_cast<uint32_t>(bytes.size() - 4));
  return bytes;
}

// Mostly table streams of a few KiB, every twentieth a binary of up to 400 KiB.
size_t InstallerStreamSize(int i) {
  if (i % 20 == 7) return 8192 + (static_cast<size_t>(i) * 7919) % (400 << 10);
  return 16 + (static_cast<size_t>(i) * 1291) % 6000;
}

std::vector<EntryDesc> Installer(int count) {
  std::vector<EntryDesc> entries = {RootEntry()};
  entries[0].modificationTime = kSpring2024;
  std::vector<int32_t> top;
  top.push_back(static_cast<int32_t>(entries.size()));
  entries.push_back(StreamEntry(u"\u0005SummaryInformation", TextBytes("summary")));
  const auto& heads = ContentHeads();
  for (int i = 0; i < count; ++i) {
    std::string name = (i % 3 == 0 ? "Binary" : "Table") + std::to_string(i);
    if (i % 50 == 9) name += ".gif";
    const auto& head = heads[static_cast<size_t>(i) % heads.size()];
    top.push_back(static_cast<int32_t>(entries.size()));
    auto seed = static_cast<uint32_t>(i + 1);
    std::vector<uint8_t> content = WithHead(head, InstallerStreamSize(i), seed);
    // A bitmap states its own size.
    if (head[0] == 'B') StoreLittleEndian32(content, 2, static_cast<uint32_t>(content.size()));
    entries.push_back(StreamEntry(PackedStreamName(name), std::move(content)));
    if (i % 4 == 0) entries.back().modificationTime = kSpring2024;
  }
  // An object pool with one embedded object per hundred streams.
  top.push_back(static_cast<int32_t>(entries.size()));
  int32_t pool = static_cast<int32_t>(entries.size());
  entries.push_back(StorageEntry(u"ObjectPool"));
  std::vector<int32_t> objects;
  for (int i = 0; i * 100 < count; ++i) {
    objects.push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StorageEntry(NumberedName("_", 1000 + i)));
  }
  LinkAsRightChain(entries, pool, objects);
  for (size_t k = 0; k < objects.size(); ++k) {
    int32_t native = static_cast<int32_t>(entries.size());
    auto seed = static_cast<uint32_t>(k + 7);
    entries.push_back(StreamEntry(u"\u0001Ole10Native", NativeObject(k % 2 ? 3000 : 70000, seed)));
    entries.push_back(StreamEntry(u"\u0003ObjInfo", TextBytes("object info")));
    LinkAsRightChain(entries, objects[k], std::vector<int32_t>{native, native + 1});
  }
  LinkAsRightChain(entries, 0, top);
  return entries;
}

// Streams of one size just below the 4096-byte cutoff, so that a few thousand of them make a
// small block stream of megabytes.
std::vector<EntryDesc> MiniStream(int count) {
  std::vector<EntryDesc> entries = {RootEntry()};
  for (int i = 0; i < count; ++i) {
    entries.push_back(StreamEntry(NumberedName("Stream", i), PatternBytes(3000, i + 1)));
  }
  LinkAsRightChain(entries, 0, Range(1, count));
  return entries;
}

std::optional<Placement> PlacementNamed(std::string_view name) {
  static const struct {
    std::string_view name;
    Placement placement;
  } kPlacements[] = {
      {"sequential", Placement::kSequential},
      {"reversed", Placement::kReversed},
      {"interleaved", Placement::kInterleaved},
  };
  for (const auto& p : kPlacements) {
    if (p.name == name) return p.placement;
  }
  return std::nullopt;
}

// Entries 1 to `count` are streams; entry 1 holds 64 KiB, the others are pointed at its chain
// once the file is built. Continuing that chain through the directory makes each of them name
// about as many bytes as the file has, which the directory of thousands of entries fills.
CompoundFile SharedChain(int count, bool native) {
  std::vector<EntryDesc> entries = {RootEntry()};
  const char* prefix = native ? "\x01Ole10Native" : "Stream";
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> content = i == 0 ? PatternBytes(64 << 10, 1) : std::vector<uint8_t>{};
    entries.push_back(StreamEntry(NumberedName(prefix, i), std::move(content)));
  }
  LinkAsRightChain(entries, 0, Range(1, count));
  CompoundFile file = BuildCompoundFile(entries);
  const Layout& layout = file.layout();
  const std::vector<int32_t>& chain = layout.entries[1].chain;
  file.SetFatEntry(chain.back(), layout.directorySectors.front());
  auto size =
      static_cast<int32_t>((chain.size() + layout.directorySectors.size()) * layout.sectorSize);
  if (native) file.SetU32(file.SectorOffset(chain.front()), static_cast<uint32_t>(size - 4));
  for (int32_t record = 1; record <= count; ++record) {
    file.SetEntryStart(record, chain.front());
    file.SetEntrySize(record, size);
  }
  return file;
}

int Usage() {
  std::fputs(
      "usage: make_compound_file big-streams <out> <count> <mebibytes> [sector shift] "
      "[placement]\n"
      "       make_compound_file small-streams <out> <count> <storages> [sector shift]\n"
      "       make_compound_file empty-streams <out> <count> <storages>\n"
      "       make_compound_file nested-streams <out> <count> <depth>\n"
      "       make_compound_file spellings <out> <count> [one]\n"
      "       make_compound_file installer <out> <count> [sector shift]\n"
      "       make_compound_file mini-stream <out> <count> sequential|reversed|interleaved\n"
      "       make_compound_file far-small-blocks <out> <count> <sector shift> [chain-order]\n"
      "       make_compound_file directory-across-sectors <out> <count> <sector shift> "
      "[chain-order]\n"
      "       make_compound_file shared-chain <out> <count> [native]\n"
      "       make_compound_file root-reloads <out> <count>\n",
      stderr);
  return 2;
}

int RunInstaller(const std::vector<std::string>& args) {
  if (args.size() < 3 || args.size() > 4) return Usage();
  int count = std::stoi(args[2]);
  if (count < 0) return Usage();
  BuildOptions options;
  if (args.size() == 4) options.sectorShift = static_cast<uint16_t>(std::stoi(args[3]));
  BuildCompoundFile(Installer(count), options).WriteTo(args[1]);
  return 0;
}

int RunMiniStream(const std::vector<std::string>& args) {
  if (args.size() != 4) return Usage();
  int count = std::stoi(args[2]);
  std::optional<Placement> placement = PlacementNamed(args[3]);
  if (count < 0 || !placement) return Usage();
  BuildOptions options;
  options.placement = *placement;
  BuildCompoundFile(MiniStream(count), options).WriteTo(args[1]);
  return 0;
}

// far-small-blocks and directory-across-sectors.
int RunFarBlocks(const std::vector<std::string>& args) {
  if (args.size() < 4 || args.size() > 5 || (args.size() == 5 && args[4] != "chain-order")) {
    return Usage();
  }
  int count = std::stoi(args[2]);
  int shift = std::stoi(args[3]);
  if (count < 0 || shift < 0 || shift > UINT16_MAX) return Usage();
  bool chainOrder = args.size() == 5;
  auto sectorShift = static_cast<uint16_t>(shift);
  if (args[0] == "far-small-blocks") {
    FarSmallBlocks(count, sectorShift, chainOrder).WriteTo(args[1]);
  } else {
    DirectoryAcrossSectors(count, sectorShift, chainOrder).WriteTo(args[1]);
  }
  return 0;
}

int RunSharedChain(const std::vector<std::string>& args) {
  if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "native")) {
    return Usage();
  }
  int count = std::stoi(args[2]);
  if (count < 1) return Usage();
  SharedChain(count, args.size() == 4).WriteTo(args[1]);
  return 0;
}

int RunRootReloads(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage();
  int count = std::stoi(args[2]);
  if (count < 0) return Usage();
  RootsOnOneLoopingChain(count).WriteTo(args[1]);
  return 0;
}

int RunSpellings(const std::vector<std::string>& args) {
  if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "one")) {
    return Usage();
  }
  int count = std::stoi(args[2]);
  if (count < 0 || count > 1 << 18) return Usage();
  BuildCompoundFile(Spellings(count, args.size() == 4)).WriteTo(args[1]);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  if (args[0] == "installer") return RunInstaller(args);
  if (args[0] == "mini-stream") return RunMiniStream(args);
  if (args[0] == "far-small-blocks" || args[0] == "directory-across-sectors") {
    return RunFarBlocks(args);
  }
  if (args[0] == "shared-chain") return RunSharedChain(args);
  if (args[0] == "root-reloads") return RunRootReloads(args);
  if (args[0] == "spellings") return RunSpellings(args);
  if (args.size() < 4 || args.size() > 6) return Usage();
  int count = std::stoi(args[2]);
  int amount = std::stoi(args[3]);
  BuildOptions options;
  if (args.size() >= 5) options.sectorShift = static_cast<uint16_t>(std::stoi(args[4]));
  if (count < 0 || amount < 0) return Usage();
  if (args.size() == 6) {
    std::optional<Placement> placement = PlacementNamed(args[5]);
    if (!placement || args[0] != "big-streams") return Usage();
    options.placement = *placement;
  }

  std::vector<EntryDesc> entries;
  if (args[0] == "big-streams") {
    entries = BigStreams(count, amount);
  } else if (args[0] == "small-streams" && amount > 0) {
    entries = SmallStreams(count, amount);
  } else if (args[0] == "empty-streams" && amount > 0) {
    entries = SmallStreams(count, amount, true);
  } else if (args[0] == "nested-streams" && amount > 0) {
    entries = NestedStreams(count, amount);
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
