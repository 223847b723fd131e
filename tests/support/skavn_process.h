#pragma once

#include <string>
#include <vector>

namespace skavn::testing {

// The build under test and what its system does differently. The defaults are those of the
// platform variant that this build chose; for a binary of another build (a cross-compiled one)
// the environment names it: SKAVN_SYSTEM (linux, win32 or os2) gives the system's traits,
// SKAVN_BINARY the binary, and SKAVN_RUNNER a command that runs it (for instance "wine").
// SKAVN_LINE_END ("lf" or "crlf") and SKAVN_SEPARATOR override single traits.
struct BuildTraits {
  // linux, win32 or os2.
  std::string system;
  std::string binary;
  // Words put before the binary on the command line; empty when it runs by itself.
  std::vector<std::string> runner;
  std::string lineEnd;
  // The separator that the program appends to paths.
  char separator;
  // Whether "\" separates directories in the paths that the program is given.
  bool backslashSeparates;
  // Whether a directory made for a storage receives the storage's time.
  bool directoryTimes;
  // Whether entry names pass through the rule for names that Win32 and OS/2 cannot store.
  bool windowsSafeNames;
  // Whether the system stores names as Unicode, so that they reach the host as UTF-8.
  bool unicodeNames;
  // Whether the program takes names that differ only in letter case for one name, as the
  // system's file systems do.
  bool caseInsensitiveNames;
  // Whether the system tells the program which file a path reaches, so that a hard link to
  // a file is known for that file.
  bool filesHaveIdentity;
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
// `environment` holds "NAME=value" settings that it gets besides the test's own environment.
// The descriptors in `closed` (0, 1 or 2) it starts without, as after `<&-`, `>&-`, `2>&-`.
ProcessResult RunSkavn(const std::vector<std::string>& arguments,
                       const std::string& workingDirectory,
                       StandardOutput output = StandardOutput::kCaptured,
                       const std::vector<std::string>& environment = {},
                       const std::vector<int>& closed = {});

// The listing lines joined with the tested build's line end, one after each line.
std::string Lines(const std::vector<std::string>& lines);

// The name or path, as the program writes it, that the host's file system shows for it.
std::string HostName(const std::string& name);

// An entry name as the tested build stores it, from the name that every build starts with.
std::string StoredName(std::string name);

// A fresh, empty directory below the system's temporary directory, removed at the end of the
// test program.
std::string MakeScratchDirectory();

}  // namespace skavn::testing
