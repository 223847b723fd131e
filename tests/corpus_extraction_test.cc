// The built program over real files from independent producers: every stream's bytes, every
// storage, every listed size and every file time must match what independent readers recorded
// in each file's manifest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "container/dir_entry.h"
#include "extract/content_type.h"
#include "extract/entry_names.h"
#include "extract/file_times.h"
#include "extract/listing.h"
#include "platform/console.h"
#include "platform/memory/memory_platform.h"
#include "platform/packed_time.h"
#include "tests/support/json.h"
#include "tests/support/sha256.h"
#include "tests/support/skavn_process.h"

namespace skavn {
namespace {

using testing::JsonValue;
using testing::TestedBuild;

constexpr int kHeadSize = 16;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int32_t kNativeLengthSize = 4;
constexpr int kNameLengthOffset = 0x40;
constexpr int kTypeOffset = 0x42;
constexpr int kLeftOffset = 0x44;
constexpr int kRightOffset = 0x48;
constexpr int kChildOffset = 0x4C;
constexpr int kModificationTimeOffset = 0x6C;
constexpr int kStartOffset = 0x74;
constexpr int kSizeOffset = 0x78;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Record = std::array<uint8_t, kDirEntrySize>;
using Head = std::array<uint8_t, kHeadSize>;

// One manifest entry with what the tool makes of it.
struct ExpectedEntry {
  JsonValue manifest;
  Record record{};
  Head head{};
  // Target-relative directory of the entry's file, with a trailing separator when not empty.
  std::string directory;
  std::string name;
  // The time the entry hands down (storages) or stamps on its file (streams); 0 for none.
  PackedDateTime time = 0;
  // The FILETIME that `time` was made from: the entry's own, or the one it inherits.
  int64_t fileTime = 0;
};

struct CorpusRun {
  std::string file;
  JsonValue manifest;
  // The target directory as the program was given it, and as the host's file system shows it.
  std::string target;
  std::string hostTarget;
  testing::ProcessResult result;
  std::vector<ExpectedEntry> entries;
};

void Put(Record& record, int offset, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The root's name is in no manifest path; it is taken from the file's first directory record.
void PutRootName(Record& record, const std::string& fileBytes, const JsonValue& manifest) {
  uint64_t sectorSize = manifest["sector_size"].AsUint64();
  uint64_t offset = (manifest["header"]["first_dir_sector"].AsUint64() + 1) * sectorSize;
  for (int i = 0; i < kNameFieldSize && offset + i < fileBytes.size(); ++i) {
    record[i] = static_cast<uint8_t>(fileBytes[offset + i]);
  }
}

Record RecordFrom(const JsonValue& entry, const std::string& fileBytes, const JsonValue& manifest) {
  Record record{};
  const auto& path = entry["path"].AsArray();
  if (path.empty()) {
    PutRootName(record, fileBytes, manifest);
  } else {
    int offset = 0;
    for (const JsonValue& unit : path.back().AsArray()) {
      if (offset + 2 > kNameFieldSize) break;
      Put(record, offset, unit.AsUint64(), 2);
      offset += 2;
    }
  }
  Put(record, kNameLengthOffset, entry["name_length"].AsUint64(), 2);
  Put(record, kTypeOffset, entry["type"].AsUint64(), 1);
  Put(record, kLeftOffset, entry["left"].AsUint64(), 4);
  Put(record, kRightOffset, entry["right"].AsUint64(), 4);
  Put(record, kChildOffset, entry["child"].AsUint64(), 4);
  Put(record, kModificationTimeOffset, entry["mtime"].AsUint64(), 8);
  Put(record, kStartOffset, entry["start"].AsUint64(), 4);
  Put(record, kSizeOffset, entry["size_low"].AsUint64(), 4);
  return record;
}

Head HeadFrom(const JsonValue& entry) {
  Head head{};
  if (!entry.Has("head16")) return head;
  const std::string& hex = entry["head16"].AsString();
  for (size_t i = 0; i + 1 < hex.size() && i / 2 < head.size(); i += 2) {
    head[i / 2] = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return head;
}

std::string EntryNameOf(const ExpectedEntry& expected) {
  DirEntry entry(expected.record.data());
  std::array<uint8_t, 512> copyBuffer{};
  const Head& head = expected.head;
  return testing::StoredName(BuildEntryName(
      entry, copyBuffer.data(),
      [&head](const DirEntry&, uint8_t* buffer) { std::copy(head.begin(), head.end(), buffer); }));
}

std::string PathKey(const JsonValue& path) {
  std::ostringstream key;
  for (const JsonValue& name : path.AsArray()) {
    for (const JsonValue& unit : name.AsArray()) key << unit.AsUint64() << ',';
    key << '/';
  }
  return key.str();
}

std::string ParentKey(const JsonValue& path) {
  std::string key = PathKey(path);
  key.pop_back();
  size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash + 1);
}

// Places the entry below its storage, which already has its place, and gives it its time.
void PlaceBelow(ExpectedEntry& entry, const ExpectedEntry* storage) {
  PackedDateTime inherited = 0;
  int64_t inheritedFileTime = 0;
  if (storage != nullptr) {
    // The root, and a storage without a name, give their children no directory of their own.
    entry.directory = storage->directory;
    if (storage->manifest["type"].AsUint64() == kStorage && !storage->name.empty()) {
      entry.directory += storage->name + TestedBuild().separator;
    }
    inherited = storage->time;
    inheritedFileTime = storage->fileTime;
  }
  auto own = static_cast<int64_t>(entry.manifest["mtime"].AsUint64());
  entry.time = FileTimeToPacked(own, inherited);
  entry.fileTime = own == 0 || own == -1 ? inheritedFileTime : own;
}

size_t Depth(const ExpectedEntry& entry) { return entry.manifest["path"].AsArray().size(); }

std::vector<ExpectedEntry> ExpectedEntries(const JsonValue& manifest,
                                           const std::string& fileBytes) {
  std::vector<ExpectedEntry> entries;
  for (const JsonValue& entry : manifest["entries"].AsArray()) {
    ExpectedEntry& expected = entries.emplace_back();
    expected.manifest = entry;
    expected.record = RecordFrom(entry, fileBytes, manifest);
    expected.head = HeadFrom(entry);
    expected.name = EntryNameOf(expected);
  }
  // Shallower entries first, so that every storage is placed before its children.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const ExpectedEntry& a, const ExpectedEntry& b) { return Depth(a) < Depth(b); });
  std::map<std::string, const ExpectedEntry*> storages;
  for (ExpectedEntry& entry : entries) {
    const JsonValue& path = entry.manifest["path"];
    const ExpectedEntry* storage = nullptr;
    if (!path.AsArray().empty()) {
      auto parent = storages.find(ParentKey(path));
      if (parent != storages.end()) storage = parent->second;
    }
    PlaceBelow(entry, storage);
    if (entry.manifest["type"].AsUint64() != kStream) storages[PathKey(path)] = &entry;
  }
  return entries;
}

CorpusRun RunOn(const std::filesystem::path& manifestPath) {
  CorpusRun run;
  const std::string suffix = ".manifest.json";
  std::string manifestName = manifestPath.filename().string();
  run.file = manifestName.substr(0, manifestName.size() - suffix.size());
  run.manifest = testing::ParseJson(ReadText(manifestPath));
  std::string source = (manifestPath.parent_path() / run.file).string();
  std::string scratch = testing::MakeScratchDirectory();
  run.target = scratch + TestedBuild().separator + "out";
  run.hostTarget = scratch + "/out";
  run.result = testing::RunSkavn({source, run.target}, scratch);
  if (run.manifest.Has("entries")) run.entries = ExpectedEntries(run.manifest, ReadText(source));
  return run;
}

std::vector<CorpusRun> RunCorpus() {
  std::vector<std::filesystem::path> manifests;
  for (const auto& item : std::filesystem::directory_iterator(SKAVN_TEST_DATA "/corpus")) {
    if (item.path().filename().string().ends_with(".manifest.json")) {
      manifests.push_back(item.path());
    }
  }
  std::sort(manifests.begin(), manifests.end());
  std::vector<CorpusRun> runs;
  for (const auto& manifest : manifests) runs.push_back(RunOn(manifest));
  return runs;
}

// Each file is extracted once; every test then examines the same output.
const std::vector<CorpusRun>& Runs() {
  static const std::vector<CorpusRun> runs = RunCorpus();
  return runs;
}

// Where the host finds the entry's file or directory.
std::string OutputPath(const CorpusRun& run, const ExpectedEntry& entry) {
  std::string relative = entry.directory + entry.name;
  std::replace(relative.begin(), relative.end(), TestedBuild().separator, '/');
  return run.hostTarget + "/" + testing::HostName(relative);
}

std::string EntryTrace(const ExpectedEntry& entry) {
  return "sid " + std::to_string(entry.manifest["sid"].AsInt64()) + " \"" +
         entry.manifest["path_text"].AsString() + "\" as " + entry.directory + entry.name;
}

uint64_t TypeOf(const ExpectedEntry& entry) { return entry.manifest["type"].AsUint64(); }

int32_t SizeOf(const ExpectedEntry& entry) {
  return static_cast<int32_t>(entry.manifest["size_low"].AsUint64());
}

template <typename Check>
void ForEachEntry(Check check) {
  ASSERT_FALSE(Runs().empty()) << "no corpus files in " SKAVN_TEST_DATA "/corpus";
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    for (const ExpectedEntry& entry : run.entries) {
      SCOPED_TRACE(EntryTrace(entry));
      check(run, entry);
    }
  }
}

// The companion of an embedded object: the stream less its length prefix, present only when
// the prefix gives the length of the rest.
struct Companion {
  bool expected = false;
  std::string extension;
};

Companion CompanionOf(const ExpectedEntry& entry) {
  Companion companion;
  int32_t size = SizeOf(entry);
  if (entry.name.find("Ole10Native") == std::string::npos || size <= kNativeLengthSize) {
    return companion;
  }
  const Head& head = entry.head;
  auto prefix = static_cast<int32_t>(static_cast<uint32_t>(head[0]) | head[1] << 8 | head[2] << 16 |
                                     static_cast<uint32_t>(head[3]) << 24);
  companion.extension = ".004";
  DetectExtension(head.data() + kNativeLengthSize, size - kNativeLengthSize, companion.extension);
  companion.expected = prefix == size - kNativeLengthSize;
  return companion;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  const std::string& end = TestedBuild().lineEnd;
  size_t start = 0;
  for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The line (or, for an unknown type, the two lines) that the listing shows for the entry.
std::vector<std::string> ListingLinesOf(const ExpectedEntry& entry) {
  MemoryPlatform platform;
  Console console(platform);
  std::string scratch;
  PrintListingLine(console, scratch, entry.directory, entry.name,
                   static_cast<uint8_t>(TypeOf(entry)), SizeOf(entry));
  console.Flush();
  std::string text = platform.StandardOutput();
  std::vector<std::string> lines;
  for (size_t start = 0, at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  return lines;
}

TEST(CorpusExtraction, EveryFileIsExtractedWithExitStatus0) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    std::vector<std::string> lines = SplitLines(run.result.standardOutput);
    EXPECT_EQ(run.result.exitStatus, 0) << "last line: " << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(run.result.standardError, "");
  }
}

// By the system's own call: in a 32-bit build, the C++ library's file status fails on times
// after 2038, which the extracted files may well carry.
bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Where letter case does not tell names apart, two entries whose names differ only in case
// share one file, which holds the bytes of whichever was written last.
bool SharesItsFileWithAnother(const CorpusRun& run, const ExpectedEntry& entry) {
  if (!TestedBuild().caseInsensitiveNames) return false;
  auto folded = [](const ExpectedEntry& e) {
    std::string path = e.directory + e.name;
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
  };
  return std::count_if(run.entries.begin(), run.entries.end(), [&](const ExpectedEntry& other) {
           return TypeOf(other) != kRootEntry && folded(other) == folded(entry);
         }) > 1;
}

TEST(CorpusExtraction, EveryStreamFileHoldsTheManifestBytes) {
  ForEachEntry([](const CorpusRun& run, const ExpectedEntry& entry) {
    if (TypeOf(entry) != kStream || SharesItsFileWithAnother(run, entry)) return;
    std::string path = OutputPath(run, entry);
    ASSERT_TRUE(IsRegularFile(path)) << path;
    std::string bytes = ReadText(path);
    EXPECT_EQ(bytes.size(), entry.manifest["read_size"].AsUint64());
    EXPECT_EQ(testing::Sha256Hex(bytes), entry.manifest["sha256"].AsString());
  });
}

// Two entries of one storage that come out under one name would leave only the last one's
// bytes on disk.
TEST(CorpusExtraction, NoTwoEntriesShareAnOutputPath) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    std::map<std::string, std::string> owners;
    for (const ExpectedEntry& entry : run.entries) {
      if (TypeOf(entry) == kRootEntry) continue;
      auto [owner, fresh] = owners.emplace(entry.directory + entry.name, EntryTrace(entry));
      EXPECT_TRUE(fresh) << EntryTrace(entry) << " and " << owner->second;
    }
  }
}

