#include "platform/memory/memory_platform.h"

#include "platform/windows_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace skavn {

namespace {

std::string Folded(std::string text) {
  // toupper is undefined for negative values, hence the cast. Folding goes byte by byte, so the
  // result keeps its length.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether the bytes are UTF-8: each lead byte followed by as many continuation bytes as it
// says, no overlong form of ASCII.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

class MemoryPlatform::Source final : public RandomAccessFile {
 public:
  Source(const Node& node, MemoryPlatform& platform, std::string key, FileIdentity identity)
      : bytes_(node.contents),
        size_(std::max(node.sparseSize, static_cast<int64_t>(bytes_.size()))),
        platform_(platform),
        key_(std::move(key)),
        identity_(identity) {}

  int64_t Size() override { return size_; }

  int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) override {
    ++platform_.sourceReads_;
    int64_t kept = static_cast<int64_t>(bytes_.size());
    if (offset < 0) return -1;
    std::optional<FaultEffect> fault = platform_.Meet(FileCall::kRead, key_, offset, length);
    if (fault == FaultEffect::kFail) return -1;
    if (offset >= size_ || fault == FaultEffect::kEnded) return 0;
    int64_t count = std::min(length, size_ - offset);
    if (fault) count = std::max<int64_t>(count / 2, 1);
    platform_.sourceBytesRead_ += count;
    int64_t copied = std::clamp<int64_t>(kept - offset, 0, count);
    std::memcpy(buffer, bytes_.data() + std::min(offset, kept), static_cast<size_t>(copied));
    std::memset(buffer + copied, 0, static_cast<size_t>(count - copied));
    return count;
  }

  std::optional<FileIdentity> Identity() override { return identity_; }

 private:
  // A copy, so that a source written to during the run would show up as a difference.
  std::vector<uint8_t> bytes_;
  // Initialized from bytes_, so it must stay declared after it.
  int64_t size_;
  MemoryPlatform& platform_;
  std::string key_;
  FileIdentity identity_;
};

class MemoryPlatform::Output final : public WritableFile {
 public:
  Output(Node& node, MemoryPlatform& platform, std::string key, FileIdentity identity)
      : node_(node), platform_(platform), key_(std::move(key)), identity_(identity) {}

  IoResult Write(const uint8_t* data, size_t length) override {
    int64_t limit = platform_.writeLimit_;
    // The limit covers the bytes of all outputs together, and a negative one means none. A write
    // that would cross it is refused whole and does not count as a call for the faults: at 90 of
    // 100, 10 bytes pass and 20 do not.
    if (limit >= 0 && platform_.bytesWritten_ + static_cast<int64_t>(length) > limit) {
      return IoResult::kDiskFull;
    }
    std::optional<FaultEffect> fault = platform_.Meet(FileCall::kWrite, key_);
    if (!fault) {
      Keep(data, length);
      return IoResult::kOk;
    }
    // kFail keeps nothing; other effects leave the first half behind, as a write cut short would,
    // and still report an error.
    if (fault != FaultEffect::kFail) Keep(data, length / 2);
    return fault == FaultEffect::kDiskFull ? IoResult::kDiskFull : IoResult::kFailed;
  }

  IoResult Close() override {
    // The bytes are in the node already, so a fault here changes only the reported result.
    std::optional<FaultEffect> fault = platform_.Meet(FileCall::kClose, key_);
    if (!fault) return IoResult::kOk;
    return fault == FaultEffect::kDiskFull ? IoResult::kDiskFull : IoResult::kFailed;
  }
  std::optional<FileIdentity> Identity() override { return identity_; }

 private:
  void Keep(const uint8_t* data, size_t length) {
    platform_.bytesWritten_ += static_cast<int64_t>(length);
    // Grows even when contents are discarded, so the size stays known without the bytes.
    node_.size += static_cast<int64_t>(length);
    if (!platform_.discardContents_)
      node_.contents.insert(node_.contents.end(), data, data + length);
  }

