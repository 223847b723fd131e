#include "guarantees/guarantees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "guarantees/listing_check.h"
#include "guarantees/output_check.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/entry_tree.h"
#include "tests/support/expected_listing.h"
#include "tests/support/output_tree.h"
#include "writer/compound_file_writer.h"
#include "writer/fuzz_seeds.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& directory, const std::string& suffix = "") {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "README.md" && !name.ends_with(".json") &&
        name.ends_with(suffix)) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Check(const std::vector<uint8_t>& bytes) {
  return fuzz::CheckGuarantees(bytes.data(), bytes.size());
}

// Every input that ever broke a promise, kept small, is replayed on every build, each within
// a time limit: some of them once made the run go round for ever, and a check still going
// after the limit cannot be stopped, so the test program ends there. The limit is far above
// what any of them takes under the sanitizers; it catches hangs, it measures nothing.
TEST(Guarantees, FormerFailuresStayFixed) {
  constexpr auto kLimit = std::chrono::seconds(60);
  for (const fs::path& file : FilesIn(fs::path(SKAVN_TEST_DATA) / "fuzz_regressions")) {
    SCOPED_TRACE(file.filename().string());
    std::vector<uint8_t> bytes = ReadFileBytes(file.string());
    std::packaged_task<std::string()> task([&bytes] { return Check(bytes); });
    std::future<std::string> result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(kLimit) == std::future_status::timeout) {
      std::fprintf(stderr, "%s: still running after %lld s\n", file.string().c_str(),
                   static_cast<long long>(kLimit.count()));
      std::_Exit(1);
    }
    EXPECT_EQ(result.get(), "");
  }
}

// The inputs the fuzzer starts from, the writer's seeds and the real files, keep the promises
// too, so that the replay checks something before the fuzzer has ever found a failure.
TEST(Guarantees, TheFuzzSeedsKeepThePromises) {
  std::vector<FuzzSeed> seeds = FuzzSeeds();
  ASSERT_FALSE(seeds.empty());
  for (const FuzzSeed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    EXPECT_EQ(Check(seed.file.bytes()), "");
  }
  std::vector<fs::path> realFiles = FilesIn(fs::path(SKAVN_TEST_DATA) / "corpus");
  ASSERT_FALSE(realFiles.empty());
  for (const fs::path& file : realFiles) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(Check(ReadFileBytes(file.string())), "");
  }
}

int32_t Read32(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return -1;
  return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Places worth damaging: the header's fields and slots, the first BAT block, the first
// directory block's records.
std::vector<size_t> DamagePoints(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> points;
  for (size_t offset = 0x1E; offset < 0x60; offset += 2) points.push_back(offset);
  size_t sector = size_t{1} << std::min(bytes[0x1E], uint8_t{12});
  auto sectorOffset = [&](int32_t n) { return n < 0 ? bytes.size() : (n + 1) * sector; };
  size_t bat = sectorOffset(Read32(bytes, 0x4C));
  for (size_t i = 0; i < 64; ++i) points.push_back(bat + 4 * i + (i % 4));
  size_t directory = sectorOffset(Read32(bytes, 0x30));
  for (size_t record = 0; record < 4; ++record) {
    for (size_t field : {0x00, 0x40, 0x42, 0x44, 0x48, 0x4C, 0x70, 0x74, 0x78, 0x7B}) {
      points.push_back(directory + 128 * record + field);
    }
  }
  points.erase(
      std::remove_if(points.begin(), points.end(), [&](size_t p) { return p >= bytes.size(); }),
      points.end());
  return points;
}

// Real files cut short or damaged on disk end in order: 0 or 99 with one message line, every
// file listed before the message complete, nothing outside the target, within the bounds.
TEST(Guarantees, DamagedRealFilesEndInOrder) {
  for (const fs::path& file : FilesIn(fs::path(SKAVN_TEST_DATA) / "corpus")) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<uint8_t> sound = ReadFileBytes(file.string());
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut <= std::min<size_t>(sound.size(), size_t{64} * 1024); cut += 512) {
      cuts.push_back(cut);
    }
    for (size_t step = 1; step <= 32; ++step) cuts.push_back(sound.size() * step / 33 + 7);
    for (size_t cut : cuts) {
      if (cut > sound.size()) continue;
      std::vector<uint8_t> bytes(sound.begin(), sound.begin() + static_cast<long>(cut));
      ASSERT_EQ(Check(bytes), "") << "cut at " << cut;
    }
    for (size_t point : DamagePoints(sound)) {
      for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> bytes = sound;
        bytes[point] ^= flip;
        ASSERT_EQ(Check(bytes), "") << "byte " << point << " ^ " << int{flip};
      }
    }
  }
}

