// The built program on a full file system of the real system: a small tmpfs that the test
// mounts over the target where it may (CI runs as root), and /dev/full, which every Linux
// has. The mapping of the other write errors is tested through the variant's seam
// (tests/posix_writes_test.cc); a write past the file-size limit in command_line_test.cc.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kStreamSize = size_t{200} * 1024;

std::string FullDiskListing() {
  return Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 0),
                ExpectedFileLine("Big", kStreamSize), "Error writing to stream."});
}

std::string WriteSource(const std::string& dir) {
  CompoundFile file = RootAndChildren({StreamEntry(u"Big", PatternBytes(kStreamSize))});
  file.WriteTo(dir + "/in.cfb");
  return dir;
}

TEST(LinuxDiskFull, AFullTmpfsEndsTheRunWithTheWriteErrorAndKeepsWhatFitted) {
  std::string dir = WriteSource(MakeScratchDirectory());
  fs::create_directory(dir + "/out");
  if (::mount("tmpfs", (dir + "/out").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  uintmax_t kept = fs::file_size(dir + "/out/Big");
  std::string contents = ReadText(dir + "/out/Big");
  ::umount2((dir + "/out").c_str(), MNT_DETACH);
  EXPECT_EQ(result.exitStatus, 99);
  EXPECT_EQ(result.standardOutput, FullDiskListing());
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, 64u * 1024);
  std::vector<uint8_t> stream = PatternBytes(kStreamSize);
  EXPECT_TRUE(std::string(stream.begin(), stream.begin() + static_cast<long>(kept)) == contents);
}

TEST(LinuxDiskFull, AStreamWrittenToDevFullEndsTheRunWithTheWriteError) {
  // Wine opens no device through a link in the target, as Windows has no such file.
  if (TestedBuild().system == "win32") GTEST_SKIP() << "/dev/full is no file to Win32";
  std::string dir = WriteSource(MakeScratchDirectory());
  fs::create_directory(dir + "/out");
  // The stream's file is opened through the link, as any file of that name would be.
  fs::create_symlink("/dev/full", dir + "/out/Big");
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  EXPECT_EQ(result.exitStatus, 99);
  EXPECT_EQ(result.standardOutput, FullDiskListing());
}

}  // namespace
}  // namespace skavn::testing
