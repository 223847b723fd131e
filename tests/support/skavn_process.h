#pragma once

#include <string>
#include <vector>

namespace skavn::testing {

// The system that the binary under test was built for: its line end and the separator it
// appends. The defaults are the Linux build's; SKAVN_LINE_END ("crlf") and SKAVN_SEPARATOR
// override them for the other builds, SKAVN_BINARY names another binary.
struct BuildTraits {
  std::string binary;
  std::string lineEnd;
  char separator;
};

const BuildTraits& TestedBuild();

struct ProcessResult {
  int exitStatus = -1;
  std::string standardOutput;
  std::string standardError;
};

enum class StandardOutput { kCaptured, kClosed };

// Runs the skavn binary with `arguments` in `workingDirectory`, with no standard input.
// kClosed hands it a pipe whose reading end is already closed, as `skavn ... | head -0` would.
ProcessResult RunSkavn(const std::vector<std::string>& arguments,
                       const std::string& workingDirectory,
                       StandardOutput output = StandardOutput::kCaptured);

// The listing lines joined with the tested build's line end, one after each line.
std::string Lines(const std::vector<std::string>& lines);

// A fresh, empty directory below the system's temporary directory, removed at the end of the
// test program.
std::string MakeScratchDirectory();

}  // namespace skavn::testing
