#include "extract/run_outputs.h"

#include <utility>

namespace skavn {

std::string RunOutputs::FreeFileName(const std::string& directory, const std::string& name) {
  return FreeName(directory, name, Kind::kFile);
}

std::string RunOutputs::FreeDirectoryName(const std::string& directory, const std::string& name) {
  return FreeName(directory, name, Kind::kDirectory);
}

void RunOutputs::AddFile(std::optional<FileIdentity> identity) {
  if (identity) files_.insert(std::move(*identity));
}

void RunOutputs::AddDirectory(const std::string& path) {
  std::optional<FileIdentity> identity = platform_.IdentifyPath(path);
  if (identity) directories_.insert(std::move(*identity));
}

std::string RunOutputs::FreeName(const std::string& directory, const std::string& name, Kind kind) {
  if (!IsTaken(directory + name, kind)) return name;
  // Every number below the one remembered was taken, and what is taken stays taken.
  std::map<std::string, int>& remembered =
      kind == Kind::kFile ? nextFileNumber_ : nextDirectoryNumber_;
  int& next = remembered.try_emplace(directory + name, 2).first->second;
  for (;; ++next) {
    std::string numbered = NumberedName(name, next);
    if (!IsTaken(directory + numbered, kind)) return numbered;
  }
}

bool RunOutputs::IsTaken(const std::string& path, Kind kind) const {
  std::optional<FileIdentity> identity = platform_.IdentifyPath(path);
  if (!identity) return false;
  if (*identity == source_ || files_.contains(*identity)) return true;
  return kind == Kind::kFile && directories_.contains(*identity);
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
