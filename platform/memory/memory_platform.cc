#include "platform/memory/memory_platform.h"

#include <algorithm>
#include <cstring>

namespace skavn {

class MemoryPlatform::Source final : public RandomAccessFile {
 public:
  Source(const std::vector<uint8_t>& bytes, int64_t& reads) : bytes_(bytes), reads_(reads) {}

  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

  int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) override {
    ++reads_;
    int64_t size = static_cast<int64_t>(bytes_.size());
    if (offset < 0) return -1;
    if (offset >= size) return 0;
    int64_t count = std::min(length, size - offset);
    std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(count));
    return count;
  }

 private:
  // A copy, so that a source written to during the run would show up as a difference.
  std::vector<uint8_t> bytes_;
  int64_t& reads_;
};

class MemoryPlatform::Output final : public WritableFile {
 public:
  Output(Node& node, MemoryPlatform& platform) : node_(node), platform_(platform) {}

  IoResult Write(const uint8_t* data, size_t length) override {
    int64_t limit = platform_.writeLimit_;
    if (limit >= 0 && platform_.bytesWritten_ + static_cast<int64_t>(length) > limit) {
      return IoResult::kDiskFull;
    }
    platform_.bytesWritten_ += static_cast<int64_t>(length);
    node_.size += static_cast<int64_t>(length);
    if (!platform_.discardContents_)
      node_.contents.insert(node_.contents.end(), data, data + length);
    return IoResult::kOk;
  }

  IoResult Close() override { return IoResult::kOk; }

 private:
  Node& node_;
  MemoryPlatform& platform_;
};

std::string MemoryPlatform::Normalize(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normalized = path.starts_with('/') ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normalized += '/';
    normalized += parts[i];
  }
  return normalized;
}

std::string MemoryPlatform::Parent(const std::string& normalized) {
  size_t slash = normalized.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : normalized.substr(0, slash);
}

bool MemoryPlatform::IsDirectory(const std::string& normalized) const {
  if (normalized.empty() || normalized == "/") return true;
  auto found = nodes_.find(normalized);
  return found != nodes_.end() && found->second.isDirectory;
}

void MemoryPlatform::AddFile(const std::string& path, std::vector<uint8_t> contents) {
  Node& node = nodes_[Normalize(path)];
  node.isDirectory = false;
  node.contents = std::move(contents);
}

void MemoryPlatform::AddDirectory(const std::string& path) {
  nodes_[Normalize(path)].isDirectory = true;
}

const MemoryPlatform::Node* MemoryPlatform::Find(const std::string& path) const {
  auto found = nodes_.find(Normalize(path));
  return found == nodes_.end() ? nullptr : &found->second;
}

std::unique_ptr<RandomAccessFile> MemoryPlatform::OpenSource(const std::string& path) {
  const Node* node = Find(path);
  if (node == nullptr || node->isDirectory) return nullptr;
  return std::make_unique<Source>(node->contents, sourceReads_);
}

std::unique_ptr<WritableFile> MemoryPlatform::CreateOutput(const std::string& path) {
  requestedPaths_.push_back(path);
  std::string normalized = Normalize(path);
  if (normalized.empty() || path.ends_with('/') || IsDirectory(normalized) ||
      !IsDirectory(Parent(normalized))) {
    return nullptr;
  }
  Node& node = nodes_[normalized];
  int creations = node.creations;
  node = Node{};
  node.creations = creations + 1;
  return std::make_unique<Output>(node, *this);
}

MakeDirResult MemoryPlatform::MakeDirectory(const std::string& path) {
  requestedPaths_.push_back(path);
  std::string normalized = Normalize(path);
  if (normalized.empty() || normalized == "/" || nodes_.contains(normalized)) {
    return MakeDirResult::kFailed;
  }
  if (!IsDirectory(Parent(normalized))) {
    return nodes_.contains(Parent(normalized)) ? MakeDirResult::kFailed
                                               : MakeDirResult::kParentMissing;
  }
  nodes_[normalized].isDirectory = true;
  return MakeDirResult::kMade;
}

void MemoryPlatform::SetFileTime(const std::string& path, PackedDateTime time) {
  auto found = nodes_.find(Normalize(path));
  if (time != 0 && found != nodes_.end() && !found->second.isDirectory) {
    found->second.time = time;
  }
}

// Records directory times too, so that tests can see what the walk asked for; the Linux
// variant keeps none.
void MemoryPlatform::SetDirTime(const std::string& path, PackedDateTime time) {
  auto found = nodes_.find(Normalize(path));
  if (time != 0 && found != nodes_.end() && found->second.isDirectory) found->second.time = time;
}

bool MemoryPlatform::WriteStandardOutput(std::string_view bytes) {
  if (standardOutputFails_) return false;
  if (standardOutputSink_) {
    standardOutputSink_(bytes);
    return true;
  }
  standardOutput_.append(bytes);
  return true;
}

void MemoryPlatform::WriteStandardError(std::string_view bytes) { standardError_.append(bytes); }

}  // namespace skavn
