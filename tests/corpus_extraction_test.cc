// The built program over real files from independent producers. What it must make of each
// file is written down beside the file and never worked out by the code under test: the
// manifest holds what independent readers found (every stream's bytes, sizes and raw times),
// `<file>.expected.json` the exact listing, the names of the files and directories written
// and the instants they are stamped with. tests/data/corpus/README.md says how the expected
// files were made and reviewed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixture_kit.h"
#include "tests/support/json.h"
#include "tests/support/sha256.h"
#include "tests/support/skavn_process.h"

namespace skavn::testing {
namespace {

constexpr uint64_t kStreamType = 2;
constexpr size_t kNativeLengthSize = 4;
constexpr std::string_view kManifestSuffix = ".manifest.json";

// The expected files write each byte of a name as the character of that code (Latin-1), so
// that a reviewer reads "é" where the program writes the byte E9.
std::string BytesOf(const std::string& utf8) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      bytes += static_cast<char>((c & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      throw std::runtime_error("a character beyond U+00FF in an expected name: " + utf8);
    }
  }
  return bytes;
}

// The listing writes the system's separator where the expected files write "/"; no name
// holds a "/", as the program escapes it.
std::string WithTestedSeparator(std::string text) {
  std::replace(text.begin(), text.end(), '/', TestedBuild().separator);
  return text;
}

// What the tested system must make of one directory entry.
struct ExpectedEntry {
  JsonValue manifest;
  JsonValue expected;
  // As listed, with "/" for the separator.
  std::string line;
  // Target-relative, with "/": the stream's file and companion, or the storage's directory;
  // empty where there is none.
  std::string file;
  std::string companion;
  std::string directory;
  // The instant the file (or, where the system does that, the directory) is stamped with.
  std::optional<int64_t> unixSeconds;
};

struct CorpusRun {
  std::string file;
  JsonValue manifest;
  // The target directory as the host's file system shows it.
  std::string hostTarget;
  ProcessResult result;
  std::string header;
  // Every entry of the file, and those that the run writes.
  std::vector<ExpectedEntry> allEntries;
  std::vector<ExpectedEntry> entries;
  // The listing lines after those of `entries` when the run cannot write every entry: the
  // line of the one it stops at and the message it ends with (exit status 99).
  std::vector<std::string> endLines;
};

std::string Member(const JsonValue& object, std::string_view key) {
  return object.Has(key) ? BytesOf(object[key].AsString()) : "";
}

// The entry's line and outputs, the tested system's variant taking the place of each one it
// gives.
void TakeNames(ExpectedEntry& entry, const JsonValue& names) {
  if (names.Has("line")) entry.line = Member(names, "line");
  if (names.Has("file")) entry.file = Member(names, "file");
  if (names.Has("companion")) entry.companion = Member(names, "companion");
  if (names.Has("directory")) entry.directory = Member(names, "directory");
}

ExpectedEntry ExpectedFrom(const JsonValue& expected, const std::map<int64_t, JsonValue>& bySid) {
  ExpectedEntry entry;
  entry.expected = expected;
  auto manifest = bySid.find(expected["sid"].AsInt64());
  if (manifest != bySid.end()) entry.manifest = manifest->second;
  TakeNames(entry, expected);
  if (const JsonValue* variant = expected.Find(TestedBuild().system)) TakeNames(entry, *variant);
  if (expected.Has("time")) entry.unixSeconds = expected["time"]["unix"].AsInt64();
  return entry;
}

// OS/2 opens no path whose full name passes 259 characters. Over the stand-in the scratch
// directory, where the program starts, is the root of drive C:, so the full name of a
// target-relative path is "C:\out\" and the path. The run ends at the first stream whose file
// passes that, with the message for a file that cannot be created.
void StopAtPathLimit(CorpusRun& run, const std::string& target) {
  constexpr size_t kLongestFullName = 259;
  const size_t prefix = std::string_view("C:\\out\\").size();
  for (const ExpectedEntry& entry : run.allEntries) {
    bool passes = false;
    for (const std::string& path : {entry.file, entry.companion, entry.directory}) {
      passes = passes || prefix + path.size() > kLongestFullName;
    }
    if (TestedBuild().system != "os2" || !passes) {
      run.entries.push_back(entry);
      continue;
    }
    if (!entry.directory.empty()) {
      throw std::runtime_error("no expectation for a directory past the path limit: " +
                               entry.directory);
    }
    run.endLines = {WithTestedSeparator(entry.line), target + TestedBuild().separator +
                                                         WithTestedSeparator(entry.file) +
                                                         ": Error opening stream."};
    return;
  }
}

CorpusRun RunOn(const std::filesystem::path& manifestPath) {
  CorpusRun run;
  std::string manifestName = manifestPath.filename().string();
  run.file = manifestName.substr(0, manifestName.size() - kManifestSuffix.size());
  run.manifest = ParseJson(ReadText(manifestPath));
  std::filesystem::path source = manifestPath.parent_path() / run.file;
  std::string scratch = MakeScratchDirectory();
  std::string target = scratch + TestedBuild().separator + "out";
  run.hostTarget = scratch + "/out";
  run.result = RunSkavn({source.string(), target}, scratch);

  std::filesystem::path expectedPath = source;
  expectedPath += ".expected.json";
  if (!std::filesystem::exists(expectedPath)) return run;
  JsonValue expected = ParseJson(ReadText(expectedPath));
  run.header = expected["header"].AsString();
  std::map<int64_t, JsonValue> bySid;
  for (const JsonValue& entry : run.manifest["entries"].AsArray()) {
    bySid[entry["sid"].AsInt64()] = entry;
  }
  for (const JsonValue& entry : expected["entries"].AsArray()) {
    run.allEntries.push_back(ExpectedFrom(entry, bySid));
  }
  StopAtPathLimit(run, target);
  return run;
}

std::vector<CorpusRun> RunCorpus() {
  std::vector<std::filesystem::path> manifests;
  for (const auto& item : std::filesystem::directory_iterator(SKAVN_TEST_DATA "/corpus")) {
    if (item.path().filename().string().ends_with(kManifestSuffix)) {
      manifests.push_back(item.path());
    }
  }
  std::sort(manifests.begin(), manifests.end());
  std::vector<CorpusRun> runs;
  runs.reserve(manifests.size());
  for (const auto& manifest : manifests) runs.push_back(RunOn(manifest));
  return runs;
}

// Each file is extracted once; every test then examines the same output.
const std::vector<CorpusRun>& Runs() {
  static const std::vector<CorpusRun> runs = RunCorpus();
  return runs;
}

// Where the host finds a target-relative path.
std::string HostPath(const CorpusRun& run, const std::string& relative) {
  return run.hostTarget + "/" + HostName(relative);
}

std::string EntryTrace(const ExpectedEntry& entry) {
  std::string trace = "sid ";
  trace += std::to_string(entry.expected["sid"].AsInt64());
  trace += ": ";
  trace += entry.line;
  return trace;
}

int64_t SizeOf(const ExpectedEntry& entry) {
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

// By the system's own calls: in a 32-bit build, the C++ library's file status fails on times
// after 2038, which the extracted files may well carry.
bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<int64_t> ModificationTime(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<int64_t>(status.st_mtime);
}

// Every file and directory below `hostDirectory` into `tree`, as paths that start with
// `relative` and go on with "/"; directories end in "/".
void CollectTree(const std::string& hostDirectory, const std::string& relative,
                 std::set<std::string>& tree) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(hostDirectory.c_str()), ::closedir);
  if (!listing) return;
  for (dirent* item = ::readdir(listing.get()); item != nullptr; item = ::readdir(listing.get())) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::string hostPath = hostDirectory;
    hostPath += '/';
    hostPath += name;
    std::string path = relative;
    path += name;
    struct stat status {};
    if (::lstat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      path += '/';
      tree.insert(path);
      CollectTree(hostPath, path, tree);
    } else {
      tree.insert(path);
    }
  }
}

