// The OS/2 variant of the system layer: the control-program file calls, "\" as the appended
// separator ("/" accepted too), CR LF line ends, and times for directories as well as files.
#define INCL_DOSFILEMGR
#define INCL_DOSERRORS
#include <os2.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/packed_date_time.h"
#include "platform/platform.h"
#include "platform/windows_names.h"

namespace skavn {

namespace {

// DosWrite and DosRead take 32-bit counts; larger pieces go in several calls.
constexpr size_t kLargestTransfer = 1 << 30;

// The date and time words of the file system, as the level 1 record holds them.
struct LocalWords {
  USHORT date = 0;
  USHORT time = 0;
};

IoResult WriteError(APIRET rc) {
  return rc == ERROR_DISK_FULL ? IoResult::kDiskFull : IoResult::kFailed;
}

IoResult WriteAll(HFILE file, const uint8_t* data, size_t length) {
  while (length > 0) {
    ULONG piece = static_cast<ULONG>(length < kLargestTransfer ? length : kLargestTransfer);
    ULONG written = 0;
    APIRET rc = DosWrite(file, const_cast<uint8_t*>(data), piece, &written);
    if (rc != NO_ERROR) return WriteError(rc);
    // OS/2 reports a full disk as a short write.
    if (written == 0) return IoResult::kDiskFull;
    data += written;
    length -= written;
  }
  return IoResult::kOk;
}

// OS/2 keeps file times as local date and time; the packed fields are UTC. false when the
// local time falls outside the years that the words can hold.
bool ToLocalWords(PackedDateTime time, LocalWords& words) {
  auto seconds = static_cast<std::time_t>(PackedToUnixSeconds(time));
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return false;
  int year = local->tm_year + 1900;
  if (year < kFirstPackedYear || year > kLastPackedYear) return false;
  PackedDateTime packed = PackDateTime(
      {year, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec});
  words.date = DateWord(packed);
  words.time = TimeWord(packed);
  return true;
}

template <typename Word>
void Store(Word& field, USHORT value) {
  static_assert(sizeof(Word) == sizeof(USHORT));
  std::memcpy(&field, &value, sizeof value);
}

void StoreWords(FDATE& date, FTIME& time, const LocalWords& words) {
  Store(date, words.date);
  Store(time, words.time);
}

// A path as OS/2's file systems compare it: without regard to letter case, "/" read as "\".
std::string Folded(std::string path) {
  for (char& c : path) {
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return path;
}

// OS/2 gives a file no identity of its own; its file systems keep one file per full name,
// whatever the letter case, so that name, folded, stands for the file. Where the system
// cannot give the full name (a path past its length limit), the path's own text, folded,
// stands for it: such a name is never taken for free because it could not be expanded.
std::string FullName(const std::string& path) {
  char full[CCHMAXPATH];
  if (DosQueryPathInfo(path.c_str(), FIL_QUERYFULLNAME, full, sizeof full) != NO_ERROR) {
    return Folded(path);
  }
  return Folded(full);
}

// Each full name gets a number the first time it is asked for, so that the run keeps two
// numbers per file, as on the systems that give files identities, and not a name.
class FullNames {
 public:
  FileIdentity IdentityOf(const std::string& path) {
    auto kept = numbers_.try_emplace(FullName(path), numbers_.size() + 1).first;
    return {0, kept->second};
  }

 private:
  std::unordered_map<std::string, uint64_t> numbers_;
};

FullNames& KnownFullNames() {
  static FullNames names;
  return names;
}

FileIdentity FullNameIdentity(const std::string& path) { return KnownFullNames().IdentityOf(path); }

class Os2SourceFile final : public RandomAccessFile {
 public:
  Os2SourceFile(HFILE file, std::optional<FileIdentity> identity)
      : file_(file), identity_(identity) {}
  ~Os2SourceFile() override { DosClose(file_); }

  int64_t Size() override {
    ULONG end = 0;
    if (DosSetFilePtr(file_, 0, FILE_END, &end) != NO_ERROR) return -1;
    return static_cast<int64_t>(end);
  }

  int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) override {
    // The 32-bit file pointer cannot reach further; the container's positions never do.
    if (offset < 0 || offset > INT32_MAX) return -1;
    ULONG at = 0;
    if (DosSetFilePtr(file_, static_cast<LONG>(offset), FILE_BEGIN, &at) != NO_ERROR) return -1;
    auto wanted = static_cast<ULONG>(length < static_cast<int64_t>(kLargestTransfer)
                                         ? length
                                         : static_cast<int64_t>(kLargestTransfer));
    ULONG got = 0;
    if (DosRead(file_, buffer, wanted, &got) != NO_ERROR) return -1;
    return got;
  }

  std::optional<FileIdentity> Identity() override { return identity_; }

 private:
  HFILE file_;
  std::optional<FileIdentity> identity_;
};

class Os2OutputFile final : public WritableFile {
 public:
  Os2OutputFile(HFILE file, std::optional<FileIdentity> identity)
      : file_(file), identity_(identity) {}
  ~Os2OutputFile() override { Close(); }

