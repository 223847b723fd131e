// The copy of big streams a buffer's room at a time, read by contiguous extents: whatever the
// layout, the files get the stream's bytes; whatever breaks, the run ends at the same block
// with the same message, and the file keeps exactly the bytes that had reached it through the
// 1 MiB output buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/fixture_kit.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

constexpr int64_t kOutputBuffer = 1 << 20;
constexpr int kPiece = 512;
constexpr int kStream = 1;

struct Outcome {
  int exitStatus;
  std::string lastLine;
  const MemoryPlatform::Node* file;
};

struct Runner {
  Outcome Run(const CompoundFile& file, int64_t writeLimit = -1) {
    platform.AddFile("in.cfb", file.bytes());
    if (writeLimit >= 0) platform.FailWritesAfter(writeLimit);
    int status = skavn::Run({"in.cfb", "out"}, platform);
    return {status, LastLine(platform.StandardOutput()), platform.Find("out/Big")};
  }
  MemoryPlatform platform;
};

std::vector<EntryDesc> OneStream(std::vector<uint8_t> content) {
  return RootAndChildrenEntries({StreamEntry(u"Big", std::move(content))});
}

// The bytes that had reached the file when the copy ended before piece `piecesWritten`
// (counted from 0): the buffer is written out when a piece finds it full.
std::vector<uint8_t> Flushed(const std::vector<uint8_t>& pieces, int64_t piecesWritten) {
  int64_t flushes = piecesWritten == 0 ? 0 : (piecesWritten - 1) * kPiece / kOutputBuffer;
  return {pieces.begin(), pieces.begin() + flushes * kOutputBuffer};
}

TEST(ExportStream, EveryLayoutGivesTheStreamsBytes) {
  const struct {
    const char* name;
    uint16_t shift;
    Placement placement;
    size_t size;
  } cases[] = {
      {"one block run", 9, Placement::kSequential, 4096},
      {"runs across buffer fills", 9, Placement::kSequential, 3 * kOutputBuffer + 100},
      {"a buffer and one piece", 9, Placement::kSequential, kOutputBuffer + kPiece},
      {"chain runs backwards", 9, Placement::kReversed, kOutputBuffer + 3000},
      {"chain jumps every block", 9, Placement::kInterleaved, 2 * kOutputBuffer + 7},
      {"4096-byte blocks", 12, Placement::kSequential, 2 * kOutputBuffer + 4095},
      {"4096-byte blocks, interleaved", 12, Placement::kInterleaved, kOutputBuffer + 1},
      {"128-byte blocks", 7, Placement::kSequential, kOutputBuffer + 129},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuildOptions options;
    options.sectorShift = c.shift;
    options.placement = c.placement;
    std::vector<uint8_t> content = PatternBytes(c.size, 3);
    Runner runner;
    Outcome outcome = runner.Run(BuildCompoundFile(OneStream(content), options));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.lastLine;
    ASSERT_NE(outcome.file, nullptr);
    EXPECT_TRUE(outcome.file->contents == content);
  }
}

// A stream of three buffers and a bit, its chain broken after `goodPieces` pieces.
struct Break {
  const char* name;
  int64_t goodPieces;
  // Damages the file; returns the message the run ends with.
  std::function<std::string(CompoundFile&, const std::vector<int32_t>& chain)> damage;
};

std::string EndChain(CompoundFile& file, const std::vector<int32_t>& chain, int64_t at) {
  file.SetFatEntry(chain[static_cast<size_t>(at - 1)], kEndOfChain);
  return "Invalid big block number:FFFFFFFE";
}

std::string JumpPastEnd(CompoundFile& file, const std::vector<int32_t>& chain, int64_t at) {
  file.SetFatEntry(chain[static_cast<size_t>(at - 1)], 0x00FFFFFF);
  return "Reading beyound end of file.";
}

TEST(ExportStream, ABrokenChainEndsAtItsBlockWithWhatHadReachedTheFile) {
  const int64_t size = 3 * kOutputBuffer + 100;
  const int64_t last = size / kPiece;  // the short last piece
  const Break cases[] = {
      {"chain ends inside a run", 3000,
       [](CompoundFile& f, const std::vector<int32_t>& c) { return EndChain(f, c, 3000); }},
      {"chain ends as the buffer is full", 2048,
       [](CompoundFile& f, const std::vector<int32_t>& c) { return EndChain(f, c, 2048); }},
      {"chain ends one piece later", 2049,
       [](CompoundFile& f, const std::vector<int32_t>& c) { return EndChain(f, c, 2049); }},
      {"chain leaves the file", 5000,
       [](CompoundFile& f, const std::vector<int32_t>& c) { return JumpPastEnd(f, c, 5000); }},
      {"first block beyond the file", 0,
       [](CompoundFile& f, const std::vector<int32_t>&) {
         f.SetEntryStart(kStream, 0x00FFFFFF);
         return std::string("Reading beyound end of file.");
       }},
      {"last block cut short", last,
       [](CompoundFile& f, const std::vector<int32_t>& c) {
         f.Truncate(f.SectorOffset(c.back()) + 50);
         return std::string("Reading beyound end of file.");
       }},
  };
  std::vector<uint8_t> content = PatternBytes(static_cast<size_t>(size), 5);
  for (const Break& c : cases) {
    SCOPED_TRACE(c.name);
    CompoundFile file = BuildCompoundFile(OneStream(content));
    const std::vector<int32_t>& chain = file.layout().entries[kStream].chain;
    ASSERT_EQ(chain.back(), file.SectorCount() - 1) << "the stream must end the file";
    std::string message = c.damage(file, chain);
    Runner runner;
    Outcome outcome = runner.Run(file);
    EXPECT_EQ(outcome.exitStatus, 99);
    EXPECT_EQ(outcome.lastLine, message);
    ASSERT_NE(outcome.file, nullptr);
    EXPECT_TRUE(outcome.file->contents == Flushed(content, c.goodPieces))
        << outcome.file->contents.size() << " bytes kept";
  }
}

