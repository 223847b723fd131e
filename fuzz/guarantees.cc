#include "fuzz/guarantees.h"

#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fuzz/listing_check.h"
#include "platform/memory/memory_platform.h"

namespace skavn::fuzz {

namespace {

AccountingHooks hooks;

// Keeps the check's own work out of the caller's memory count while it lasts.
class Paused {
 public:
  Paused() {
    if (hooks.pause) hooks.pause();
  }
  ~Paused() {
    if (hooks.resume) hooks.resume();
  }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

// The in-memory platform with its bookkeeping left out of the memory count: what the
// in-memory "disk" holds is no memory of the program's.
class UncountedPlatform final : public Platform {
 public:
  explicit UncountedPlatform(MemoryPlatform& inner) : inner_(inner) {}

  std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) override {
    Paused paused;
    return inner_.OpenSource(path);
  }
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    Paused paused;
    return inner_.CreateOutput(path);
  }
  MakeDirResult MakeDirectory(const std::string& path) override {
    Paused paused;
    return inner_.MakeDirectory(path);
  }
  std::optional<FileIdentity> IdentifyPath(const std::string& path) override {
    Paused paused;
    return inner_.IdentifyPath(path);
  }
  void SetFileTime(const std::string& path, PackedDateTime time) override {
    Paused paused;
    inner_.SetFileTime(path, time);
  }
  void SetDirTime(const std::string& path, PackedDateTime time) override {
    Paused paused;
    inner_.SetDirTime(path, time);
  }
  bool WriteStandardOutput(std::string_view bytes) override {
    Paused paused;
    return inner_.WriteStandardOutput(bytes);
  }
  void WriteStandardError(std::string_view bytes) override {
    Paused paused;
    inner_.WriteStandardError(bytes);
  }
  char Separator() const override { return inner_.Separator(); }
  bool IsSeparator(char c) const override { return inner_.IsSeparator(c); }
  std::string_view LineEnd() const override { return inner_.LineEnd(); }

 private:
  MemoryPlatform& inner_;
};

constexpr char kSource[] = "in.cfb";
constexpr char kTarget[] = "out";

// Every path below the target, made of parts that name neither the directory itself nor a
// parent, and hold no separator of any system.
std::string CheckPath(const std::string& path) {
  std::string prefix = std::string(kTarget) + "/";
  if (path == kTarget) return "";  // the target directory itself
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

// The listed name field may carry the listing's padding; the file may end in blanks itself.
const MemoryPlatform::Node* FindListed(const MemoryPlatform& platform, std::string name) {
  for (;;) {
    const MemoryPlatform::Node* node = platform.Find(std::string(kTarget) + "/" + name);
    if (node != nullptr || name.empty() || name.back() != ' ') return node;
    name.pop_back();
  }
}

std::string CheckTree(const MemoryPlatform& platform, const std::vector<uint8_t>& source,
                      const ListingCheck& listing) {
  for (const auto& [path, node] : platform.Nodes()) {
    if (path == kSource) {
      if (node.contents != source) return "the source was written";
      continue;
    }
    if (path != kTarget && !path.starts_with(std::string(kTarget) + "/")) {
      return "a node outside the target: " + path;
    }
    if (node.size > 2 * static_cast<int64_t>(source.size())) {
      return "a file larger than twice the input: " + path;
    }
  }
  for (const std::string& path : platform.RequestedPaths()) {
    std::string failure = CheckPath(path);
    if (!failure.empty()) return failure;
  }
  for (const auto& [name, size] : listing.CompleteFiles()) {
    const MemoryPlatform::Node* node = FindListed(platform, name);
    if (node == nullptr || node->isDirectory) return "a listed stream has no file: " + name;
    // A name written twice holds the later stream; its size is the later line's.
    if (node->creations == 1 && node->size != (size < 0 ? 0 : size)) {
      return "a file listed before the end is incomplete: " + name;
    }
  }
  return "";
}

}  // namespace

void SetAccountingHooks(AccountingHooks newHooks) { hooks = newHooks; }

std::string CheckGuarantees(const uint8_t* data, size_t size) {
  Paused paused;
  std::vector<uint8_t> source(data, data + size);
  MemoryPlatform memory;
  memory.DiscardContents();
  memory.AddFile(kSource, source);
  ListingCheck listing;
  memory.SetStandardOutputSink([&listing](std::string_view bytes) { listing.Consume(bytes); });
  UncountedPlatform platform(memory);

  int status;
  {
    if (hooks.resume) hooks.resume();
    status = Run({kSource, kTarget}, platform);
    if (hooks.pause) hooks.pause();
  }
  if (status != 0 && status != 99) return "exit status " + std::to_string(status);
  std::string failure = listing.Finish(status);
  if (failure.empty()) failure = CheckTree(memory, source, listing);
  return failure;
}

}  // namespace skavn::fuzz
