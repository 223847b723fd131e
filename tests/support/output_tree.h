#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace skavn::testing {

// What a run left on disk below a directory: relative path (with "/") to contents, with
// directories marked by a trailing "/" and no contents.
std::map<std::string, std::vector<uint8_t>> ReadTree(const std::string& directory);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The file's modification time in seconds since 1970-01-01 UTC.
int64_t ModificationSeconds(const std::string& path);

}  // namespace skavn::testing