TEST(CorpusExtraction, EveryFileIsExtractedWithExitStatus0) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    std::vector<std::string> lines = SplitLines(run.result.standardOutput);
    EXPECT_EQ(run.result.exitStatus, run.endLines.empty() ? 0 : 99)
        << "last line: " << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(run.result.standardError, "");
  }
}

// The seconds since 1970 of a "YYYY-MM-DD HH:MM:SS" date and time in UTC, by the calendar of
// the C++ library.
std::optional<int64_t> UtcSeconds(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    return std::nullopt;
  }
  std::chrono::sys_days date{std::chrono::year{year} / std::chrono::month{month} /
                             std::chrono::day{day}};
  return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count() +
         int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

// A slip in writing the expected files down shows here rather than as a puzzling failure
// elsewhere: every entry the independent readers found is expected once, each line shows the
// manifest's size, and each time names the FILETIME it comes from and agrees with its date.
TEST(CorpusExtraction, TheExpectedFilesAgreeWithTheManifests) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    ASSERT_FALSE(run.allEntries.empty()) << "no " << run.file << ".expected.json";
    std::multiset<int64_t> expectedSids;
    for (const ExpectedEntry& entry : run.allEntries) {
      expectedSids.insert(entry.expected["sid"].AsInt64());
    }
    std::multiset<int64_t> manifestSids;
    std::map<int64_t, uint64_t> fileTimes;
    for (const JsonValue& entry : run.manifest["entries"].AsArray()) {
      manifestSids.insert(entry["sid"].AsInt64());
      fileTimes[entry["sid"].AsInt64()] = entry["mtime"].AsUint64();
    }
    EXPECT_EQ(expectedSids, manifestSids);
    for (const ExpectedEntry& entry : run.allEntries) {
      SCOPED_TRACE(EntryTrace(entry));
      std::string size = " ";
      size += std::to_string(SizeOf(entry));
      EXPECT_TRUE(entry.line.ends_with(size));
      if (!entry.expected.Has("time")) continue;
      const JsonValue& time = entry.expected["time"];
      EXPECT_EQ(fileTimes[time["of_sid"].AsInt64()], time["filetime"].AsUint64());
      EXPECT_EQ(UtcSeconds(time["utc"].AsString()), time["unix"].AsInt64());
    }
  }
}

