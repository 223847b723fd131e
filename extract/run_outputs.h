#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "extract/identity_set.h"
#include "platform/platform.h"

namespace skavn {

// What this run has written, as the system identifies it, so that no output of the run
// replaces another one, or the source. An output whose name is taken takes the name with
// " (N)" inserted before its extension, N the smallest number from 2 that gives a free name.
// Files that were there before the run, the source aside, are still replaced, and storages of
// one name still share their directory, which then counts as this run's whoever made it.
class RunOutputs {
 public:
  RunOutputs(Platform& platform, std::optional<FileIdentity> source)
      : platform_(platform), source_(source) {}

  // Creates the file of a stream or companion in `directory` (the target directory and the
  // path, ending in a separator) and sets `name` to the name it got. Taken are the source,
  // the files of this run and the directories that its storages use. nullptr when the file
  // could not be created, or when the system cannot say what holds its name.
  std::unique_ptr<WritableFile> CreateFile(const std::string& directory, std::string& name);
  // Creates the companion of the stream written as `mainName` in `directory`: its name is the
  // main file's with `extension`, made free as for any file, and `name` is set to it.
  std::unique_ptr<WritableFile> CreateCompanion(const std::string& directory,
                                                const std::string& mainName,
                                                std::string_view extension, std::string& name);
  // Makes or finds the directory of a storage and sets `name` to the name it got. Taken are
  // the source and the files of this run; a directory of that name is shared.
  void MakeDirectory(const std::string& directory, std::string& name);

 private:
  enum class Kind : char { kFile = 'f', kDirectory = 'd' };

  // Whether `path` settles the name: a file created there (or a failure to report), rather
  // than a name taken by this run.
  bool TryFile(const std::string& path, std::unique_ptr<WritableFile>& file);
  bool TryDirectory(const std::string& path);
  std::unique_ptr<WritableFile> Recorded(std::unique_ptr<WritableFile> file);
  // The number to try first after `path` was found taken.
  int& NextNumber(const std::string& path, Kind kind);
  bool IsTakenByFile(const FileIdentity& identity) const;
  bool IsTakenByDirectory(const FileIdentity& identity) const;

  Platform& platform_;
  std::optional<FileIdentity> source_;
  IdentitySet files_;
  IdentitySet directories_;
  // Keyed by the path as the system compares it and the kind, so that spellings the system
  // takes for one name share their count, and many entries of one name cost a try or two
  // each rather than one for every name before them. Every number below the one kept was
  // found taken, and what is taken stays taken.
  std::unordered_map<std::string, int> nextNumber_;
};

// `name` with " (number)" inserted before its last "." (one in first place does not count),
// or appended when it has none.
std::string NumberedName(const std::string& name, int number);

}  // namespace skavn
