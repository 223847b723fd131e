#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace skavn {

// The system layer in memory: sources come from byte buffers, and output files, directories
// and times go into an in-memory tree. Tests and the fuzzer run the core over it unchanged.
class MemoryPlatform final : public Platform {
 public:
  struct Node {
    bool isDirectory = false;
    std::vector<uint8_t> contents;
    // Bytes written since the file was last created, also when contents are discarded.
    int64_t size = 0;
    // How often the file was created (an existing file is replaced).
    int creations = 0;
    PackedDateTime time = 0;
    // The size reported for a source when it is more than its contents, as for a sparse file.
    int64_t sparseSize = -1;
    // What the node is known by, kept when the file is replaced.
    uint64_t id = 0;
  };

  // Paths are kept with "/" separators and without "." parts; "" is the current directory.
  static std::string Normalize(const std::string& path);
  // From now on names that differ only in letter case name one file, which keeps the case it
  // was made with, as on the file systems of Win32 and OS/2.
  void IgnoreLetterCase() { ignoreLetterCase_ = true; }
  // From now on the tree acts as exFAT or NTFS reached through FUSE: letter case is ignored,
  // a name whose bytes are no UTF-8 or that holds a character Windows forbids is refused, a
  // file is numbered anew for each spelling of the path that reaches it, and folders can be
  // listed. Names that are refused are written in the Win32 build's form, in UTF-8.
  void ActAsUnicodeDrive() {
    ignoreLetterCase_ = true;
    unicodeDrive_ = true;
    listFolders_ = true;
  }
  // As ActAsUnicodeDrive, but every byte beyond ASCII is refused as well, as FAT through
  // fusefat does; such names are written in the Win32 build's form with those bytes escaped.
  void ActAsAsciiDrive() {
    ActAsUnicodeDrive();
    asciiDrive_ = true;
  }
  // From now on folders can be listed, as on Linux.
  void ListFolders() { listFolders_ = true; }

  void AddFile(const std::string& path, std::vector<uint8_t> contents);
  void AddDirectory(const std::string& path);
  // The file at `path` reports `size` bytes from now on, those past its contents reading as
  // zeros, as a sparse file does.
  void MakeSparse(const std::string& path, int64_t size);
  // The node at a path, or nullptr.
  const Node* Find(const std::string& path) const;
  const std::map<std::string, Node>& Nodes() const { return nodes_; }

  const std::string& StandardOutput() const { return standardOutput_; }
  const std::string& StandardError() const { return standardError_; }
  // How often the source's bytes were fetched from the "disk".
  int64_t SourceReads() const { return sourceReads_; }
  // How many bytes those fetches gave.
  int64_t SourceBytesRead() const { return sourceBytesRead_; }

  // Failures to simulate: writes beyond this many bytes of output fail as on a full disk.
  void FailWritesAfter(int64_t bytes) { writeLimit_ = bytes; }
  // What the system may do to one call on a file. The interface has no seek of its own: a
  // read carries its position, so a failed seek is a failed read here.
  // kOpen is the opening of a source or the creation of an output file.
  enum class FileCall { kOpen, kRead, kWrite, kClose };
  enum class FaultEffect {
    kFail,
    // A read gives half of what was asked (at least one byte); a write puts half of its
    // bytes on the disk and then fails, as the system's write does once its retries fail.
    kCutShort,
    // A write puts half of its bytes on the disk and then reports the disk full; a close
    // reports it as a file system that writes on close would.
    kDiskFull,
    // A read finds the file ended there, as for a source cut since its size was taken.
    kEnded,
  };
  struct Fault {
    FileCall call;
    // The file's path as the run names it.
    std::string path;
    // The call it meets, counted from 1 over the calls on files of that path.
    int nth = 1;
    FaultEffect effect = FaultEffect::kFail;
    // Reads only: only those that take in this byte of the file are counted.
    int64_t covering = -1;
    // Whether every later call that counts meets it too.
    bool repeats = false;
  };
  void Inject(Fault fault) { faults_.push_back({std::move(fault), 0}); }
  void FailStandardOutput() { standardOutputFails_ = true; }
  // Counts what output files receive without keeping it, for runs that may write far more
  // than they read.
  void DiscardContents() { discardContents_ = true; }
  // Hands standard output to `sink` as it is written instead of keeping it.
  void SetStandardOutputSink(std::function<void(std::string_view)> sink) {
    standardOutputSink_ = std::move(sink);
  }
  // Every path the run asked to create or stamp, as it was given.
  const std::vector<std::string>& RequestedPaths() const { return requestedPaths_; }
  // The kept paths of the files created as output.
  const std::vector<std::string>& CreatedOutputs() const { return createdOutputs_; }

  std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) override;
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override;
  NewOutput CreateNewOutput(const std::string& path) override;
  MakeDirResult MakeDirectory(const std::string& path) override;
  PathLookup IdentifyPath(const std::string& path) override;
  std::optional<std::vector<std::string>> FolderNames(const std::string& path) override;
  std::vector<std::string> RefusedNameForms(const std::string& name) const override;
  void SetFileTime(const std::string& path, PackedDateTime time) override;
  void SetDirTime(const std::string& path, PackedDateTime time) override;
  bool WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  char Separator() const override { return '/'; }
  bool IsSeparator(char c) const override { return c == '/'; }
  std::string_view LineEnd() const override { return "\n"; }
  std::string ComparedName(std::string path) const override;

 private:
  class Source;
  class Output;

  // The kept path of the node that `path` reaches, or where a new one would be kept.
  std::string Locate(const std::string& path) const;
  // The effect that a call on the file kept at `key` meets, if any; counts the call.
  std::optional<FaultEffect> Meet(FileCall call, const std::string& key, int64_t offset = -1,
                                  int64_t length = 0);
  Node& Insert(const std::string& key);
  FileIdentity IdentityOf(const std::string& key) const;
  bool IsDirectory(const std::string& key) const;
  static std::string Parent(const std::string& key);
  // Whether the drive refuses the last name of `path`.
  bool Refuses(const std::string& path) const;
  // What a file reached by `path` is known by: its node's number, or on a drive that numbers
  // each spelling anew, the spelling's.
  FileIdentity IdentityReachedBy(const std::string& path, const std::string& key);

  std::map<std::string, Node> nodes_;
  // The kept path of each node by its path in upper case, while letter case is ignored.
  std::map<std::string, std::string> folded_;
  bool ignoreLetterCase_ = false;
  bool unicodeDrive_ = false;
  bool asciiDrive_ = false;
  bool listFolders_ = false;
  // The number of each spelling of a path, on a drive that numbers them.
  std::map<std::string, uint64_t> spellings_;
  // The current directory and "/" are known by 1 and 2.
  uint64_t lastId_ = 2;
  std::string standardOutput_;
  std::string standardError_;
  int64_t sourceReads_ = 0;
  int64_t sourceBytesRead_ = 0;
  int64_t bytesWritten_ = 0;
  int64_t writeLimit_ = -1;
  bool standardOutputFails_ = false;
  bool discardContents_ = false;
  std::function<void(std::string_view)> standardOutputSink_;
  std::vector<std::string> requestedPaths_;
  std::vector<std::string> createdOutputs_;
  struct ArmedFault {
    Fault fault;
    int calls;
  };
  std::vector<ArmedFault> faults_;
};

}  // namespace skavn