TEST(CorpusExtraction, TheListingIsTheExpectedOne) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    std::vector<std::string> lines{run.header};
    for (const ExpectedEntry& entry : run.entries) lines.push_back(WithTestedSeparator(entry.line));
    lines.insert(lines.end(), run.endLines.begin(), run.endLines.end());
    EXPECT_EQ(run.result.standardOutput, Lines(lines));
  }
}

TEST(CorpusExtraction, EveryStreamFileHoldsTheManifestBytes) {
  ForEachEntry([](const CorpusRun& run, const ExpectedEntry& entry) {
    if (entry.manifest["type"].AsUint64() != kStreamType) return;
    ASSERT_FALSE(entry.file.empty()) << "a stream without a file";
    std::string path = HostPath(run, entry.file);
    ASSERT_TRUE(IsRegularFile(path)) << path;
    std::string bytes = ReadText(path);
    EXPECT_EQ(bytes.size(), entry.manifest["read_size"].AsUint64());
    EXPECT_EQ(Sha256Hex(bytes), entry.manifest["sha256"].AsString());
  });
}

// One output of the run never replaces another, so no two of them may be expected under one
// name.
TEST(CorpusExtraction, NoTwoEntriesShareAnOutputPath) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    std::map<std::string, std::string> owners;
    for (const ExpectedEntry& entry : run.entries) {
      for (const std::string& path : {entry.file, entry.companion, entry.directory}) {
        if (path.empty()) continue;
        auto [owner, fresh] = owners.emplace(path, EntryTrace(entry));
        EXPECT_TRUE(fresh) << path << ": " << EntryTrace(entry) << " and " << owner->second;
      }
    }
  }
}

