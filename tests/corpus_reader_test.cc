// The reader over real files from independent producers: every directory record and every
// chain must match what independent readers recorded in each file's manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "container/chain_cursor.h"
#include "container/container.h"
#include "container/dir_entry.h"
#include "container/dir_table.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/json.h"
#include "tests/support/loaded_container.h"
#include "tests/support/sha256.h"

namespace skavn::testing {
namespace {

// Both count from the first byte of the directory record, which is also where its name starts, so
// they can be added to NameBytes().
constexpr int kCreationTimeOffset = 0x64;
constexpr int kModificationTimeOffset = 0x6C;

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
  JsonValue manifest;
};

// The manifests decide what belongs to the corpus: "a.doc.manifest.json" brings in "a.doc", and a
// file without a manifest is passed over.
std::vector<CorpusFile> LoadCorpus() {
  const std::string suffix = ".manifest.json";
  std::vector<CorpusFile> corpus;
  for (const auto& item : std::filesystem::directory_iterator(SKAVN_TEST_DATA "/corpus")) {
    std::string manifestName = item.path().filename().string();
    if (!manifestName.ends_with(suffix)) continue;
    std::string name = manifestName.substr(0, manifestName.size() - suffix.size());
    std::string bytes = ReadText(item.path().parent_path() / name);
    corpus.push_back(
        {name, std::vector<uint8_t>(bytes.begin(), bytes.end()), ParseJson(ReadText(item.path()))});
  }
  // The directory iterator gives no fixed order; sorting keeps the order of failures the same from
  // run to run.
  std::sort(corpus.begin(), corpus.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return corpus;
}

// Read on first use and then shared by the tests, which get it as const and load containers of
// their own from the bytes.
const std::vector<CorpusFile>& Corpus() {
  static const std::vector<CorpusFile> corpus = LoadCorpus();
  return corpus;
}

// A corpus file taken through the reader's loading phases: header, BAT and SBAT, directory.
struct LoadedFile {
  // The directory is itself a chain of big blocks, so the allocation tables have to be in place
  // before it can be followed.
  explicit LoadedFile(const std::vector<uint8_t>& bytes) : loaded(bytes) {
    loaded.container.LoadAllocationTables();
    loaded.container.LoadDirectory();
  }
  const DirTable& Table() const { return loaded.container.Directory(); }

  LoadedContainer loaded;
};

// Turns a fatal error into a test failure and a null result, so that one bad file does not end the
// loop over the others. Callers must check for null but need not report it again.
std::unique_ptr<LoadedFile> Load(const CorpusFile& file) {
  try {
    return std::make_unique<LoadedFile>(file.bytes);
  } catch (const FatalError& error) {
    ADD_FAILURE() << file.name << " does not load: " << error.message;
    return nullptr;
  }
}

std::string EntryTrace(const JsonValue& entry) {
  return "sid " + std::to_string(entry["sid"].AsInt64()) + " \"" + entry["path_text"].AsString() +
         "\"";
}

using EntryCheck =
    std::function<void(const CorpusFile&, LoadedFile&, const JsonValue&, const DirEntry&)>;

// Runs `check` for every manifest entry against the record at the entry's index. Files whose
// manifest lists no entries (the independent readers refused them) have nothing to compare.
void ForEachEntry(const EntryCheck& check) {
  // Without this an empty corpus would run no check at all and pass.
  ASSERT_FALSE(Corpus().empty()) << "no corpus files in " SKAVN_TEST_DATA "/corpus";
  for (const CorpusFile& file : Corpus()) {
    SCOPED_TRACE(file.name);
    if (!file.manifest.Has("entries")) continue;
    // Loaded anew for each file and each call, so what a check adds to the container, such as the
    // small block stream, does not carry over into another test.
    std::unique_ptr<LoadedFile> loaded = Load(file);
    if (!loaded) continue;
    for (const JsonValue& entry : file.manifest["entries"].AsArray()) {
      SCOPED_TRACE(EntryTrace(entry));
      int64_t sid = entry["sid"].AsInt64();
      // The index comes from the manifest, so it is held against the record count before it is
      // narrowed and used: with 4 records, 0 to 3 pass and 4 is reported. The remaining entries
      // are still checked.
      if (sid < 0 || sid >= loaded->Table().EntryCount()) {
        ADD_FAILURE() << "the directory has only " << loaded->Table().EntryCount() << " records";
        continue;
      }
      check(file, *loaded, entry, loaded->Table().Entry(static_cast<int32_t>(sid)));
    }
  }
}

// Reads eight raw bytes of the record as a little-endian number, going from the last byte down: 01
// 02 and six zeros give 0x0201. This checks a field without relying on an accessor for it.
uint64_t RecordU64(const LoadedFile& loaded, const JsonValue& entry, int offset) {
  DirEntry record = loaded.Table().Entry(static_cast<int32_t>(entry["sid"].AsInt64()));
  const uint8_t* field = record.NameBytes() + offset;
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | field[i];
  return value;
}

// The name's units as the name length counts them, without the terminating NUL.
std::vector<uint64_t> RecordNameUnits(const DirEntry& record) {
  std::vector<uint64_t> units;
  // The length is in bytes and includes the NUL: 10 gives 10 / 2 - 1 = 4 units. A length of 0
  // gives -1, so the loop does not run and the name is empty.
  int count = record.NameLength() / 2 - 1;
  for (int k = 0; k < count; ++k) {
    const uint8_t* unit = record.NameBytes() + ptrdiff_t{2} * k;
    units.push_back(static_cast<uint64_t>(unit[0] | unit[1] << 8));
  }
  return units;
}

std::vector<uint64_t> ManifestNameUnits(const JsonValue& entry) {
  std::vector<uint64_t> units;
  // The last element of the path is the entry's own name. The path must not be empty, which is why
  // the caller leaves the root out first.
  for (const JsonValue& unit : entry["path"].AsArray().back().AsArray()) {
    units.push_back(unit.AsUint64());
  }
  return units;
}

// The link fields and the start block are unsigned in the manifests (0xFFFFFFFF for "none").
uint64_t Unsigned(int32_t field) { return static_cast<uint32_t>(field); }

// A file changed on the way into the tree (line-end conversion, a stray edit) would make
// every other comparison meaningless.
TEST(CorpusReader, EveryFileIsTheOneItsManifestDescribes) {
  ASSERT_FALSE(Corpus().empty());
  for (const CorpusFile& file : Corpus()) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(file.bytes.size(), file.manifest["size"].AsUint64());
    EXPECT_EQ(Sha256Hex(file.bytes), file.manifest["sha256"].AsString());
  }
}

// Also covers the files whose manifest lists no entries, which ForEachEntry skips before loading
// them.
TEST(CorpusReader, EveryFileLoadsWithoutAFatalError) {
  ASSERT_FALSE(Corpus().empty());
  for (const CorpusFile& file : Corpus()) {
    SCOPED_TRACE(file.name);
    std::unique_ptr<LoadedFile> loaded = Load(file);
    if (!loaded) continue;
    EXPECT_GT(loaded->Table().EntryCount(), 0);
  }
}

TEST(CorpusReader, RecordsHoldTheManifestNames) {
  ForEachEntry([](const CorpusFile&, LoadedFile&, const JsonValue& entry, const DirEntry& record) {
    EXPECT_EQ(record.StoredNameLength(), entry["name_length"].AsUint64());
    // The root's name is not part of any path, so the manifests do not give it.
    if (entry["path"].AsArray().empty()) return;
    EXPECT_EQ(RecordNameUnits(record), ManifestNameUnits(entry));
  });
}

TEST(CorpusReader, RecordsHoldTheManifestTypesSizesAndStarts) {
  ForEachEntry([](const CorpusFile&, LoadedFile&, const JsonValue& entry, const DirEntry& record) {
    EXPECT_EQ(record.Type(), entry["type"].AsUint64());
    // Compared as unsigned 32-bit values, so a size with the top bit set, negative in the record,
    // still equals the manifest's number.
    EXPECT_EQ(static_cast<uint32_t>(record.Size()), entry["size_low"].AsUint64());
    EXPECT_EQ(Unsigned(record.StartBlock()), entry["start"].AsUint64());
  });
}

TEST(CorpusReader, RecordsHoldTheManifestTimes) {
  ForEachEntry(
      [](const CorpusFile&, LoadedFile& loaded, const JsonValue& entry, const DirEntry& record) {
        // The modification time is checked through the accessor and again from the raw bytes; the
        // creation time from the raw bytes alone.
        EXPECT_EQ(static_cast<uint64_t>(record.ModificationTime()), entry["mtime"].AsUint64());
        EXPECT_EQ(RecordU64(loaded, entry, kModificationTimeOffset), entry["mtime"].AsUint64());
        EXPECT_EQ(RecordU64(loaded, entry, kCreationTimeOffset), entry["ctime"].AsUint64());
      });
}

TEST(CorpusReader, RecordsHoldTheManifestLinks) {
  ForEachEntry([](const CorpusFile&, LoadedFile&, const JsonValue& entry, const DirEntry& record) {
    EXPECT_EQ(Unsigned(record.LeftSibling()), entry["left"].AsUint64());
    EXPECT_EQ(Unsigned(record.RightSibling()), entry["right"].AsUint64());
    EXPECT_EQ(Unsigned(record.Child()), entry["child"].AsUint64());
  });
}

// One allocation table as the chain check needs it. A negative result from `next` ends the chain.
struct ChainTables {
  int32_t blockSize;
  // Every block of the chain must lie below this.
  int64_t blocksHeld;
  // Holds a reference to the container, so it must not outlive the LoadedFile it was made from.
  std::function<int32_t(int32_t)> next;
};

// Rounds up: with blocks of 512, sizes 1 to 512 need one block and 513 needs two; size 0 needs
// none. The sum is made in 64 bits, so a size near 4 GiB does not overflow.
int64_t BlocksFor(int64_t size, int32_t blockSize) { return (size + blockSize - 1) / blockSize; }

// The small blocks lie inside the root's data, so this size limits how many there can be. Without
// a root entry it is 0, and then no small block counts as held.
int64_t RootSize(const CorpusFile& file) {
  for (const JsonValue& entry : file.manifest["entries"].AsArray()) {
    if (entry["sid"].AsInt64() == 0) return entry["size_low"].AsInt64();
  }
  return 0;
}

// The root's data and big streams are chained through the BAT, small streams through the SBAT
// inside the root's data. Which table, the block sizes and the blocks the file holds are the
// manifest's.
ChainTables TablesFor(const CorpusFile& file, LoadedFile& loaded, const JsonValue& entry) {
  Container& state = loaded.loaded.container;
  const JsonValue& header = file.manifest["header"];
  auto sectorSize = static_cast<int32_t>(header["sector_size"].AsUint64());
  int64_t wholeBlocks = (file.manifest["size"].AsInt64() - sectorSize) / sectorSize;
  ChainTables big{sectorSize, wholeBlocks,
                  [&state](int32_t block) { return state.Bat().Next(block); }};
  if (!entry.Has("in_ministream") || !entry["in_ministream"].AsBool()) return big;
  auto miniSectorSize = static_cast<int32_t>(header["mini_sector_size"].AsUint64());
  return {miniSectorSize, BlocksFor(RootSize(file), miniSectorSize),
          [&state](int32_t block) { return state.Sbat().Next(block); }};
}

// Follows the chain for exactly `needed` steps, then expects its end. With two blocks needed, 3,
// 4, -2 passes; 3, -2 fails inside the loop as too short, and 3, 4, 5 fails after it as too long.
// The fixed number of steps also means that a chain running in a circle ends in a failure, not in
// an endless loop.
void ExpectChainOfExactly(const ChainTables& tables, int32_t start, int64_t needed) {
  int32_t block = start;
  for (int64_t i = 0; i < needed; ++i) {
    // Checked before the lookup, so `next` is not asked for a block outside the range.
    if (block < 0 || block >= tables.blocksHeld) {
      ADD_FAILURE() << "block " << i << " of " << needed << " is " << block << ", outside 0.."
                    << tables.blocksHeld - 1;
      return;
    }
    block = tables.next(block);
  }
  EXPECT_LT(block, 0) << "the chain goes on past its " << needed << " blocks";
}

TEST(CorpusReader, StreamChainsHaveExactlyTheBlocksTheirSizeNeeds) {
  ForEachEntry(
      [](const CorpusFile& file, LoadedFile& loaded, const JsonValue& entry, const DirEntry&) {
        uint64_t type = entry["type"].AsUint64();
        int64_t size = entry["size_low"].AsInt64();
        // Storages have no data of their own, and an empty stream has no chain, so its start block
        // is not looked at here.
        if ((type != kStream && type != kRootEntry) || size <= 0) return;
        ChainTables tables = TablesFor(file, loaded, entry);
        ExpectChainOfExactly(tables, static_cast<int32_t>(entry["start"].AsUint64()),
                             BlocksFor(size, tables.blockSize));
      });
}

TEST(CorpusReader, TheSmallBlockStreamHoldsTheManifestBytes) {
  ForEachEntry(
      [](const CorpusFile&, LoadedFile& loaded, const JsonValue& entry, const DirEntry& record) {
        if (!entry.Has("ministream_sha256")) return;
        try {
          loaded.loaded.container.LoadSmallBlockStream(record);
        } catch (const FatalError& error) {
          ADD_FAILURE() << "the root's data does not load: " << error.message;
          return;
        }
        const SmallBlockStream& smallBlocks = loaded.loaded.container.LoadedSmallBlockStream();
        std::vector<uint8_t> stream(static_cast<size_t>(smallBlocks.Size()));
        smallBlocks.Read(0, stream.data(), smallBlocks.Size());
        EXPECT_EQ(stream.size(), entry["ministream_read_size"].AsUint64());
        EXPECT_EQ(Sha256Hex(stream), entry["ministream_sha256"].AsString());
      });
}

}  // namespace
}  // namespace skavn::testing