TEST(CorpusExtraction, EveryNamedStorageIsADirectory) {
  ForEachEntry([](const CorpusRun& run, const ExpectedEntry& entry) {
    if (TypeOf(entry) == kRootEntry) {
      EXPECT_TRUE(std::filesystem::is_directory(run.hostTarget)) << run.hostTarget;
    } else if (TypeOf(entry) == kStorage && !entry.name.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(OutputPath(run, entry))) << OutputPath(run, entry);
    }
  });
}

// Only OS/2 gives directories their times; elsewhere a directory keeps the time it was made.
TEST(CorpusExtraction, StorageDirectoriesCarryTheirTimesWhereTheSystemGivesThem) {
  int dated = 0;
  ForEachEntry([&dated](const CorpusRun& run, const ExpectedEntry& entry) {
    if (TypeOf(entry) != kStorage || entry.name.empty() || entry.time == 0) return;
    struct stat status {};
    ASSERT_EQ(::stat(OutputPath(run, entry).c_str(), &status), 0) << OutputPath(run, entry);
    if (TestedBuild().directoryTimes) {
      EXPECT_EQ(static_cast<int64_t>(status.st_mtime), PackedToUnixSeconds(entry.time));
    } else {
      EXPECT_NE(static_cast<int64_t>(status.st_mtime), PackedToUnixSeconds(entry.time));
    }
    ++dated;
  });
  EXPECT_GT(dated, 0);
}

