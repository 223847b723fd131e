#include "fuzz/guarantees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/output_tree.h"

namespace skavn {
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

// Every input that ever broke a promise, kept small, is replayed on every build.
TEST(Guarantees, FormerFailuresStayFixed) {
  for (const fs::path& file : FilesIn(fs::path(SKAVN_TEST_DATA) / "fuzz_regressions")) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(Check(testing::ReadFileBytes(file.string())), "");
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
    const std::vector<uint8_t> sound = testing::ReadFileBytes(file.string());
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut <= std::min<size_t>(sound.size(), 64 * 1024); cut += 512) {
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

}  // namespace
}  // namespace skavn
