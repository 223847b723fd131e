#include "extract/run_outputs.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace skavn {

std::unique_ptr<WritableFile> RunOutputs::CreateFile(const std::string& directory,
                                                     std::string& name, std::string& held) {
  std::unique_ptr<WritableFile> file;
  if (TryFile(directory, name, held, file)) return file;
  int& next = NextNumber(directory + name, Kind::kFile);
  for (;; ++next) {
    std::string numbered = NumberedName(name, next);
    if (TryFile(directory, numbered, held, file)) {
      // The file made now takes its number too.
      ++next;
      name = std::move(numbered);
      return file;
    }
  }
}

std::unique_ptr<WritableFile> RunOutputs::CreateCompanion(const std::string& directory,
                                                          const std::string& mainHeld,
                                                          std::string_view extension,
                                                          std::string& held) {
  std::string name = mainHeld;
  name += extension;
  return CreateFile(directory, name, held);
}

void RunOutputs::MakeDirectory(const std::string& directory, std::string& name, std::string& held) {
  if (TryDirectory(directory, name, held)) return;
  // A directory found at a number is shared by the next storage of the name as well, so the
  // count stays where it was found.
  int& next = NextNumber(directory + name, Kind::kDirectory);
  for (;; ++next) {
    std::string numbered = NumberedName(name, next);
    if (TryDirectory(directory, numbered, held)) {
      name = std::move(numbered);
      return;
    }
  }
}

// Created where nothing was there, the usual case, at no look before; where something is, it
// is replaced only when the folder held it under that spelling before the run and it is not
// the source. A system that cannot create only where nothing is reports every name as
// possibly taken: the look then finds it free.
bool RunOutputs::TryFile(const std::string& directory, const std::string& name, std::string& held,
                         std::unique_ptr<WritableFile>& file) {
  Folder& folder = FolderAt(directory);
  NewOutput created = CreateNew(directory, name, held);
  if (created.file || !created.nameTaken) {
    file = MadeInMadeFolder(folder, directory, std::move(created.file));
    return true;
  }
  bool before = folder.HeldBefore(held);
  const std::string path = directory + held;
  PathLookup there = platform_.IdentifyPath(path);
  if (there.found && !there.identity) return true;
  if (there.found && (!before || BlocksNewFile(*there.identity))) return false;
  folder.unclaimed.erase(held);
  file = Recorded(platform_.CreateOutput(path));
  return true;
}

// A name where no directory can be made, or where a file not of this run is, settles too:
// the storage's children then fail to be created, as before.
bool RunOutputs::TryDirectory(const std::string& directory, const std::string& name,
                              std::string& held) {
  Folder& parent = FolderAt(directory);
  MakeDirResult made = MakeNew(directory, name, held);
  const std::string inside = directory + held + platform_.Separator();
  if (made == MakeDirResult::kMade) {
    // Where the system lists no folders, identities decide in this one too: some systems
    // (OS/2) cannot even say whether a name is there, only what it would be.
    if (parent.before == Folder::Before::kUnknown) {
      AddFolder(inside, Folder::Before::kUnknown);
      PathLookup there = platform_.IdentifyPath(directory + held);
      if (there.directory && there.identity) directories_.Insert(*there.identity);
    } else {
      AddFolder(inside, Folder::Before::kNothing);
    }
    return true;
  }
  if (made != MakeDirResult::kExists) return true;
  bool before = parent.HeldBefore(held);
  PathLookup there = platform_.IdentifyPath(directory + held);
  if (there.directory) {
    if (there.identity) directories_.Insert(*there.identity);
    // A folder there before under this very spelling is that folder, whatever else folds
    // to the same letters; only another spelling may be one the run knows already.
    if (before ? !folders_.contains(inside) : KnownFolder(inside) == nullptr) {
      if (parent.before == Folder::Before::kNothing) {
        // Another spelling of a folder the run made, which the folding did not see.
        AddFolder(inside, Folder::Before::kNothing);
      } else {
        ListedFolder(inside);
      }
    }
    parent.unclaimed.erase(held);
    return true;
  }
  if (!before) return false;
  return !there.identity || !BlocksDirectory(*there.identity);
}

namespace {

bool IsRefused(const NewOutput& created) { return created.nameRefused; }
bool IsRefused(MakeDirResult made) { return made == MakeDirResult::kNameRefused; }

// What `attempt` gives for the name or, while the system refuses the name tried, for each
// form it writes instead, in turn; `held` is set to the one tried last.
template <typename Attempt>
auto WithFormTaken(const Platform& platform, const std::string& name, std::string& held,
                   Attempt attempt) {
  held = name;
  auto result = attempt(held);
  if (!IsRefused(result)) return result;
  for (std::string& form : platform.RefusedNameForms(name)) {
    held = std::move(form);
    result = attempt(held);
    if (!IsRefused(result)) break;
  }
  return result;
}

}  // namespace

NewOutput RunOutputs::CreateNew(const std::string& directory, const std::string& name,
                                std::string& held) {
  return WithFormTaken(platform_, name, held, [&](const std::string& tried) {
    return platform_.CreateNewOutput(PathIn(directory, tried));
  });
}