TEST(CorpusExtraction, EveryEntryIsListedWithItsSize) {
  ForEachEntry([](const CorpusRun& run, const ExpectedEntry& entry) {
    std::vector<std::string> lines = SplitLines(run.result.standardOutput);
    std::vector<std::string> wanted = ListingLinesOf(entry);
    auto found = std::search(lines.begin(), lines.end(), wanted.begin(), wanted.end());
    EXPECT_TRUE(found != lines.end()) << "no listing line \"" << wanted.back() << "\"";
  });
}

TEST(CorpusExtraction, TheListingHasOneLinePerEntryAfterItsHeader) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    if (run.entries.empty()) continue;
    std::vector<std::string> lines = SplitLines(run.result.standardOutput);
    EXPECT_EQ(lines.size(), run.entries.size() + 1);
  }
}

TEST(CorpusExtraction, StreamFilesCarryTheirEntryTimes) {
  int stamped = 0;
  ForEachEntry([&stamped](const CorpusRun& run, const ExpectedEntry& entry) {
    // Without a time of its own or of a storage above it, a file keeps the time it was
    // written at.
    if (TypeOf(entry) != kStream || entry.time == 0 || SharesItsFileWithAnother(run, entry)) {
      return;
    }
    struct stat status {};
    ASSERT_EQ(::stat(OutputPath(run, entry).c_str(), &status), 0) << OutputPath(run, entry);
    EXPECT_EQ(static_cast<int64_t>(status.st_mtime), PackedToUnixSeconds(entry.time))
        << "mtime " << entry.manifest["mtime"].AsUint64();
    // Independently of the conversions: UTC, truncated to two seconds, the tick count rounded
    // to whole seconds.
    int64_t seconds = entry.fileTime / kTicksPerSecond - kSecondsFrom1601To1970;
    EXPECT_GE(static_cast<int64_t>(status.st_mtime), seconds - 1);
    EXPECT_LE(static_cast<int64_t>(status.st_mtime), seconds + 1);
    ++stamped;
  });
  // The libgsf files stamp their entries; a corpus that stamps nothing would test nothing.
  EXPECT_GT(stamped, 0);
}

TEST(CorpusExtraction, EmbeddedObjectsGetACompanionWithoutTheLengthPrefix) {
  int companions = 0;
  ForEachEntry([&companions](const CorpusRun& run, const ExpectedEntry& entry) {
    if (TypeOf(entry) != kStream) return;
    Companion companion = CompanionOf(entry);
    if (companion.extension.empty()) return;
    std::string path = OutputPath(run, entry) + companion.extension;
    if (!companion.expected) {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
      return;
    }
    ASSERT_TRUE(IsRegularFile(path)) << path;
    std::string main = ReadText(OutputPath(run, entry));
    ASSERT_GE(main.size(), static_cast<size_t>(kNativeLengthSize));
    EXPECT_EQ(testing::Sha256Hex(ReadText(path)),
              testing::Sha256Hex(std::string_view(main).substr(kNativeLengthSize)));
    ++companions;
  });
  EXPECT_GT(companions, 0);
}

}  // namespace
}  // namespace skavn