const fuzz::RunMode kModes[] = {
    {false, false},
    {true, false},
    {false, true},
    {true, true},
};

// Streams and storages whose output names meet: identical, in another letter case, the
// source's name, an embedded object after a stream of its companion's name.
std::vector<uint8_t> NamesThatMeet() {
  std::vector<EntryDesc> entries{
      RootEntry(),
      StreamEntry(u"A", PatternBytes(10, 1)),
      StreamEntry(u"A", PatternBytes(20, 2)),
      StreamEntry(u"a", PatternBytes(30, 3)),
      StreamEntry(u"in.cfb", PatternBytes(40, 4)),
      StorageEntry(u"IN.CFB"),
      StreamEntry(u"In.cfb", PatternBytes(50, 5)),
      StreamEntry(u"_1_Ole10Native.004", PatternBytes(60, 6)),
      StreamEntry(u"\u0001Ole10Native", Native(PatternBytes(70, 5))),
  };
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8});
  LinkAsRightChain(entries, 5, std::vector<int32_t>{6});
  return BuildCompoundFile(entries).bytes();
}

// Embedded objects of 64 KiB on one chain, each written as file and companion, until the
// run's output passes twice the input plus 16 MiB.
std::vector<uint8_t> ObjectsOnOneChain() {
  constexpr int kCopies = 200;
  std::vector<EntryDesc> entries{RootEntry(),
                                 StreamEntry(u"\u0001Ole10Native", Native(PatternBytes(65532, 5)))};
  std::vector<int32_t> links{1};
  for (int i = 0; i < kCopies; ++i) {
    links.push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StreamEntry(u"\u0001Ole10Native", {}));
  }
  LinkAsRightChain(entries, 0, links);
  CompoundFile file = BuildCompoundFile(entries);
  for (int i = 0; i < kCopies; ++i) {
    file.SetEntryStart(2 + i, file.layout().entries[1].chain[0]);
    file.SetEntrySize(2 + i, 65536);
  }
  return file.bytes();
}

// The real files, and files built to make names meet and blocks repeat, keep every promise
// whether letter case counts or not and wherever the source lies.
TEST(Guarantees, RealAndCollidingFilesKeepThePromisesInEveryMode) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
  for (const fs::path& file : FilesIn(fs::path(SKAVN_TEST_DATA) / "corpus")) {
    inputs.emplace_back(file.filename().string(), ReadFileBytes(file.string()));
  }
  inputs.emplace_back("names that meet", NamesThatMeet());
  inputs.emplace_back("embedded objects on one chain", ObjectsOnOneChain());
  for (const auto& [label, bytes] : inputs) {
    for (const fuzz::RunMode& mode : kModes) {
      SCOPED_TRACE(label + (mode.ignoreLetterCase ? ", letter case ignored" : "") +
                   (mode.sourceInTarget ? ", the source in the target" : ""));
      EXPECT_EQ(fuzz::CheckGuaranteesIn(bytes.data(), bytes.size(), mode), "");
    }
  }
}

// The output check, fed what a faulty run could have left: each broken promise is reported.
// The input is large enough that files within twice its size can pass the run's bound.
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kInputSize = 8 * kMiB;

// A path and a size in bytes.
using Sized = std::pair<std::string, int64_t>;

void WriteFile(MemoryPlatform& platform, const Sized& file) {
  std::unique_ptr<WritableFile> output = platform.CreateOutput(file.first);
  ASSERT_NE(output, nullptr) << file.first;
  std::vector<uint8_t> bytes(static_cast<size_t>(file.second));
  output->Write(bytes.data(), bytes.size());
  output->Close();
}

std::string StreamLine(const Sized& stream) {
  return ExpectedFileLine(stream.first, stream.second) + "\n";
}

struct TreeCase {
  const char* label;
  // The files that the run created, in order, after making the target directory "out".
  std::vector<Sized> written;
  // The stream lines of its listing.
  std::vector<Sized> listed;
  // The message that ended a failed run; "" for a complete one.
  std::string message;
  // What the check reports; "" when every promise holds.
  std::string broken;
  bool ignoreLetterCase = false;
  // A file in the target directory from before the run.
  std::string existing{};
};

