#include "guarantees/output_check.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/messages.h"
#include "base/stream_status.h"
#include "container/byte_budget.h"

namespace skavn::fuzz {

namespace {

using Node = MemoryPlatform::Node;

bool IsInTarget(const std::string& path, const RunPaths& paths) {
  const std::string& target = paths.target;
  return path.starts_with(target) && (path.size() == target.size() || path[target.size()] == '/');
}

// Every path below the target, made of parts that name neither the directory itself nor a
// parent, and hold no separator of any system.
std::string CheckPath(const std::string& path, const RunPaths& paths) {
  if (path == paths.target) return "";  // the target directory itself
  std::string prefix = paths.target + "/";
  if (!path.starts_with(prefix)) return "a path outside the target: " + path;
  size_t start = prefix.size();
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) {
      return "a path part that escapes or splits: " + path;
    }
    start = end + 1;
  }
  return "";
}

std::string CheckSource(const MemoryPlatform& platform, const Node* sourceNode,
                        const std::vector<uint8_t>& source) {
  if (sourceNode == nullptr) return "the source is gone";
  // The platform keeps each node under one path, which every spelling of it reaches.
  auto kept = std::find_if(platform.Nodes().begin(), platform.Nodes().end(),
                           [sourceNode](const auto& entry) { return &entry.second == sourceNode; });
  const std::vector<std::string>& created = platform.CreatedOutputs();
  if (std::find(created.begin(), created.end(), kept->first) != created.end()) {
    return "the source was opened for writing";
  }
  if (sourceNode->contents != source) return "the source was written";
  return "";
}

std::string CheckNodes(const MemoryPlatform& platform, const RunPaths& paths,
                       const std::vector<uint8_t>& source) {
  const Node* sourceNode = platform.Find(paths.source);
  std::string failure = CheckSource(platform, sourceNode, source);
  if (!failure.empty()) return failure;
  const int64_t input = static_cast<int64_t>(source.size());
  int64_t written = 0;
  for (const auto& [path, node] : platform.Nodes()) {
    if (&node == sourceNode) continue;
    if (!IsInTarget(path, paths)) return "a node outside the target: " + path;
    if (node.creations > 1) {
      return "a file created " + std::to_string(node.creations) + " times: " + path;
    }
    if (node.isDirectory) continue;
    // One file reads each block of the input at most once.
    if (node.size > 2 * input) return "a file larger than twice the input: " + path;
    // Each file was created once, so its size is all that was written to it.
    written += node.size;
  }
  if (written > ByteBudget::LimitFor(input)) {
    return "the output files hold " + std::to_string(written) +
           " bytes together, more than twice the input plus 16 MiB";
  }
  return "";
}

bool IsCreationFailure(const std::string& message, const RunPaths& paths,
                       const ListedStream& stream) {
  const std::string failure =
      std::string(messages::kNameSeparator) + StreamErrorText(kStreamOpenError);
  for (std::string_view path : stream.Paths()) {
    if (message == paths.target + "/" + std::string(path) + failure) return true;
  }
  return false;
}

// The paths below the target that the run asked to create, as it spelt them.
using Requested = std::unordered_set<std::string_view>;

// Some path that the line may stand for was asked for by the run under that spelling, and is
// a file that the run made, at the listed size unless the run may have ended while writing
// it.
std::string CheckListedFile(const MemoryPlatform& platform, const RunPaths& paths,
                            const Requested& requested, const ListedStream& stream,
                            bool mayBeCutShort) {
  const int64_t expected = std::max<int64_t>(stream.size, 0);
  const Node* made = nullptr;
  for (std::string_view path : stream.Paths()) {
    if (!requested.contains(path)) continue;
    const Node* node = platform.Find(paths.target + "/" + std::string(path));
    if (node == nullptr || node->isDirectory || node->creations == 0) continue;
    if (mayBeCutShort || node->size == expected) return "";
    made = node;
  }
  // Named without the padding, which the shortest path drops.
  const std::string name(stream.Paths().back());
  if (made == nullptr) return "a listed stream has no file of this run: " + name;
  return "a listed stream's file holds " + std::to_string(made->size) + " bytes, not " +
         std::to_string(expected) + ": " + name;
}

std::string CheckListedStreams(const MemoryPlatform& platform, const RunPaths& paths,
                               const ListingCheck& listing, int exitStatus) {
  const std::string prefix = paths.target + "/";
  Requested requested;
  for (const std::string& path : platform.RequestedPaths()) {
    if (path.starts_with(prefix)) requested.insert(std::string_view(path).substr(prefix.size()));
  }
  const std::vector<ListedStream>& streams = listing.Streams();
  for (size_t i = 0; i < streams.size(); ++i) {
    // The message of a failed run may have come while its last listed stream was written,
    // or instead of creating its file.
    bool last = exitStatus == 99 && i + 1 == streams.size();
    if (last && IsCreationFailure(listing.Message(), paths, streams[i])) continue;
    std::string failure = CheckListedFile(platform, paths, requested, streams[i], last);
    if (!failure.empty()) return failure;
  }
  return "";
}

}  // namespace

std::string CheckOutputs(const MemoryPlatform& platform, const RunPaths& paths,
                         const std::vector<uint8_t>& source, const ListingCheck& listing,
                         int exitStatus) {
  std::string failure = CheckNodes(platform, paths, source);
  if (!failure.empty()) return failure;
  for (const std::string& path : platform.RequestedPaths()) {
    failure = CheckPath(path, paths);
    if (!failure.empty()) return failure;
  }
  return CheckListedStreams(platform, paths, listing, exitStatus);
}

}  // namespace skavn::fuzz
