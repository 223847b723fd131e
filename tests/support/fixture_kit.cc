/*
 * Assembles compound files from a root and its children, and picks text out of files and program
 * output for comparison.
 */
#include "tests/support/fixture_kit.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace skavn::testing {

std::vector<EntryDesc> RootAndChildrenEntries(std::vector<EntryDesc> children) {
  std::vector<EntryDesc> entries{RootEntry()};
  std::vector<int32_t> links;
  for (EntryDesc& child : children) {
    entries.push_back(std::move(child));
    // Taken after the push, so the first child gets index 1, the root being entry 0.
    links.push_back(static_cast<int32_t>(entries.size() - 1));
  }
  LinkAsRightChain(entries, 0, links);
  return entries;
}

CompoundFile RootAndChildren(std::vector<EntryDesc> children, BuildOptions options) {
  return BuildCompoundFile(RootAndChildrenEntries(std::move(children)), options);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LastLine(std::string_view output, std::string_view lineEnd) {
  // Only one line end is dropped: text that ends in two gives an empty last line.
  if (output.ends_with(lineEnd)) output.remove_suffix(lineEnd.size());
  size_t start = output.rfind(lineEnd);
  if (start == std::string_view::npos) return std::string(output);
  return std::string(output.substr(start + lineEnd.size()));
}

}  // namespace skavn::testing
