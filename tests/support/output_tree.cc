/*
 * Reads back from the host's file system what a run left there, as contents and times.
 */
#include "tests/support/output_tree.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace skavn::testing {

std::map<std::string, std::vector<uint8_t>> ReadTree(const std::string& directory) {
  std::map<std::string, std::vector<uint8_t>> tree;
  namespace fs = std::filesystem;
  // A missing directory gives an empty map, like an empty one; the iterator would throw.
  if (!fs::exists(directory)) return tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    std::string relative = fs::relative(entry.path(), directory).generic_string();
    if (entry.is_directory()) {
      // Indexing alone inserts the key with no bytes, so empty directories appear too.
      tree[relative + "/"];
    } else {
      tree[relative] = ReadFileBytes(entry.path().string());
    }
  }
  return tree;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int64_t ModificationSeconds(const std::string& path) {
  struct stat info {};
  // A failed stat, as for a missing file, gives -1.
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_mtime);
}

}  // namespace skavn::testing
