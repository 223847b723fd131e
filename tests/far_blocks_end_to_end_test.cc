#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/far_blocks.h"

// The benchmark's containers whose chains jump far at every step (testing/writer/far_blocks.h),
// at sizes that keep a run short, and their twins in chain order: each extracts whole.
namespace skavn::testing {
namespace {

using Tree = std::map<std::string, std::vector<uint8_t>>;

struct Extraction {
  ProcessResult result;
  Tree tree;
};

Extraction Extract(const CompoundFile& file) {
  std::string dir = MakeScratchDirectory();
  file.WriteTo(dir + "/in.cfb");
  Extraction extraction;
  extraction.result = RunSkavn({"in.cfb", "out"}, dir);
  extraction.tree = ReadTree(dir + "/out");
  return extraction;
}

int32_t RootSize(const CompoundFile& file) {
  const uint8_t* size = file.bytes().data() + file.DirRecordOffset(0) + 0x78;
  return static_cast<int32_t>(size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24);
}

TEST(FarBlocks, SmallBlocksFarApartExtractAsInChainOrder) {
  // 300 streams of 4,000 bytes: a small block stream of 1.2 MB, more than is read whole.
  constexpr int kCount = 300;
  ASSERT_EQ(FarSmallBlockStreamSize(kCount), 4000u);
  for (uint16_t shift : {9, 12, 20}) {
    for (bool chainOrder : {false, true}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + (chainOrder ? ", chain order" : ""));
      CompoundFile file = FarSmallBlocks(kCount, shift, chainOrder);
      Extraction run = Extract(file);
      ASSERT_EQ(run.result.exitStatus, 0) << LastLine(run.result.standardOutput);
      std::vector<std::string> lines = {kExpectedHeader,
                                        ExpectedLine("Root Entry", kRootLabel, RootSize(file))};
      Tree expected;
      for (int i = 0; i < kCount; ++i) {
        std::string name = "Stream " + std::to_string(i);
        lines.push_back(ExpectedFileLine(name, 4000));
        expected[name] = PatternBytes(4000, static_cast<uint32_t>(i) + 1);
      }
      EXPECT_EQ(run.result.standardOutput, Lines(lines));
      EXPECT_TRUE(run.tree == expected);
    }
  }
}

// The twins in chain order are directories like any other; each run makes 9,000 files.
TEST(FarBlocks, DirectoryRecordsFarApartExtractInWalkOrder) {
  // 9,000 records: more than 1 MiB of directory, in two sectors of 1 MiB or 282 of 4 KiB.
  constexpr int kCount = 9000;
  std::vector<std::string> lines = {kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 0)};
  Tree expected;
  for (int k = 0; k < kCount; ++k) {
    std::string digits = std::to_string(k);
    std::string name = "S" + std::string(7 - digits.size(), '0') + digits;
    lines.push_back(ExpectedFileLine(name, 0));
    expected[name] = {};
  }
  for (uint16_t shift : {12, 20}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    Extraction run = Extract(DirectoryAcrossSectors(kCount, shift, false));
    ASSERT_EQ(run.result.exitStatus, 0) << LastLine(run.result.standardOutput);
    EXPECT_EQ(run.result.standardOutput, Lines(lines));
    EXPECT_TRUE(run.tree == expected);
  }
}

}  // namespace
}  // namespace skavn::testing