TEST(ExportStream, AChainThatJumpsBackIsALoopAfterAsManyPiecesAsTheFileHolds) {
  const int64_t jumpAt = 2100;
  std::vector<uint8_t> content = PatternBytes(3 * kOutputBuffer, 9);
  std::vector<EntryDesc> entries = OneStream(content);
  // Longer than the file, so that the chain is followed until the guard stops it.
  entries[kStream].sizeOverride = 8 * kOutputBuffer;
  CompoundFile file = BuildCompoundFile(entries);
  const std::vector<int32_t>& chain = file.layout().entries[kStream].chain;
  file.SetFatEntry(chain[jumpAt - 1], chain[0]);
  // The pieces as the chain yields them: the first jumpAt blocks, over and over.
  const int64_t held = static_cast<int64_t>(file.bytes().size()) / kPiece;
  std::vector<uint8_t> pieces;
  for (int64_t i = 0; i < held; ++i) {
    auto from = content.begin() + (i % jumpAt) * kPiece;
    pieces.insert(pieces.end(), from, from + kPiece);
  }
  Runner runner;
  Outcome outcome = runner.Run(file);
  EXPECT_EQ(outcome.lastLine, "Loop in block chain.");
  ASSERT_NE(outcome.file, nullptr);
  EXPECT_TRUE(outcome.file->contents == Flushed(pieces, held)) << outcome.file->contents.size();
}

// A chain stored backwards, or interleaved with another half of the file, is read by the
// extents that its blocks make in the file, not block by block: 4,097 blocks here, copied in
// three buffer fills after one read of the stream's head, which the entry's name needs.
TEST(ExportStream, AScatteredChainIsReadByItsExtentsInTheFile) {
  std::vector<uint8_t> content = PatternBytes(2 * kOutputBuffer + 7, 6);
  // The reads of the copy: those of a run over the same file without it.
  auto copyReads = [&content](Placement placement) {
    BuildOptions options;
    options.placement = placement;
    std::vector<EntryDesc> entries = OneStream(content);
    Runner runner;
    Outcome outcome = runner.Run(BuildCompoundFile(entries, options));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.lastLine;
    EXPECT_TRUE(outcome.file != nullptr && outcome.file->contents == content);
    entries[kStream].sizeOverride = 0;
    Runner without;
    without.Run(BuildCompoundFile(entries, options));
    return runner.platform.SourceReads() - without.platform.SourceReads();
  };
  EXPECT_EQ(copyReads(Placement::kSequential), 1 + 3);
  EXPECT_EQ(copyReads(Placement::kReversed), 1 + 3);
  // Each full buffer takes its blocks from both halves of the file.
  EXPECT_EQ(copyReads(Placement::kInterleaved), 1 + 2 + 2 + 1);
}

// When the read of a gathered extent fails, the blocks are read again one by one: a fault
// that passes leaves the copy whole, one that stays ends the run at its block.
TEST(ExportStream, AFailedReadOfAScatteredChainIsPlacedAtItsBlock) {
  std::vector<uint8_t> content = PatternBytes(kOutputBuffer + 3000, 8);
  for (bool repeats : {false, true}) {
    SCOPED_TRACE(repeats ? "the fault stays" : "the fault passes");
    BuildOptions options;
    options.placement = Placement::kReversed;
    CompoundFile file = BuildCompoundFile(OneStream(content), options);
    const int64_t at = file.SectorOffset(file.layout().entries[kStream].chain[5]);
    Runner runner;
    runner.platform.Inject({MemoryPlatform::FileCall::kRead, "in.cfb", 1,
                            MemoryPlatform::FaultEffect::kFail, at, repeats});
    Outcome outcome = runner.Run(file);
    ASSERT_NE(outcome.file, nullptr);
    if (repeats) {
      char position[16];
      std::snprintf(position, sizeof position, "%08X", static_cast<unsigned>(at));
      EXPECT_EQ(outcome.lastLine, "Block read error:" + std::string(position) + ",l=512");
      EXPECT_EQ(outcome.exitStatus, 99);
      EXPECT_TRUE(outcome.file->contents.empty());
    } else {
      EXPECT_EQ(outcome.exitStatus, 0) << outcome.lastLine;
      EXPECT_TRUE(outcome.file->contents == content);
    }
  }
}

TEST(ExportStream, AFullDiskShowsAtTheFlushBeforeALaterBrokenBlock) {
  std::vector<uint8_t> content = PatternBytes(3 * kOutputBuffer, 4);
  const struct {
    const char* name;
    int64_t writeLimit;
    int64_t breakAt;
    std::string message;
    int64_t kept;
  } cases[] = {
      {"disk full at the second flush", kOutputBuffer + 10, 0, "Error writing to stream.",
       kOutputBuffer},
      {"disk full before the break", kOutputBuffer + 10, 4500, "Error writing to stream.",
       kOutputBuffer},
      {"break before the full disk", 2 * kOutputBuffer + 10, 4000,
       "Invalid big block number:FFFFFFFE", kOutputBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompoundFile file = BuildCompoundFile(OneStream(content));
    if (c.breakAt > 0) EndChain(file, file.layout().entries[kStream].chain, c.breakAt);
    Runner runner;
    Outcome outcome = runner.Run(file, c.writeLimit);
    EXPECT_EQ(outcome.lastLine, c.message);
    ASSERT_NE(outcome.file, nullptr);
    EXPECT_EQ(outcome.file->contents.size(), static_cast<size_t>(c.kept));
  }
}

}  // namespace
}  // namespace skavn::testing
