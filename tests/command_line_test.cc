#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

// The root entry ("Root Entry") with one stream "Data" of 100 bytes.
CompoundFile OneStreamFile() { return RootAndChildren({StreamEntry(u"Data", PatternBytes(100))}); }

std::string OneStreamListing() {
  return Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 128),
                ExpectedFileLine("Data", 100)});
}

TEST(CommandLine, AnyArgumentCountButTwoPrintsTheUsageAndTouchesNothing) {
  const std::vector<std::vector<std::string>> kCases = {{}, {"in.cfb"}, {"in.cfb", "out", "x"}};
  for (const auto& arguments : kCases) {
    SCOPED_TRACE(arguments.size());
    std::string dir = MakeScratchDirectory();
    OneStreamFile().WriteTo(dir + "/in.cfb");
    ProcessResult result = RunSkavn(arguments, dir);
    EXPECT_EQ(result.exitStatus, 99);
    EXPECT_EQ(result.standardOutput, Lines({"Usage: SKAVN <Sourcefile> <TargetDirectory>"}));
    EXPECT_EQ(ReadTree(dir).size(), 1u);
  }
}

TEST(CommandLine, ASourceThatCannotBeOpenedCreatesNothing) {
  std::string dir = MakeScratchDirectory();
  fs::create_directory(dir + "/adir");
  for (const std::string source : {"missing.cfb", "adir"}) {
    SCOPED_TRACE(source);
    ProcessResult result = RunSkavn({source, "out/deep"}, dir);
    EXPECT_EQ(result.exitStatus, 99);
    EXPECT_EQ(result.standardOutput, Lines({source + ": Error opening stream."}));
    EXPECT_FALSE(fs::exists(dir + "/out"));
  }
}

// A FIFO with no writer would block the open, and a read would wait for data forever.
TEST(CommandLine, ASourceThatIsNoRegularFileIsRefusedWithoutWaiting) {
  // Wine's files are the host's, but its handling of a FIFO is its own. An emulator of the
  // host's system (qemu-user) passes the program's calls on, so the test holds there.
  if (TestedBuild().system == "win32") GTEST_SKIP() << "the host makes the FIFO";
  std::string dir = MakeScratchDirectory();
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ProcessResult result = RunSkavn({"fifo", "out"}, dir);
  EXPECT_EQ(result.exitStatus, 99);
  EXPECT_EQ(result.standardOutput, Lines({"fifo: Error opening stream."}));
  EXPECT_FALSE(fs::exists(dir + "/out"));
}

// A write past the file-size limit fails like any other write instead of killing the run.
TEST(CommandLine, AWritePastTheFileSizeLimitEndsTheRunWithItsMessage) {
  // The limit would bind Wine's own processes as well; under qemu-user the emulator is the
  // program's process and the limit binds it alone.
  if (TestedBuild().system == "win32") GTEST_SKIP() << "the limit would bind the runner as well";
  std::vector<EntryDesc> entries{RootEntry(), StreamEntry(u"Big", PatternBytes(3 << 20))};
  entries[0].name = u"Root Entry";
  LinkAsRightChain(entries, 0, std::vector<int32_t>{1});
  std::string dir = MakeScratchDirectory();
  BuildCompoundFile(entries).WriteTo(dir + "/in.cfb");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result.exitStatus, 99);
  EXPECT_EQ(result.standardOutput,
            Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 0),
                   ExpectedFileLine("Big", 3 << 20), "Error accessing file."}));
}

