/*
 * Sets or damages header fields of containers built in memory and checks how the reader answers. A
 * refused header must end the run with status 99 and one line of output, while an accepted one
 * must give the right block sizes or a run that ends with 0. Block counting is tested apart, by
 * calling ComputeBigBlockCount on plain numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/header.h"
#include "tests/support/loaded_container.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// The result has exactly `size` bytes, as resize cuts a longer file and fills a shorter one with
// zeros. The signature at the start stays intact, so a 511-byte result can fail only for its
// length.
std::vector<uint8_t> SignatureOnly(size_t size) {
  std::vector<uint8_t> bytes = RawCompoundFile().bytes();
  bytes.resize(size);
  return bytes;
}

TEST(Header, ShortFilesAndWrongSignaturesEndTheRunAfterTheTargetIsMade) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  std::vector<Case> cases = {
      {"empty file", {}, "Reading beyound end of file."},
      {"511 bytes", SignatureOnly(511), "Reading beyound end of file."},
      {"512 zero bytes", std::vector<uint8_t>(512), "not ole2 file."},
  };
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> bytes = SignatureOnly(1024);
    // Flipping the lowest bit changes a byte whatever its value. Byte 3 is set to zero instead,
    // which also covers a zero in the middle of the signature.
    bytes[static_cast<size_t>(i)] = i == 3 ? 0x00 : bytes[static_cast<size_t>(i)] ^ 0x01;
    cases.push_back({"one signature byte differs", bytes, "not ole2 file."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InMemoryRun run(c.bytes);
    EXPECT_EQ(run.exitStatus, 99);
    EXPECT_EQ(run.platform.StandardOutput(), std::string(c.line) + "\n");
    // The target directory must exist although the header was refused. The assertion also keeps
    // the next line from dereferencing null.
    ASSERT_NE(run.platform.Find("out"), nullptr);
    EXPECT_TRUE(run.platform.Find("out")->isDirectory);
  }
}

TEST(Header, ShiftsGiveTheirBlockSizesOrAreRefused) {
  // Accepted sizes are 1 << shift, so 9 gives 512 and 6 gives 64. The rows accept 7 and refuse 6
  // for sectors, accept 4 and refuse 3 for mini sectors, and accept 20 but refuse 21 for both.
  static const struct {
    uint16_t sectorShift;
    uint16_t miniSectorShift;
    // The sizes the reader then reads blocks in; 0 where the header is refused.
    int32_t blockSize;
    int32_t smallBlockSize;
  } kCases[] = {
      {9, 6, 512, 64}, {12, 6, 4096, 64}, {7, 4, 128, 16}, {20, 20, 1 << 20, 1 << 20},
      {6, 6, 0, 0},    {21, 6, 0, 0},     {9, 3, 0, 0},    {9, 21, 0, 0},
      {0, 0, 0, 0},    {65535, 6, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.sectorShift) + "/" + std::to_string(c.miniSectorShift));
    CompoundFile file = BuildCompoundFile({RootEntry()});
    file.SetHeader(HeaderU16::kSectorShift, c.sectorShift);
    file.SetHeader(HeaderU16::kMiniSectorShift, c.miniSectorShift);
    if (c.blockSize == 0) {
      InMemoryRun run(file.bytes());
      EXPECT_EQ(run.exitStatus, 99);
      EXPECT_EQ(run.platform.StandardOutput(), "unsupported block size.\n");
      continue;
    }
    // The optional lets the container be constructed inside the lambda, where a fatal message is
    // caught, and still be there for the checks below. An empty message means that loading
    // succeeded.
    std::optional<LoadedContainer> container;
    ASSERT_EQ(FatalMessageOf([&] { container.emplace(file.bytes()); }), "");
    EXPECT_EQ(container->container.Header().BlockSize(), c.blockSize);
    EXPECT_EQ(container->container.Header().SmallBlockSize(), c.smallBlockSize);
  }
}

TEST(Header, OtherFieldsAreNotChecked) {
  CompoundFile file = BuildCompoundFile({RootEntry()});
  file.SetHeader(HeaderU16::kByteOrder, 0x1234);
  file.SetHeader(HeaderU16::kMajorVersion, 7);
  file.SetHeader(HeaderU32::kMiniStreamCutoff, 0);
  file.SetByte(0x08, 0x55);  // class identifier
  InMemoryRun run(file.bytes());
  EXPECT_EQ(run.exitStatus, 0) << run.platform.StandardOutput();
}

TEST(Header, BigBlockCountCountsWholeBlocksBehindTheHeader) {
  // The header takes up one whole block, so the count is fileSize / blockSize - 1, but never below
  // 0: 1535 / 512 is 2, which leaves 1, and 512 bytes in blocks of 4096 give 0. The last row is a
  // 6 GiB file, whose size does not fit in 32 bits.
  static const struct {
    int64_t fileSize;
    int32_t blockSize;
    int64_t count;
  } kCases[] = {
      {512, 512, 0},
      {1000, 512, 0},
      {1023, 512, 0},
      {1024, 512, 1},
      {1535, 512, 1},
      {4096, 4096, 0},
      {int64_t{3} * 4096, 4096, 2},
      {512, 4096, 0},
      {128, 128, 0},
      {1024, 128, 7},
      {int64_t{3} << 31, 512, (int64_t{3} << 22) - 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fileSize);
    EXPECT_EQ(ComputeBigBlockCount(c.fileSize, c.blockSize), c.count);
  }
}

}  // namespace
}  // namespace skavn::testing
