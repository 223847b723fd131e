// The OS/2 variant of the system layer: the control-program file calls, "\" as the appended
// separator ("/" accepted too), CR LF line ends, and times for directories as well as files.
#define INCL_DOSFILEMGR
#define INCL_DOSERRORS
#define INCL_DOSMODULEMGR
// LONGLONG as a 64-bit integer, not as the pair of halves that the header gives otherwise.
#define INCL_LONGLONG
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

// The 64-bit file calls, which DOSCALLS has from Warp Server for e-business on. They are
// looked up by ordinal when first needed: an import of them would keep the program from
// loading on the versions before, where it goes on with the 32-bit calls.
constexpr ULONG kDosOpenLOrdinal = 981;
constexpr ULONG kDosSetFilePtrLOrdinal = 988;
using DosOpenLCall = APIRET(APIENTRY*)(PCSZ, PHFILE, PULONG, LONGLONG, ULONG, ULONG, ULONG, PEAOP2);
using DosSetFilePtrLCall = APIRET(APIENTRY*)(HFILE, LONGLONG, ULONG, PLONGLONG);

struct LargeFileCalls {
  DosOpenLCall open = nullptr;
  DosSetFilePtrLCall setFilePointer = nullptr;
};

template <typename Call>
Call DoscallsProc(HMODULE doscalls, ULONG ordinal) {
  PFN address = nullptr;
  if (DosQueryProcAddr(doscalls, ordinal, nullptr, &address) != NO_ERROR) return nullptr;
  // The address is the call's own, handed back under a common type; the pointer without
  // parameters between the two tells the compiler that the conversion is meant.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(address));
}

// Both calls or neither, so that every file is opened and moved by calls of one width.
const std::optional<LargeFileCalls>& SystemLargeFileCalls() {
  static const std::optional<LargeFileCalls> calls = []() -> std::optional<LargeFileCalls> {
    HMODULE doscalls = 0;
    if (DosQueryModuleHandle("DOSCALLS", &doscalls) != NO_ERROR) return std::nullopt;
    LargeFileCalls found{DoscallsProc<DosOpenLCall>(doscalls, kDosOpenLOrdinal),
                         DoscallsProc<DosSetFilePtrLCall>(doscalls, kDosSetFilePtrLOrdinal)};
    if (found.open == nullptr || found.setFilePointer == nullptr) return std::nullopt;
    return found;
  }();
  return calls;
}

// Opened through DosOpenL where the system has it, the open that OS/2 gives for files past
// 2 GiB: outputs too, as a stream's file may grow past that.
APIRET OpenFile(const std::string& path, HFILE& file, ULONG openFlags, ULONG openMode) {
  ULONG action = 0;
  if (const auto& large = SystemLargeFileCalls()) {
    return large->open(path.c_str(), &file, &action, 0, FILE_NORMAL, openFlags, openMode, nullptr);
  }
  return DosOpen(path.c_str(), &file, &action, 0, FILE_NORMAL, openFlags, openMode, nullptr);
}

// The position that the file pointer reaches, or -1. Without the 64-bit calls it neither
// reaches nor reports a position that a LONG cannot hold: on such a system nothing of a
// file from 2 GiB on can be read, not even where it ends.
int64_t MoveFilePointer(HFILE file, int64_t offset, ULONG origin) {
  if (const auto& large = SystemLargeFileCalls()) {
    LONGLONG at = 0;
    return large->setFilePointer(file, offset, origin, &at) == NO_ERROR ? at : -1;
  }
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  ULONG at = 0;
  if (DosSetFilePtr(file, static_cast<LONG>(offset), origin, &at) != NO_ERROR) return -1;
  return at <= INT32_MAX ? static_cast<int64_t>(at) : -1;
}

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

// The size is taken once, at the open that it decides.
class Os2SourceFile final : public RandomAccessFile {
 public:
  Os2SourceFile(HFILE file, int64_t size, std::optional<FileIdentity> identity)
      : file_(file), size_(size), identity_(identity) {}
  ~Os2SourceFile() override { DosClose(file_); }

  int64_t Size() override { return size_; }

  int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) override {
    if (offset < 0 || MoveFilePointer(file_, offset, FILE_BEGIN) != offset) return -1;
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
  int64_t size_;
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
    if (OpenFile(path, file, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                 OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY) != NO_ERROR) {
      return nullptr;
    }
    // A pipe or a device would be read as it comes, or wait for its writer. A file whose end
    // the file pointer cannot reach (without the 64-bit calls, one of 2 GiB or more) cannot be
    // read as the container needs; refused at the open, it ends the run before anything is
    // made.
    int64_t size = IsPlainFile(file) ? MoveFilePointer(file, 0, FILE_END) : -1;
    if (size < 0) {
      DosClose(file);
      return nullptr;
    }
    return std::make_unique<Os2SourceFile>(file, size, FullNameIdentity(path));
  }

  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    HFILE file = 0;
    if (OpenFile(path, file, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                 OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY) != NO_ERROR) {
      return nullptr;
    }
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
  static bool IsPlainFile(HFILE file) {
    ULONG type = 0;
    ULONG attributes = 0;
    return DosQueryHType(file, &type, &attributes) == NO_ERROR && (type & 0xFF) == HANDTYPE_FILE;
  }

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
