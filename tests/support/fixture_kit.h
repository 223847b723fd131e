#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "writer/compound_file_writer.h"

namespace skavn::testing {

// What most fixtures are: a root entry (entry 0) whose children are `children` (entries 1,
// 2, ...), linked as one right chain in the order given, so that the walk lists them in that
// order. The entries, for a test that changes them before the file is built ...
std::vector<EntryDesc> RootAndChildrenEntries(std::vector<EntryDesc> children);
// ... and the file.
CompoundFile RootAndChildren(std::vector<EntryDesc> children, BuildOptions options = {});

// All of a file's bytes, as they are.
std::string ReadText(const std::filesystem::path& path);

// The last line of `output`, without its line end; the whole text when it has one line.
std::string LastLine(std::string_view output, std::string_view lineEnd = "\n");

}  // namespace skavn::testing
