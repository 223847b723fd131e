#include "extract/run_outputs.h"

#include <utility>

namespace skavn {

std::unique_ptr<WritableFile> RunOutputs::CreateFile(const std::string& directory,
                                                     std::string& name) {
  std::unique_ptr<WritableFile> file;
  if (TryFile(directory + name, file)) return Recorded(std::move(file));
  int& next = NextNumber(directory + name, Kind::kFile);
  for (;; ++next) {
    std::string numbered = NumberedName(name, next);
    if (TryFile(directory + numbered, file)) {
      // The file made now takes its number too.
      ++next;
      name = std::move(numbered);
      return Recorded(std::move(file));
    }
  }
}

std::unique_ptr<WritableFile> RunOutputs::CreateCompanion(const std::string& directory,
                                                          const std::string& mainName,
                                                          std::string_view extension,
                                                          std::string& name) {
  name = mainName;
  name += extension;
  return CreateFile(directory, name);
}

void RunOutputs::MakeDirectory(const std::string& directory, std::string& name) {
  if (TryDirectory(directory + name)) return;
  // A directory found at a number is shared by the next storage of the name as well, so the
  // count stays where it was found.
  int& next = NextNumber(directory + name, Kind::kDirectory);
  for (;; ++next) {
    std::string numbered = NumberedName(name, next);
    if (TryDirectory(directory + numbered)) {
      name = std::move(numbered);
      return;
    }
  }
}

// Created where nothing was there, the usual case, at no look before; where something is, it
// is replaced unless it is this run's.
bool RunOutputs::TryFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  NewOutput created = platform_.CreateNewOutput(path);
  if (created.file || !created.nameTaken) {
    file = std::move(created.file);
    return true;
  }
  PathLookup there = platform_.IdentifyPath(path);
  if (there.found && !there.identity) return true;
  if (there.identity && IsTakenByFile(*there.identity)) return false;
  file = platform_.CreateOutput(path);
  return true;
}

// A name where no directory can be made, or where a file not of this run is, settles too:
// the storage's children then fail to be created, as before.
bool RunOutputs::TryDirectory(const std::string& path) {
  MakeDirResult made = platform_.MakeDirectory(path);
  if (made != MakeDirResult::kMade && made != MakeDirResult::kExists) return true;
  PathLookup there = platform_.IdentifyPath(path);
  if (there.directory) {
    if (there.identity) directories_.Insert(*there.identity);
    return true;
  }
  return !there.identity || !IsTakenByDirectory(*there.identity);
}

std::unique_ptr<WritableFile> RunOutputs::Recorded(std::unique_ptr<WritableFile> file) {
  if (file) {
    if (std::optional<FileIdentity> identity = file->Identity()) {
      files_.Insert(*identity);
    }
  }
  return file;
}

int& RunOutputs::NextNumber(const std::string& path, Kind kind) {
  std::string key = platform_.ComparedName(path);
  key += static_cast<char>(kind);
  return nextNumber_.try_emplace(std::move(key), 2).first->second;
}

bool RunOutputs::IsTakenByFile(const FileIdentity& identity) const {
  return IsTakenByDirectory(identity) || directories_.Contains(identity);
}

bool RunOutputs::IsTakenByDirectory(const FileIdentity& identity) const {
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

}  // namespace skavn