MakeDirResult RunOutputs::MakeNew(const std::string& directory, const std::string& name,
                                  std::string& held) {
  return WithFormTaken(platform_, name, held, [&](const std::string& tried) {
    return platform_.MakeDirectory(directory + tried);
  });
}

const std::string& RunOutputs::PathIn(const std::string& directory, const std::string& name) {
  path_.assign(directory);
  path_ += name;
  return path_;
}

// Only the target directory is met here first; every folder below it is added when a storage
// makes or finds it. A path, once it names a folder, names that one for the whole run.
RunOutputs::Folder& RunOutputs::FolderAt(const std::string& directory) {
  if (lastFolder_ != nullptr && directory == lastFolderPath_) return *lastFolder_;
  auto found = folders_.find(directory);
  Folder& folder = found != folders_.end() ? *found->second : ListedFolder(directory);
  lastFolderPath_ = directory;
  lastFolder_ = &folder;
  return folder;
}

RunOutputs::Folder* RunOutputs::KnownFolder(const std::string& directory) {
  if (auto found = folders_.find(directory); found != folders_.end()) return found->second;
  auto found = foldedFolders_.find(FoldedLetterCase(directory));
  if (found == foldedFolders_.end()) return nullptr;
  folders_.emplace(directory, found->second);
  return found->second;
}

RunOutputs::Folder& RunOutputs::AddFolder(const std::string& directory, Folder::Before before) {
  Folder& folder = folderStore_.emplace_back(Folder{before, {}, {}});
  folders_.emplace(directory, &folder);
  foldedFolders_.emplace(FoldedLetterCase(directory), &folder);
  return folder;
}

RunOutputs::Folder& RunOutputs::ListedFolder(const std::string& directory) {
  std::optional<std::vector<std::string>> names = platform_.FolderNames(directory);
  if (!names) return AddFolder(directory, Folder::Before::kUnknown);
  Folder& folder = AddFolder(directory, Folder::Before::kListed);
  folder.unclaimed.reserve(names->size());
  for (std::string& name : *names) folder.unclaimed.insert(std::move(name));
  return folder;
}

std::unique_ptr<WritableFile> RunOutputs::Recorded(std::unique_ptr<WritableFile> file) {
  if (file) {
    if (std::optional<FileIdentity> identity = file->Identity()) {
      files_.Insert(*identity);
    }
  }
  return file;
}

std::unique_ptr<WritableFile> RunOutputs::MadeInMadeFolder(Folder& folder,
                                                           const std::string& directory,
                                                           std::unique_ptr<WritableFile> file) {
  if (!file || folder.before != Folder::Before::kNothing || identifyEveryFile_) {
    return Recorded(std::move(file));
  }
  std::vector<std::string>& through = folder.unidentifiedThrough;
  if (std::find(through.begin(), through.end(), directory) == through.end()) {
    through.push_back(directory);
  }
  filesUnidentified_ = true;
  return file;
}

// Everything in a folder that the run made is the run's: its files are the ones made there.
void RunOutputs::IdentifyUnidentifiedFiles() {
  identifyEveryFile_ = true;
  if (!std::exchange(filesUnidentified_, false)) return;
  for (Folder& folder : folderStore_) {
    for (const std::string& directory : folder.unidentifiedThrough) {
      std::optional<std::vector<std::string>> names = platform_.FolderNames(directory);
      if (!names) continue;
      for (const std::string& name : *names) {
        PathLookup there = platform_.IdentifyPath(directory + name);
        if (there.found && !there.directory && there.identity) files_.Insert(*there.identity);
      }
    }
    std::vector<std::string>().swap(folder.unidentifiedThrough);
  }
}

int& RunOutputs::NextNumber(const std::string& path, Kind kind) {
  std::string key = platform_.ComparedName(path);
  key += static_cast<char>(kind);
  return nextNumber_.try_emplace(std::move(key), 2).first->second;
}

bool RunOutputs::BlocksNewFile(const FileIdentity& identity) {
  return BlocksDirectory(identity) || directories_.Contains(identity);
}

bool RunOutputs::BlocksDirectory(const FileIdentity& identity) {
  IdentifyUnidentifiedFiles();
  return identity == source_ || files_.Contains(identity);
}

std::string NumberedName(const std::string& name, int number) {
  std::string suffix = " (";
  suffix += std::to_string(number);
  suffix += ')';
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  std::string numbered = name.substr(0, dot);
  numbered += suffix;
  numbered += name.substr(dot);
  return numbered;
}

std::string FoldedLetterCase(std::string path) {
  for (size_t i = 0; i < path.size(); ++i) {
    auto byte = static_cast<unsigned char>(path[i]);
    auto next = i + 1 < path.size() ? static_cast<unsigned char>(path[i + 1]) : 0;
    if (byte == 0xC3 && next >= 0x80 && next <= 0xBF) {
      // U+00C0 to U+00FF in UTF-8: the same letters are C3 A0 to C3 BE.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
        path[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    } else if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7)) {
      // ASCII, and the Latin-1 small letters from à to þ but for the sign ÷ (ß and ÿ have
      // their capitals beyond Latin-1).
      path[i] = static_cast<char>(byte - 0x20);
    }
  }
  return path;
}

}  // namespace skavn