  // Refers into nodes_, so that container must not move its elements when others are inserted.
  Node& node_;
  MemoryPlatform& platform_;
  std::string key_;
  FileIdentity identity_;
};

// Works on the text alone: "/a/./b//../c" becomes "/a/c", "." becomes "" for the current
// directory, and a trailing slash is lost. A relative path keeps its leading "..".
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

std::string MemoryPlatform::Parent(const std::string& key) {
  size_t slash = key.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : key.substr(0, slash);
}

// Each part is matched against the kept paths below the part before it, so that a path
// spelt in any letter case reaches the node made first.
std::string MemoryPlatform::Locate(const std::string& path) const {
  std::string normalized = Normalize(path);
  if (!ignoreLetterCase_) return normalized;
  std::string key;
  size_t start = 0;
  if (normalized.starts_with('/')) {
    key = "/";
    start = 1;
  }
  while (start < normalized.size()) {
    size_t end = std::min(normalized.find('/', start), normalized.size());
    std::string candidate = key;
    if (!candidate.empty() && candidate != "/") candidate += '/';
    candidate += normalized.substr(start, end - start);
    auto kept = folded_.find(Folded(candidate));
    // An unknown part keeps the caller's spelling; a known one takes the kept spelling, so with
    // "Dir" made, "DIR/x" gives "Dir/x". Locating a key again therefore returns the same key.
    key = kept == folded_.end() ? candidate : kept->second;
    start = end + 1;
  }
  return key;
}

MemoryPlatform::Node& MemoryPlatform::Insert(const std::string& key) {
  // emplace leaves an existing entry alone, so the first spelling stays the key.
  if (ignoreLetterCase_) folded_.emplace(Folded(key), key);
  Node& node = nodes_[key];
  if (node.id == 0) node.id = ++lastId_;
  return node;
}

FileIdentity MemoryPlatform::IdentityOf(const std::string& key) const {
  // Ids 1 and 2 stand for the current directory and the root, which need no node; Insert must not
  // hand them out.
  if (key.empty()) return {0, 1};
  if (key == "/") return {0, 2};
  return {0, nodes_.at(key).id};
}

std::optional<MemoryPlatform::FaultEffect> MemoryPlatform::Meet(FileCall call,
                                                                const std::string& key,
                                                                int64_t offset, int64_t length) {
  for (ArmedFault& armed : faults_) {
    const Fault& fault = armed.fault;
    if (fault.call != call || Locate(fault.path) != key) continue;
    // Only a range that contains the offset counts: for 600, a read of 512 bytes at 512 does,
    // while one of 600 bytes at 0 stops just short.
    if (fault.covering >= 0 && (offset > fault.covering || offset + length <= fault.covering))
      continue;
    ++armed.calls;
    // Calls are counted per fault, starting at 1; with nth 2 and repeats set it strikes on the
    // second call and every later one. Faults after the one that strikes do not count this call.
    if (armed.calls == fault.nth || (fault.repeats && armed.calls > fault.nth)) {
      return fault.effect;
    }
  }
  return std::nullopt;
}

bool MemoryPlatform::IsDirectory(const std::string& key) const {
  if (key.empty() || key == "/") return true;
  auto found = nodes_.find(key);
  return found != nodes_.end() && found->second.isDirectory;
}

void MemoryPlatform::AddFile(const std::string& path, std::vector<uint8_t> contents) {
  // No parent is made: after AddFile("a/b") alone the file opens, but CreateOutput("a/c") fails
  // because "a" is no directory.
  Node& node = Insert(Locate(path));
  node.isDirectory = false;
  node.contents = std::move(contents);
}

void MemoryPlatform::AddDirectory(const std::string& path) {
  Insert(Locate(path)).isDirectory = true;
}

void MemoryPlatform::MakeSparse(const std::string& path, int64_t size) {
  Insert(Locate(path)).sparseSize = size;
}

const MemoryPlatform::Node* MemoryPlatform::Find(const std::string& path) const {
  auto found = nodes_.find(Locate(path));
  return found == nodes_.end() ? nullptr : &found->second;
}

std::unique_ptr<RandomAccessFile> MemoryPlatform::OpenSource(const std::string& path) {
  std::string key = Locate(path);
  const Node* node = Find(key);
  if (node == nullptr || node->isDirectory) return nullptr;
  if (Meet(FileCall::kOpen, key)) return nullptr;
  return std::make_unique<Source>(*node, *this, key, IdentityReachedBy(path, key));
}

std::unique_ptr<WritableFile> MemoryPlatform::CreateOutput(const std::string& path) {
  requestedPaths_.push_back(path);
  std::string key = Locate(path);
  if (key.empty() || path.ends_with('/') || IsDirectory(key) || !IsDirectory(Parent(key)) ||
      Refuses(path)) {
    return nullptr;
  }
  if (Meet(FileCall::kOpen, key)) return nullptr;
  createdOutputs_.push_back(key);
  Node& node = Insert(key);
  Node replaced;
  replaced.creations = node.creations + 1;
  replaced.id = node.id;
  node = std::move(replaced);
  return std::make_unique<Output>(node, *this, key, IdentityReachedBy(path, key));
}

NewOutput MemoryPlatform::CreateNewOutput(const std::string& path) {
  std::string key = Locate(path);
  if (key.empty() || key == "/" || nodes_.contains(key)) {
    requestedPaths_.push_back(path);
    return {nullptr, true};
  }
  if (Refuses(path)) {
    requestedPaths_.push_back(path);
    return {nullptr, false, true};
  }
  return {CreateOutput(path), false};
}

MakeDirResult MemoryPlatform::MakeDirectory(const std::string& path) {
  requestedPaths_.push_back(path);
  std::string key = Locate(path);
  if (key.empty() || key == "/" || nodes_.contains(key)) return MakeDirResult::kExists;
  if (Refuses(path)) return MakeDirResult::kNameRefused;
  if (!IsDirectory(Parent(key))) {
    return nodes_.contains(Parent(key)) ? MakeDirResult::kFailed : MakeDirResult::kParentMissing;
  }
  Insert(key).isDirectory = true;
  return MakeDirResult::kMade;
}

// Paths stand for files here: a node is reached by one kept path only.
PathLookup MemoryPlatform::IdentifyPath(const std::string& path) {
  std::string key = Locate(path);
  if (!IsDirectory(key) && !nodes_.contains(key)) return {};
  return {true, IsDirectory(key), IdentityReachedBy(path, key)};
}

std::optional<std::vector<std::string>> MemoryPlatform::FolderNames(const std::string& path) {
  if (!listFolders_) return std::nullopt;
  std::string key = Locate(path);
  if (!IsDirectory(key)) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& [kept, node] : nodes_) {
    if (kept != key && Parent(kept) == key) names.push_back(kept.substr(kept.rfind('/') + 1));
  }
  return names;
}