TEST(CommandLine, TheTargetDirectoryIsMadeWithItsParents) {
  // Where the stream lands, relative to the working directory.
  static const struct {
    const char* target;
    const char* stream;                    // where "\\" is an ordinary character (Linux)
    const char* streamBackslashSeparates;  // where it separates directories (Win32, OS/2)
  } kCases[] = {
      {"a/b/c", "a/b/c/Data", "a/b/c/Data"},
      {"out/", "out/Data", "out/Data"},
      {"", "Data", "Data"},
      {"back\\", "back\\/Data", "back/Data"},
      {"x\\y/z", "x\\y/z/Data", "x/y/z/Data"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    std::string dir = MakeScratchDirectory();
    CompoundFile file = OneStreamFile();
    file.WriteTo(dir + "/in.cfb");
    ProcessResult result = RunSkavn({"in.cfb", c.target}, dir);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_EQ(result.standardOutput, OneStreamListing());
    std::string stream = TestedBuild().backslashSeparates ? c.streamBackslashSeparates : c.stream;
    EXPECT_EQ(ReadFileBytes((fs::path(dir) / stream).string()), PatternBytes(100));
    EXPECT_EQ(ReadFileBytes(dir + "/in.cfb"), file.bytes()) << "the source was changed";
  }
}

TEST(CommandLine, ATargetThatCannotBeMadeFailsAtTheFirstStream) {
  std::string dir = MakeScratchDirectory();
  std::ofstream(dir + "/plain") << "x";
  OneStreamFile().WriteTo(dir + "/in.cfb");
  ProcessResult result = RunSkavn({"in.cfb", "plain/sub"}, dir);
  EXPECT_EQ(result.exitStatus, 99);
  EXPECT_EQ(result.standardOutput,
            Lines({kExpectedHeader, ExpectedLine("Root Entry", kRootLabel, 128),
                   ExpectedFileLine("Data", 100),
                   "plain/sub" + std::string(1, TestedBuild().separator) +
                       "Data: Error opening stream."}));

  // Without streams nothing needs the target directory.
  std::vector<EntryDesc> entries{RootEntry()};
  BuildCompoundFile(entries).WriteTo(dir + "/empty.cfb");
  EXPECT_EQ(RunSkavn({"empty.cfb", "plain/sub"}, dir).exitStatus, 0);
}

TEST(CommandLine, AClosedStandardOutputEndsTheRunWithARuntimeError) {
  std::string dir = MakeScratchDirectory();
  OneStreamFile().WriteTo(dir + "/in.cfb");
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir, StandardOutput::kClosed);
  EXPECT_EQ(result.exitStatus, 101);
  EXPECT_EQ(result.standardError.rfind("Runtime error 101", 0), 0u) << result.standardError;
  EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

// Without its own descriptors the program's files take their numbers: the source may open as
// standard input or output, an output file as standard output or error. The listing and the
// error report still go nowhere but to the descriptors they were meant for.
TEST(CommandLine, ClosedStandardDescriptorsLeaveTheFilesAlone) {
  if (TestedBuild().system == "win32") GTEST_SKIP() << "Wine keeps standard handles of its own";
  const std::string runtimeError = "Runtime error 101: write error" + TestedBuild().lineEnd;
  const struct {
    const char* what;
    std::vector<int> closed;
    int exitStatus;
    bool listed;
    std::string standardError;
  } cases[] = {
      {"standard input", {0}, 0, true, ""},
      {"standard error", {2}, 0, true, ""},
      {"standard input and error", {0, 2}, 0, true, ""},
      {"standard output", {1}, 101, false, runtimeError},
      {"standard input and output", {0, 1}, 101, false, runtimeError},
      {"all three", {0, 1, 2}, 101, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = MakeScratchDirectory();
    CompoundFile file = OneStreamFile();
    file.WriteTo(dir + "/in.cfb");
    ProcessResult result =
        RunSkavn({"in.cfb", "out"}, dir, StandardOutput::kCaptured, {}, c.closed);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.standardOutput, c.listed ? OneStreamListing() : "");
    EXPECT_EQ(result.standardError, c.standardError);
    std::map<std::string, std::vector<uint8_t>> expected = {{"Data", PatternBytes(100)}};
    EXPECT_EQ(ReadTree(dir + "/out"), expected);
    EXPECT_EQ(ReadFileBytes(dir + "/in.cfb"), file.bytes()) << "the source was changed";
  }
}

}  // namespace
}  // namespace skavn::testing