  IoResult Write(const uint8_t* data, size_t length) override {
    return WriteAll(file_, data, length);
  }

  IoResult Close() override {
    if (!open_) return IoResult::kOk;
    open_ = false;
    APIRET rc = DosClose(file_);
    return rc == NO_ERROR ? IoResult::kOk : WriteError(rc);
  }

  std::optional<FileIdentity> Identity() override { return identity_; }

 private:
  HFILE file_;
  bool open_ = true;
  std::optional<FileIdentity> identity_;
};

class Os2Platform final : public Platform {
 public:
  std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) override {
    HFILE file = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(path.c_str(), &file, &action, 0, FILE_NORMAL,
                        OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR) return nullptr;
    // A pipe or a device would be read as it comes, or wait for its writer.
    ULONG type = 0;
    ULONG attributes = 0;
    if (DosQueryHType(file, &type, &attributes) != NO_ERROR || (type & 0xFF) != HANDTYPE_FILE) {
      DosClose(file);
      return nullptr;
    }
    return std::make_unique<Os2SourceFile>(file, FullNameIdentity(path));
  }

  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    HFILE file = 0;
    ULONG action = 0;
    APIRET rc =
        DosOpen(path.c_str(), &file, &action, 0, FILE_NORMAL,
                OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY, nullptr);
    if (rc != NO_ERROR) return nullptr;
    return std::make_unique<Os2OutputFile>(file, FullNameIdentity(path));
  }

  // OS/2 refuses a directory that is there already as it refuses access.
  MakeDirResult MakeDirectory(const std::string& path) override {
    APIRET rc = DosCreateDir(path.c_str(), nullptr);
    if (rc == NO_ERROR) return MakeDirResult::kMade;
    if (rc == ERROR_ACCESS_DENIED) return MakeDirResult::kExists;
    return rc == ERROR_PATH_NOT_FOUND ? MakeDirResult::kParentMissing : MakeDirResult::kFailed;
  }

  // A name stands for the file whether or not one is there yet: what this run made under it
  // is found by name, as the file systems find it.
  PathLookup IdentifyPath(const std::string& path) override {
    FILESTATUS3 status{};
    bool directory = Query(path, status) && (status.attrFile & FILE_DIRECTORY) != 0;
    return {true, directory, FullNameIdentity(path)};
  }

  // Only the last-write words change: zero words leave creation and last access as they are.
  void SetFileTime(const std::string& path, PackedDateTime time) override {
    LocalWords words;
    FILESTATUS3 status{};
    if (!ToLocalWords(time, words) || !Query(path, status)) return;
    StoreWords(status.fdateCreation, status.ftimeCreation, LocalWords{});
    StoreWords(status.fdateLastAccess, status.ftimeLastAccess, LocalWords{});
    StoreWords(status.fdateLastWrite, status.ftimeLastWrite, words);
    DosSetPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status, 0);
  }

  void SetDirTime(const std::string& path, PackedDateTime time) override {
    LocalWords words;
    FILESTATUS3 status{};
    if (!ToLocalWords(time, words) || !Query(path, status)) return;
    StoreWords(status.fdateCreation, status.ftimeCreation, words);
    StoreWords(status.fdateLastAccess, status.ftimeLastAccess, words);
    StoreWords(status.fdateLastWrite, status.ftimeLastWrite, words);
    DosSetPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status, 0);
  }

  bool WriteStandardOutput(std::string_view bytes) override {
    return WriteAll(HF_STDOUT, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ==
           IoResult::kOk;
  }

  void WriteStandardError(std::string_view bytes) override {
    WriteAll(HF_STDERR, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  char Separator() const override { return '\\'; }
  bool IsSeparator(char c) const override { return c == '\\' || c == '/'; }
  std::string_view LineEnd() const override { return "\r\n"; }
  void MakeNameSafe(std::string& name) const override { MakeWindowsSafeName(name); }
  std::string ComparedName(std::string path) const override { return Folded(std::move(path)); }

 private:
  static bool Query(const std::string& path, FILESTATUS3& status) {
    return DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status) == NO_ERROR;
  }
};

}  // namespace

Platform& SystemPlatform() {
  static Os2Platform platform;
  return platform;
}

}  // namespace skavn