std::vector<std::string> MemoryPlatform::RefusedNameForms(const std::string& name) const {
  if (!unicodeDrive_) return {};
  return WindowsNameForms(name);
}

bool MemoryPlatform::Refuses(const std::string& path) const {
  if (!unicodeDrive_) return false;
  std::string name = Normalize(path);
  name = name.substr(name.rfind('/') + 1);
  auto beyondAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x7F; };
  if (asciiDrive_ && std::any_of(name.begin(), name.end(), beyondAscii)) return true;
  return !IsUtf8(name) || name.find_first_of(":*?\"<>|\\") != std::string::npos;
}

FileIdentity MemoryPlatform::IdentityReachedBy(const std::string& path, const std::string& key) {
  if (!unicodeDrive_) return IdentityOf(key);
  auto [spelling, added] = spellings_.try_emplace(Normalize(path), lastId_ + 1);
  if (added) ++lastId_;
  return {0, spelling->second};
}

std::string MemoryPlatform::ComparedName(std::string path) const {
  return ignoreLetterCase_ ? Folded(std::move(path)) : path;
}

void MemoryPlatform::SetFileTime(const std::string& path, PackedDateTime time) {
  auto found = nodes_.find(Locate(path));
  if (found != nodes_.end() && !found->second.isDirectory) {
    found->second.time = time;
  }
}

// Records directory times too, so that tests can see what the walk asked for; the Linux
// variant keeps none.
void MemoryPlatform::SetDirTime(const std::string& path, PackedDateTime time) {
  auto found = nodes_.find(Locate(path));
  if (found != nodes_.end() && found->second.isDirectory) found->second.time = time;
}

bool MemoryPlatform::WriteStandardOutput(std::string_view bytes) {
  if (standardOutputFails_) return false;
  // A sink takes the bytes instead of standardOutput_, which then does not grow.
  if (standardOutputSink_) {
    standardOutputSink_(bytes);
    return true;
  }
  standardOutput_.append(bytes);
  return true;
}

void MemoryPlatform::WriteStandardError(std::string_view bytes) { standardError_.append(bytes); }

}  // namespace skavn
