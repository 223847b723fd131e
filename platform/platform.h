#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/packed_date_time.h"

namespace skavn {

// What the system says a file is: equal for every path that reaches the same file or
// directory, through letter case on a system that ignores it, a hard or symbolic link, or
// another spelling of the path. Two numbers, as the system variant gives them (a device and
// an inode, a volume and a file index), so that keeping one per file costs a few bytes.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a system write or close came to; the streams turn it into their status codes.
enum class IoResult { kOk, kFailed, kDiskFull };

// A source file opened read-only, without restricting other readers or writers.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // The size in bytes, or -1 when the system cannot tell.
  virtual int64_t Size() = 0;
  // Reads up to `length` bytes at `offset`: the number read, 0 at the end of the file, -1 on
  // failure.
  virtual int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) = 0;
  virtual std::optional<FileIdentity> Identity() = 0;
};

// A file created for writing; an existing file of that name is replaced.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data`, going on after short writes until done or failed.
  virtual IoResult Write(const uint8_t* data, size_t length) = 0;
  // Gives the open file its last-modification time, after its last write so that no write
  // changes it again. False where the system cannot do that on an open file: the caller then
  // sets it by path once the file is closed, as SetFileTime does.
  virtual bool SetModificationTime(PackedDateTime /*time*/) { return false; }
  virtual IoResult Close() = 0;
  // Asked while the file is open.
  virtual std::optional<FileIdentity> Identity() = 0;
};

// kExists: something of that name is there already, a directory or not. kNameRefused: the
// file system cannot hold the name itself (its bytes or its characters), wherever it goes.
enum class MakeDirResult { kMade, kExists, kParentMissing, kNameRefused, kFailed };

// A file created only where no file or directory of its name was there.
struct NewOutput {
  // nullptr when the file was not created.
  std::unique_ptr<WritableFile> file;
  // Whether that was because the name may be taken: the caller looks at what is there.
  bool nameTaken = false;
  // Whether that was because the file system cannot hold the name itself.
  bool nameRefused = false;
};

// What is at a path, as far as the system can tell.
struct PathLookup {
  // Something is, or may be, there.
  bool found = false;
  bool directory = false;
  // None when the system cannot say what is there: such a name is never free.
  std::optional<FileIdentity> identity;
};

// Everything the program asks of the operating system. Each system has one implementation,
// chosen by the build; nothing outside platform/ includes a system header.
class Platform {
 public:
  virtual ~Platform() = default;

  // The arguments after the program's name, as the program's texts. A system that hands the
  // program wide characters keeps them, so that the paths made from the arguments reach the
  // files that they name.
  virtual std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }

  // nullptr when the file cannot be opened or is no regular file; a FIFO, socket or device
  // is refused without waiting for a writer.
  virtual std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) = 0;
  // nullptr when the file cannot be created.
  virtual std::unique_ptr<WritableFile> CreateOutput(const std::string& path) = 0;
  // Creates the file only where nothing of its name is there, so that the common case costs
  // no look before it. A system that cannot do that reports every name as possibly taken.
  virtual NewOutput CreateNewOutput(const std::string& /*path*/) { return {nullptr, true}; }
  // Creates one directory level.
  virtual MakeDirResult MakeDirectory(const std::string& path) = 0;
  virtual PathLookup IdentifyPath(const std::string& path) = 0;
  // The names a folder holds, as the file system spells them. None where the system does not
  // list folders for the run, or the listing failed: the run then goes by identities alone.
  virtual std::optional<std::vector<std::string>> FolderNames(const std::string& /*path*/) {
    return std::nullopt;
  }
  // Sets the last-modification time of an existing file; a failure leaves it alone. The time
  // setters are given known times only: what 0 means is settled above this layer.
  virtual void SetFileTime(const std::string& path, PackedDateTime time) = 0;
  // Gives a directory its times where the system does that; elsewhere it does nothing.
  virtual void SetDirTime(const std::string& path, PackedDateTime time) = 0;

  // Writes bytes to standard output; false when the system refuses them.
  virtual bool WriteStandardOutput(std::string_view bytes) = 0;
  virtual void WriteStandardError(std::string_view bytes) = 0;

  // The separator that the program appends to paths.
  virtual char Separator() const = 0;
  // Whether a character separates directories in this system's paths.
  virtual bool IsSeparator(char c) const = 0;
  // Whether a path text ends in a separator. Where a character of the system's code page may
  // end in the byte of "\", that byte alone does not say so.
  virtual bool EndsWithSeparator(const std::string& path) const {
    return !path.empty() && IsSeparator(path.back());
  }
  virtual std::string_view LineEnd() const = 0;
  // Rewrites an entry name that this system could not store as an ordinary file of that
  // name; most systems store every name as it is.
  virtual void MakeNameSafe(std::string& /*name*/) const {}
  // The names tried in turn instead of one the file system refused (`nameRefused`,
  // `kNameRefused`), each different from the name and the ones before it; none where the
  // system has no other form.
  virtual std::vector<std::string> RefusedNameForms(const std::string& /*name*/) const {
    return {};
  }
  // A path as this system compares it: names that it takes for one name give one text.
  // Folding too little only costs time; the run never relies on it to find a name free.
  virtual std::string ComparedName(std::string path) const { return path; }
};

// The variant that the build chose for this system.
Platform& SystemPlatform();

}  // namespace skavn
