// How the Linux variant takes what write(2) and close(2) say, through its seam: a stand-in
// for write plays short, interrupted and failed writes, which a real file system gives only
// at moments a test cannot choose. tests/linux_disk_full_test.cc runs the program on a real
// full file system.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/posix_writes.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

// One answer of the stand-in: bytes taken (at most what was asked) or, when negative, the
// error it fails with.
using Answer = int;

std::vector<Answer> script;
size_t nextAnswer = 0;
std::vector<uint8_t> received;

ssize_t ScriptedWrite(int /*fd*/, const void* data, size_t length) {
  Answer answer = nextAnswer < script.size() ? script[nextAnswer++] : static_cast<int>(length);
  if (answer < 0) {
    errno = -answer;
    return -1;
  }
  size_t taken = std::min(static_cast<size_t>(answer), length);
  const auto* bytes = static_cast<const uint8_t*>(data);
  received.insert(received.end(), bytes, bytes + taken);
  return static_cast<ssize_t>(taken);
}

TEST(PosixWrites, WriteAllGoesOnAfterShortAndInterruptedWritesAndNamesAFullDisk) {
  const struct {
    const char* what;
    std::vector<Answer> answers;
    IoResult result;
    size_t received;  // the first bytes of the data that reached the file
  } cases[] = {
      {"one write takes all", {}, IoResult::kOk, 100},
      {"short writes go on from where they stopped", {3, 1, 40}, IoResult::kOk, 100},
      {"an interrupted write is tried again", {-EINTR, 10, -EINTR}, IoResult::kOk, 100},
      {"no space left", {30, -ENOSPC}, IoResult::kDiskFull, 30},
      {"quota exceeded", {-EDQUOT}, IoResult::kDiskFull, 0},
      {"a write that takes nothing", {50, 0}, IoResult::kDiskFull, 50},
      {"file too large for the limit", {70, -EFBIG}, IoResult::kFailed, 70},
      {"input/output error", {-EIO}, IoResult::kFailed, 0},
      {"descriptor not writable", {-EBADF}, IoResult::kFailed, 0},
  };
  const std::vector<uint8_t> data = PatternBytes(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script = c.answers;
    nextAnswer = 0;
    received.clear();
    EXPECT_EQ(WriteAll(3, data.data(), data.size(), ScriptedWrite), c.result);
    EXPECT_TRUE(received == std::vector<uint8_t>(data.begin(), data.begin() + c.received))
        << received.size() << " bytes received";
  }
}

TEST(PosixWrites, ACloseFailsOnlyWithAnErrorOtherThanAnInterruption) {
  const struct {
    int result;
    int error;
    IoResult expected;
  } cases[] = {
      {0, 0, IoResult::kOk},
      {0, EIO, IoResult::kOk},  // errno left from an earlier call
      {-1, EINTR, IoResult::kOk},
      {-1, ENOSPC, IoResult::kDiskFull},
      {-1, EDQUOT, IoResult::kDiskFull},
      {-1, EIO, IoResult::kFailed},
      {-1, EFBIG, IoResult::kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.result) + " errno " + std::to_string(c.error));
    EXPECT_EQ(CloseResult(c.result, c.error), c.expected);
  }
}

}  // namespace
}  // namespace skavn::testing
