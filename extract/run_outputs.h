#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.h"

namespace skavn {

// What this run has written, as the system identifies it, so that no output of the run
// replaces another one, or the source. An output whose name is taken takes the name with
// " (N)" inserted before its extension, N the smallest number from 2 that gives a free name.
// Files that were there before the run, the source aside, are still replaced, and storages of
// one name still share their directory.
class RunOutputs {
 public:
  RunOutputs(Platform& platform, std::optional<FileIdentity> source)
      : platform_(platform), source_(std::move(source)) {}

  // The name under which a stream's file or companion is written into `directory` (the target
  // directory and the path, ending in a separator): taken are the source, the files and the
  // directories that this run made.
  std::string FreeFileName(const std::string& directory, const std::string& name);
  // The name of a storage's directory: taken are the source and the files that this run made;
  // a directory of that name, made by this run or not, is shared.
  std::string FreeDirectoryName(const std::string& directory, const std::string& name);

  void AddFile(std::optional<FileIdentity> identity);
  // After the directory at `path` was made.
  void AddDirectory(const std::string& path);

 private:
  enum class Kind { kFile, kDirectory };

  std::string FreeName(const std::string& directory, const std::string& name, Kind kind);
  bool IsTaken(const std::string& path, Kind kind) const;

  Platform& platform_;
  std::optional<FileIdentity> source_;
  std::set<FileIdentity> files_;
  std::set<FileIdentity> directories_;
  // The number to try first for a path that was found taken, so that many entries of one
  // name cost a look or two each rather than one for every name before them. What is taken
  // differs for files and directories, and so does what is remembered.
  std::map<std::string, int> nextFileNumber_;
  std::map<std::string, int> nextDirectoryNumber_;
};

// `name` with " (number)" inserted before its last "." (one in first place does not count),
// or appended when it has none.
std::string NumberedName(const std::string& name, int number);

}  // namespace skavn
