#include "platform/make_dir_tree.h"

namespace skavn {

namespace {

bool IsDriveRoot(const Platform& platform, const std::string& path) {
  return path.size() == 3 && path[1] == ':' && path[2] == '\\' && platform.IsSeparator('\\');
}

}  // namespace

void MakeDirTree(Platform& platform, std::string path) {
  if (IsDriveRoot(platform, path)) return;
  if (path.size() >= 2 && platform.IsSeparator(path.back())) path.pop_back();
  if (platform.MakeDirectory(path) != MakeDirResult::kParentMissing) return;

  // A separator at the very start belongs to the first part, so "/" alone is never made.
  for (size_t end = 1; end < path.size(); ++end) {
    if (platform.IsSeparator(path[end])) platform.MakeDirectory(path.substr(0, end));
  }
  platform.MakeDirectory(path);
}

}  // namespace skavn
