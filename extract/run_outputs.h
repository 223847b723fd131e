#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract/identity_set.h"
#include "platform/platform.h"

namespace skavn {

// What this run has written, so that no output of the run replaces another one, or the source.
// An output whose name is taken takes the name with " (N)" inserted before its extension, N
// the smallest number from 2 that gives a free name. Files that were there before the run
// under the very spelling of an output, the source aside, are still replaced, and storages of
// one name still share their directory, which then counts as this run's whoever made it.
//
// Taken is what the run made or found in a folder it made, what a folder did not hold under
// that spelling before the run, and the source. Where the system lists folders, a folder that
// was there before the run is read once, when the run first writes into it or finds it, so
// that file systems which give one file another number for each spelling of its path
// (exfat-fuse) or take several spellings for one name cannot make a name look free. Elsewhere
// the system's file identities tell.
class RunOutputs {
 public:
  RunOutputs(Platform& platform, std::optional<FileIdentity> source)
      : platform_(platform), source_(source) {}

  // Creates the file of a stream or companion in `directory` (the target directory and the
  // path as the file system holds it, ending in a separator). Sets `name` to the name it got
  // as listed and `held` to the name the file system holds it under: the same, or the form
  // the system writes instead of a name it refused. nullptr when the file could not be
  // created, or when the system cannot say what holds its name.
  std::unique_ptr<WritableFile> CreateFile(const std::string& directory, std::string& name,
                                           std::string& held);
  // Creates the companion of the stream held as `mainHeld` in `directory`: its name is the
  // main file's with `extension`, made free as for any file, and `held` is set to it.
  std::unique_ptr<WritableFile> CreateCompanion(const std::string& directory,
                                                const std::string& mainHeld,
                                                std::string_view extension, std::string& held);
  // Makes or finds the directory of a storage and sets `name` and `held` as CreateFile does.
  // Taken are the source and the files of this run; a directory of that name is shared.
  void MakeDirectory(const std::string& directory, std::string& name, std::string& held);

 private:
  enum class Kind : char { kFile = 'f', kDirectory = 'd' };

  // A folder that the run writes into, as far as the run knows what it held before.
  struct Folder {
    enum class Before {
      // Made by the run: everything in it is the run's.
      kNothing,
      // Listed when the run found it: `unclaimed` holds what it held then, less the names
      // that the run's outputs have taken since.
      kListed,
      // The system could not list it: identities tell.
      kUnknown,
    };
    // Whether the folder held `name` under this spelling before the run and no output has
    // taken it since; where the system cannot list, identities decide alone.
    bool HeldBefore(const std::string& name) const {
      return before == Before::kUnknown || (before == Before::kListed && unclaimed.contains(name));
    }

    Before before;
    std::unordered_set<std::string> unclaimed;
    // The paths, as spelled when they were written into, through which files were made in a
    // folder the run made without taking their identities: where to find them when one is
    // asked for.
    std::vector<std::string> unidentifiedThrough;
  };

  // Whether `name` settles in `directory`: a file created there (or a failure to report),
  // rather than a name taken by this run. `held` is set to the name tried last.
  bool TryFile(const std::string& directory, const std::string& name, std::string& held,
               std::unique_ptr<WritableFile>& file);
  bool TryDirectory(const std::string& directory, const std::string& name, std::string& held);
  // Made with the name or, where the system refused the name itself, with the first of the
  // forms it writes instead that it takes; `held` is set to the one tried last.
  NewOutput CreateNew(const std::string& directory, const std::string& name, std::string& held);
  MakeDirResult MakeNew(const std::string& directory, const std::string& name, std::string& held);
  // `directory` followed by `name`, in a text kept for it: a file's path is built without an
  // allocation of its own.
  const std::string& PathIn(const std::string& directory, const std::string& name);
  // The folder whose path (ending in a separator) is `directory`, listed when first met.
  Folder& FolderAt(const std::string& directory);
  // The known folder at `directory`, or one that another spelling of it reached, or nullptr.
  Folder* KnownFolder(const std::string& directory);
  Folder& AddFolder(const std::string& directory, Folder::Before before);
  Folder& ListedFolder(const std::string& directory);
  std::unique_ptr<WritableFile> Recorded(std::unique_ptr<WritableFile> file);
  // A file made where nothing was, in a folder the run made: its identity is taken later, if
  // ever asked for.
  std::unique_ptr<WritableFile> MadeInMadeFolder(Folder& folder, const std::string& directory,
                                                 std::unique_ptr<WritableFile> file);
  // Takes the identities of the files made in the run's folders without them, and of every
  // file from then on.
  void IdentifyUnidentifiedFiles();
  // The number to try first after `path` was found taken.
  int& NextNumber(const std::string& path, Kind kind);
  // Whether something there, as the system identifies it, keeps a new file from its name.
  bool BlocksNewFile(const FileIdentity& identity);
  // Whether it keeps a storage from sharing it as its directory.
  bool BlocksDirectory(const FileIdentity& identity);

  Platform& platform_;
  std::optional<FileIdentity> source_;
  IdentitySet files_;
  IdentitySet directories_;
  // A file made new in a folder that the run made is no link to anything that was there
  // before the run, and only a name that a folder held before the run, or any name of a
  // folder that cannot be listed, asks what a file there is: a symbolic link held before may
  // lead to it, and so may another spelling of its folder that is listed when met. Such a
  // file's identity is therefore taken, from its folder, only when an identity is first
  // asked for, rather than by one system call for each file; from then on every file's is
  // taken when it is made.
  bool filesUnidentified_ = false;
  bool identifyEveryFile_ = false;
  // Keyed by the path as the system compares it and the kind, so that spellings the system
  // takes for one name share their count, and many entries of one name cost a try or two
  // each rather than one for every name before them. Every number below the one kept was
  // found taken, and what is taken stays taken.
  std::unordered_map<std::string, int> nextNumber_;
  // The folders the run writes into, by their path as held, and by that path with the letter
  // case that any file system may ignore folded, for a second spelling of a folder.
  std::deque<Folder> folderStore_;
  std::unordered_map<std::string, Folder*> folders_;
  std::unordered_map<std::string, Folder*> foldedFolders_;
  // The folder met last and its path: most files go where the one before went.
  std::string lastFolderPath_;
  Folder* lastFolder_ = nullptr;
  std::string path_;
};

// `name` with " (number)" inserted before its last "." (one in first place does not count),
// or appended when it has none.
std::string NumberedName(const std::string& name, int number);

// `path` with the letters whose case some file system ignores in one case: ASCII letters, and
// the Latin-1 letters as their bytes and as their UTF-8.
std::string FoldedLetterCase(std::string path);

}  // namespace skavn