const TreeCase kTreeCases[] = {
    {"a sound run", {{"out/A", 10}}, {{"A", 10}}, "", ""},
    {"a file created twice",
     {{"out/A", 10}, {"out/A", 10}},
     {{"A", 10}, {"A", 10}},
     "",
     "a file created 2 times: out/A"},
    {"the source opened for writing", {{"in.cfb", 0}}, {}, "", "the source was opened for writing"},
    {"the source opened for writing in another letter case",
     {{"IN.CFB", 0}},
     {},
     "",
     "the source was opened for writing",
     true},
    {"output files that hold twice the input plus 16 MiB",
     {{"out/A", 16 * kMiB}, {"out/B", 16 * kMiB}},
     {{"A", 16 * kMiB}, {"B", 16 * kMiB}},
     "",
     ""},
    {"output files that hold more",
     {{"out/A", 16 * kMiB}, {"out/B", 16 * kMiB}, {"out/C", 1}},
     {{"A", 16 * kMiB}, {"B", 16 * kMiB}, {"C", 1}},
     "",
     "the output files hold 33554433 bytes together, more than twice the input plus 16 MiB"},
    {"a file larger than twice the input",
     {{"out/A", 16 * kMiB + 1}},
     {{"A", 16 * kMiB + 1}},
     "",
     "a file larger than twice the input: out/A"},
    {"a listed stream without a file",
     {{"out/A", 10}},
     {{"A", 10}, {"B", 5}},
     "",
     "a listed stream has no file of this run: B"},
    {"a listed stream whose file was there before the run",
     {},
     {{"old", 0}},
     "",
     "a listed stream has no file of this run: old",
     false,
     "out/old"},
    {"a listed stream spelt otherwise than its file was created",
     {{"out/A", 10}},
     {{"a", 10}},
     "",
     "a listed stream has no file of this run: a",
     true},
    {"a listed stream of another size",
     {{"out/A", 10}},
     {{"A", 11}},
     "",
     "a listed stream's file holds 10 bytes, not 11: A"},
    {"a negative listed size and an empty file", {{"out/A", 0}}, {{"A", -1}}, "", ""},
    {"a name padded as another one that ends in a blank",
     {{"out/a", 1}, {"out/a ", 2}},
     {{"a", 1}, {"a ", 2}},
     "",
     ""},
    {"a failed run, its last stream cut short",
     {{"out/A", 10}, {"out/B", 3}},
     {{"A", 10}, {"B", 5}},
     "Error writing to stream.",
     ""},
    {"a failed run, its last stream not created",
     {{"out/A", 10}},
     {{"A", 10}, {"B", 5}},
     "out/B: Error opening stream.",
     ""},
    {"a failed run, its last stream missing for another reason",
     {{"out/A", 10}},
     {{"A", 10}, {"B", 5}},
     "Blocks are used more than once.",
     "a listed stream has no file of this run: B"},
    {"a failed run, a stream before its last cut short",
     {{"out/A", 3}, {"out/B", 5}},
     {{"A", 10}, {"B", 5}},
     "Blocks are used more than once.",
     "a listed stream's file holds 3 bytes, not 10: A"},
};

TEST(Guarantees, TheOutputCheckReportsEachBrokenPromise) {
  const std::vector<uint8_t> source(static_cast<size_t>(kInputSize), 0xAB);
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.label);
    MemoryPlatform platform;
    if (c.ignoreLetterCase) platform.IgnoreLetterCase();
    platform.DiscardContents();
    platform.AddFile("in.cfb", source);
    ASSERT_EQ(platform.MakeDirectory("out"), MakeDirResult::kMade);
    if (!c.existing.empty()) platform.AddFile(c.existing, {});
    for (const Sized& file : c.written) WriteFile(platform, file);
    std::string output = kExpectedHeader + "\n";
    for (const Sized& stream : c.listed) output += StreamLine(stream);
    if (!c.message.empty()) output += c.message + "\n";
    const int status = c.message.empty() ? 0 : 99;
    fuzz::ListingCheck listing;
    listing.Consume(output);
    ASSERT_EQ(listing.Finish(status), "");
    EXPECT_EQ(fuzz::CheckOutputs(platform, {"in.cfb", "out"}, source, listing, status), c.broken);
  }
}

}  // namespace
}  // namespace skavn::testing
