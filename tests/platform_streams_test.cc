/*
 * Exercises the buffered source and output streams, the directory maker and the console against an
 * in-memory platform, so that faults such as a full disk or a failed close can be placed at an
 * exact call. Each test sets up a platform with files, directories or faults, drives one component
 * through it, then compares the component's status and the nodes or counters left in the platform.
 * Output streams borrow an OutputBuffer that the test owns, which must therefore outlive them.
 * Bytes may stay in that buffer until Close, so file contents are compared only after the stream
 * is closed or gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "base/stream_status.h"
#include "platform/console.h"
#include "platform/make_dir_tree.h"
#include "platform/memory/memory_platform.h"
#include "platform/output_stream.h"
#include "platform/source_stream.h"

namespace skavn::testing {
namespace {

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on, with index 37 wrapping from 260 to 4. As 7
// is odd, the pattern repeats only after 256 bytes, so data shifted by any distance that is not a
// multiple of 256 fails a comparison.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

using Fault = MemoryPlatform::Fault;
using Call = MemoryPlatform::FileCall;
using Effect = MemoryPlatform::FaultEffect;

// As the copy writes a stream: in pieces of 512 bytes and a last short one.
void WriteInPieces(OutputStream& stream, const std::vector<uint8_t>& data) {
  // 700 bytes go out as 512 and then 188; empty data makes no call at all.
  for (size_t done = 0; done < data.size(); done += 512) {
    stream.Write(data.data() + done, std::min<size_t>(512, data.size() - done));
  }
}

TEST(SourceStream, AMissingFileOrADirectoryCannotBeOpened) {
  MemoryPlatform platform;
  platform.AddDirectory("dir");
  EXPECT_EQ(SourceStream(platform, "missing").Status(), kStreamOpenError);
  EXPECT_EQ(SourceStream(platform, "dir").Status(), kStreamOpenError);
}

TEST(SourceStream, ReadsAnywhereAndPlacesNegativePositionsAtTheStart) {
  MemoryPlatform platform;
  std::vector<uint8_t> bytes = Counting(10000);
  platform.AddFile("f", bytes);
  SourceStream source(platform, "f");
  EXPECT_EQ(source.Size(), 10000);

  uint8_t buffer[6000];
  source.Seek(5000);
  // This read ends exactly at byte 10000. Reaching the end is not yet an error; only asking for
  // more is, which the status check at the end of the test relies on.
  source.Read(buffer, 5000);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5000),
            std::vector<uint8_t>(bytes.begin() + 5000, bytes.end()));
  source.Seek(-512);
  EXPECT_EQ(source.Position(), 0);
  source.Read(buffer, 3);
  // Index 2 held byte 5002 of the file, 199, from the first read; the expected value is 15, so a
  // stale buffer cannot pass.
  EXPECT_EQ(buffer[2], bytes[2]);
  EXPECT_EQ(source.Status(), kStreamOk);
}

TEST(SourceStream, ConsecutiveBlocksComeFromOneBufferFill) {
  MemoryPlatform platform;
  platform.AddFile("f", Counting(8192));
  SourceStream source(platform, "f");
  uint8_t block[512];
  // Eight blocks of 512 are 4096 bytes, so a single platform read has to bring in at least that
  // much.
  for (int i = 0; i < 8; ++i) source.Read(block, 512);
  EXPECT_EQ(platform.SourceReads(), 1);
}

TEST(SourceStream, TheEndOfTheFileSetsAStatusThatStays) {
  MemoryPlatform platform;
  platform.AddFile("f", Counting(100));
  SourceStream source(platform, "f");
  uint8_t buffer[200];
  source.Seek(90);
  // Only 10 of the 20 bytes exist past position 90; the rest of the request must be zeroed, not
  // left as it was.
  source.Read(buffer, 20);
  EXPECT_EQ(source.Status(), kStreamEndOfFile);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(buffer[i], 0) << i;

  // A failed stream does nothing: reads give zeros, queries give -1.
  source.Seek(0);
  // The nonzero fill makes sure that a zero found afterwards was put there by the failed read.
  std::fill(std::begin(buffer), std::end(buffer), uint8_t{0xAA});
  source.Read(buffer, 10);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(source.Position(), -1);
  EXPECT_EQ(source.Size(), -1);
  EXPECT_EQ(source.Status(), kStreamEndOfFile);
}

TEST(OutputStream, WritesThroughItsBufferAndReplacesAnExistingFile) {
  MemoryPlatform platform;
  platform.AddFile("out", Counting(50));
  OutputBuffer buffer;
  std::vector<uint8_t> data = Counting(3 << 20);
  {
    OutputStream stream(platform, "out", buffer);
    ASSERT_EQ(stream.Status(), kStreamOk);
    WriteInPieces(stream, data);
    stream.Close();
    EXPECT_EQ(stream.Status(), kStreamOk);
  }
  EXPECT_EQ(platform.Find("out")->contents, data);
}

// One buffer serves stream after stream, each sized to what it expects. A file that gets no
// more than it expected, up to the full buffer, reaches the system in one write at its close
// (a fault injected into a second write never comes); one that gets more still gets every
// byte, in order, whatever the buffer held before.
TEST(OutputStream, EachFileGetsItsBytesWhateverItExpected) {
  constexpr int64_t kBuffer = OutputStream::kBufferSize;
  const struct {
    const char* name;
    int64_t expected;
    size_t size;
    // True where size is at most both expected and kBuffer. Where it is false, no fault is
    // injected and the number of writes is left unchecked.
    bool oneWrite;
  } cases[] = {
      {"small", 100, 100, true},
      {"more than expected", 100, 10000, false},
      {"nothing expected", 0, 1, false},
      {"a full buffer", kBuffer, kBuffer, true},
      {"half a buffer after a full one", kBuffer / 2, kBuffer / 2, true},
      {"beyond the buffer", 2 * kBuffer, 3 * kBuffer + 7, false},
      {"a claim beyond reason", INT64_MAX, 5000, true},
      {"a negative claim", -1, 700, false},
  };
  MemoryPlatform platform;
  // Declared outside the loop so that each case meets the bytes the previous one left. The order
  // of the cases matters: the half buffer has to follow the full one.
  OutputBuffer buffer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.oneWrite) platform.Inject(Fault{Call::kWrite, c.name, 2, Effect::kFail});
    std::vector<uint8_t> data = Counting(c.size);
    OutputStream stream(platform.CreateOutput(c.name), buffer, c.expected);
    WriteInPieces(stream, data);
    stream.Close();
    EXPECT_EQ(stream.Status(), kStreamOk);
    EXPECT_TRUE(platform.Find(c.name)->contents == data);
  }
}

TEST(OutputStream, AnAbandonedStreamKeepsOnlyWhatReachedTheFile) {
  MemoryPlatform platform;
  OutputBuffer buffer;
  std::vector<uint8_t> data = Counting(100);
  {
    OutputStream stream(platform, "out", buffer);
    stream.Write(data.data(), data.size());
  }
  // The stream went out of scope without Close, so its 100 buffered bytes were dropped; the file
  // exists because opening the stream had already created it.
  EXPECT_TRUE(platform.Find("out")->contents.empty());
}

TEST(OutputStream, AFullDiskGivesItsCodeAndLaterWritesDoNothing) {
  MemoryPlatform platform;
  platform.FailWritesAfter(1000);
  OutputBuffer buffer;
  std::vector<uint8_t> data = Counting(2 * OutputStream::kBufferSize);
  OutputStream stream(platform, "out", buffer);
  // 600 bytes stay below the limit of 1000, so the error can only come from the next write.
  stream.Write(data.data(), 600);
  stream.Write(data.data() + 600, data.size() - 600);  // too large for the buffer
  EXPECT_EQ(stream.Status(), kStreamWriteShort);
  // Neither a further byte nor Close may replace the first error code.
  stream.Write(data.data(), 1);
  stream.Close();
  EXPECT_EQ(stream.Status(), kStreamWriteShort);
}

// Close writes out what the buffer holds, then closes the file; either can fail, and so can
// a write of a full buffer before it. The file keeps the buffers that were written out.
TEST(OutputStream, AFailedWriteOrCloseIsReported) {
  constexpr size_t kBuffer = OutputStream::kBufferSize;
  const struct {
    const char* what;
    Fault fault;
    int32_t status;
    // The data takes three writes: kBuffer, kBuffer and 100 bytes. A full disk on the third still
    // stores 50 of its 100; a fault in the close comes after all three, so everything is kept.
    size_t kept;
  } cases[] = {
      {"the first buffer's write fails",
       {Call::kWrite, "out", 1, Effect::kFail},
       kStreamAccessError,
       0},
      {"the second buffer's write fails",
       {Call::kWrite, "out", 2, Effect::kFail},
       kStreamAccessError,
       kBuffer},
      {"the last write finds the disk full",
       {Call::kWrite, "out", 3, Effect::kDiskFull},
       kStreamWriteShort,
       2 * kBuffer + 50},
      {"the last write fails",
       {Call::kWrite, "out", 3, Effect::kFail},
       kStreamAccessError,
       2 * kBuffer},
      {"the close fails",
       {Call::kClose, "out", 1, Effect::kFail},
       kStreamAccessError,
       2 * kBuffer + 100},
      {"the close finds the disk full",
       {Call::kClose, "out", 1, Effect::kDiskFull},
       kStreamWriteShort,
       2 * kBuffer + 100},
  };
  // Two full buffers and 100 bytes, written in pieces of 512 bytes and a last short one.
  const std::vector<uint8_t> data = Counting(2 * kBuffer + 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform for each case starts the count of calls on "out" afresh, which the fault's
    // call number depends on.
    MemoryPlatform platform;
    platform.Inject(c.fault);
    OutputBuffer buffer;
    OutputStream stream(platform, "out", buffer);
    WriteInPieces(stream, data);
    stream.Close();
    EXPECT_EQ(stream.Status(), c.status);
    const std::vector<uint8_t>& kept = platform.Find("out")->contents;
    EXPECT_TRUE(kept == std::vector<uint8_t>(data.begin(), data.begin() + c.kept))
        << kept.size() << " bytes kept";
  }
}

TEST(OutputStream, AFileThatCannotBeCreatedGivesTheOpenError) {
  MemoryPlatform platform;
  platform.AddDirectory("dir");
  OutputBuffer buffer;
  EXPECT_EQ(OutputStream(platform, "dir", buffer).Status(), kStreamOpenError);
  // The stream does not create missing parent directories; they have to exist before it is opened.
  EXPECT_EQ(OutputStream(platform, "missing/out", buffer).Status(), kStreamOpenError);
}

TEST(MakeDirTree, CreatesMissingParentsFromTheLeft) {
  static const struct {
    const char* path;
    std::vector<std::string> made;
  } kCases[] = {
      {"out/a/b/", {"out", "out/a", "out/a/b"}},
      {"out", {"out"}},
      {"/abs/x/", {"/abs", "/abs/x"}},
      {"./", {}},
      {"a\\b/", {"a\\b"}},  // "\" is an ordinary character here
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    MemoryPlatform platform;
    MakeDirTree(platform, c.path);
    std::vector<std::string> made;
    // Directories are collected in the order of Nodes(), so the expected lists must follow that
    // order.
    for (const auto& [path, node] : platform.Nodes()) {
      if (node.isDirectory) made.push_back(path);
    }
    EXPECT_EQ(made, c.made);
  }
}

TEST(MakeDirTree, APathThroughAFileCreatesNothing) {
  MemoryPlatform platform;
  platform.AddFile("file", {});
  MakeDirTree(platform, "file/sub/");
  // The one node is the file itself, still in place with nothing made beneath it.
  EXPECT_EQ(platform.Nodes().size(), 1u);
}

TEST(Console, AFailedWriteEndsTheRunWithARuntimeError) {
  MemoryPlatform platform;
  platform.FailStandardOutput();
  Console console(platform);
  // Stays outside the try block: the line is only buffered here, and the failure has to surface in
  // Flush.
  console.WriteLine("line");
  try {
    console.Flush();
    FAIL() << "no runtime error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, kRuntimeErrorWriteFailed);
  }
}

}  // namespace
}  // namespace skavn::testing