// Nothing but the expected files and directories: no companion where the length prefix does
// not match, no directory for the root or a storage without a name, nothing left over.
TEST(CorpusExtraction, TheTargetHoldsExactlyTheExpectedFilesAndDirectories) {
  ASSERT_FALSE(Runs().empty());
  for (const CorpusRun& run : Runs()) {
    SCOPED_TRACE(run.file);
    std::set<std::string> expected;
    for (const ExpectedEntry& entry : run.entries) {
      if (!entry.file.empty()) expected.insert(HostName(entry.file));
      if (!entry.companion.empty()) expected.insert(HostName(entry.companion));
      if (!entry.directory.empty()) expected.insert(HostName(entry.directory) + "/");
    }
    std::set<std::string> found;
    CollectTree(run.hostTarget, "", found);
    EXPECT_EQ(found, expected);
  }
}

TEST(CorpusExtraction, EveryNamedStorageIsADirectory) {
  ForEachEntry([](const CorpusRun& run, const ExpectedEntry& entry) {
    if (entry.directory.empty()) return;
    struct stat status {};
    std::string path = HostPath(run, entry.directory);
    EXPECT_TRUE(::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) << path;
  });
}

// Only OS/2 gives directories their times; elsewhere a directory keeps the time it was made.
TEST(CorpusExtraction, StorageDirectoriesCarryTheirTimesWhereTheSystemGivesThem) {
  int dated = 0;
  ForEachEntry([&dated](const CorpusRun& run, const ExpectedEntry& entry) {
    if (entry.directory.empty() || !entry.unixSeconds) return;
    std::optional<int64_t> time = ModificationTime(HostPath(run, entry.directory));
    ASSERT_TRUE(time) << entry.directory;
    if (TestedBuild().directoryTimes) {
      EXPECT_EQ(*time, *entry.unixSeconds);
    } else {
      EXPECT_NE(*time, *entry.unixSeconds);
    }
    ++dated;
  });
  EXPECT_GT(dated, 0);
}

TEST(CorpusExtraction, StreamFilesCarryTheirEntryTimes) {
  int stamped = 0;
  ForEachEntry([&stamped](const CorpusRun& run, const ExpectedEntry& entry) {
    // Without a time of its own or of a storage above it, a file keeps the time it was
    // written at.
    if (entry.file.empty() || !entry.unixSeconds) return;
    std::optional<int64_t> time = ModificationTime(HostPath(run, entry.file));
    ASSERT_TRUE(time) << entry.file;
    EXPECT_EQ(*time, *entry.unixSeconds);
    ++stamped;
  });
  // The libgsf files stamp their entries; a corpus that stamps nothing would test nothing.
  EXPECT_GT(stamped, 0);
}

TEST(CorpusExtraction, EmbeddedObjectsGetACompanionWithoutTheLengthPrefix) {
  int companions = 0;
  ForEachEntry([&companions](const CorpusRun& run, const ExpectedEntry& entry) {
    if (entry.companion.empty()) return;
    std::string path = HostPath(run, entry.companion);
    ASSERT_TRUE(IsRegularFile(path)) << path;
    std::string main = ReadText(HostPath(run, entry.file));
    ASSERT_EQ(Sha256Hex(main), entry.manifest["sha256"].AsString());
    ASSERT_GE(main.size(), kNativeLengthSize);
    EXPECT_EQ(Sha256Hex(ReadText(path)),
              Sha256Hex(std::string_view(main).substr(kNativeLengthSize)));
    ++companions;
  });
  EXPECT_GT(companions, 0);
}

}  // namespace
}  // namespace skavn::testing
