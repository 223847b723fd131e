// The Win32 console variant of the system layer: the Win32 file API, "\" as the appended separator
// ("/" accepted too), CR LF line ends; paths reach the system as wide_argument.h describes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/packed_date_time.h"
#include "platform/platform.h"
#include "platform/win32/wide_argument.h"
#include "platform/windows_names.h"

// The C run-time's parser of the wide command line, the one that split the narrow argv: the
// arguments are split as before and keep every character. Globbing stays off, as for argv.
extern "C" {
struct StartupInfo {
  int newMode;
};
int __cdecl __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,
                           int expandWildcards, StartupInfo* startup);
}

namespace skavn {

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int64_t kTicksPerSecond = 10'000'000;
// WriteFile takes a 32-bit count; larger pieces go in several calls.
constexpr size_t kLargestWrite = 1 << 30;

// A name byte as the file system compares it: each byte is the Latin-1 character of its value,
// and the file system folds the small letters of Latin-1 (but for ß, whose capital lies beyond
// it, and ÿ) onto their capitals, as it folds a to z.
char ComparedCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (c == '/') return '\\';
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<char>(byte - 0x20);
  return c;
}

IoResult WriteError(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? IoResult::kDiskFull
                                                                     : IoResult::kFailed;
}

IoResult WriteAll(HANDLE handle, const uint8_t* data, size_t length) {
  while (length > 0) {
    DWORD piece = static_cast<DWORD>(length < kLargestWrite ? length : kLargestWrite);
    DWORD written = 0;
    if (!::WriteFile(handle, data, piece, &written, nullptr)) return WriteError(::GetLastError());
    if (written == 0) return IoResult::kDiskFull;
    data += written;
    length -= written;
  }
  return IoResult::kOk;
}

// The packed fields are UTC, and so is a FILETIME: no local-time conversion on the way.
FILETIME FileTimeOf(PackedDateTime time) {
  int64_t ticks = (PackedToUnixSeconds(time) + kSecondsFrom1601To1970) * kTicksPerSecond;
  FILETIME fileTime;
  fileTime.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFF);
  fileTime.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return fileTime;
}

bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The long-path prefix "\\?\" hands the rest of the path to the file system as it is: a "/"
// there is no separator, a "." or ".." part is a name, and no length limit applies.
bool IsVerbatim(const std::wstring& wide) { return wide.starts_with(L"\\\\?\\"); }

// The system's own forms: "\\?\", and "\\.\" with its spellings that take "/" ("//./",
// "//?/"), which the system normalizes itself. Made absolute, such a path would be read as a
// UNC share named "?" or ".".
bool IsDevicePath(const std::wstring& wide) {
  return wide.size() >= 4 && IsPathSeparator(wide[0]) && IsPathSeparator(wide[1]) &&
         (wide[2] == L'.' || wide[2] == L'?') && IsPathSeparator(wide[3]);
}

// Paths may be longer than the 260 characters of the classic path functions: they are made
// absolute and given the prefix that lifts that limit. One in the system's own forms is the
// user's choice and reaches the system as given, and so do the paths below it.
std::wstring SystemPath(const std::wstring& wide) {
  if (IsDevicePath(wide)) return wide;
  DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A pipe or a character device would be read as it comes, or wait for its writer. A volume or
// a whole disk ("\\.\C:", "\\.\PhysicalDrive0") may open as a disk too: a source is read only
// when the file system describes it as a file, and not as a directory or a device.
bool IsRegularFile(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The volume and the file index name a file whatever path reaches it.
std::optional<FileIdentity> IdentityOfOpen(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  uint64_t index = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  return FileIdentity{info.dwVolumeSerialNumber, index};
}

class Win32SourceFile final : public RandomAccessFile {
 public:
  explicit Win32SourceFile(HANDLE handle) : handle_(handle) {}
  ~Win32SourceFile() override { ::CloseHandle(handle_); }

  int64_t Size() override {
    LARGE_INTEGER size;
    return ::GetFileSizeEx(handle_, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
  }

  int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) override {
    // On a handle opened for synchronous access the offset in OVERLAPPED positions the read.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (::ReadFile(handle_, buffer, static_cast<DWORD>(length), &got, &at)) return got;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }

  std::optional<FileIdentity> Identity() override { return IdentityOfOpen(handle_); }

 private:
  HANDLE handle_;
};

class Win32OutputFile final : public WritableFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  ~Win32OutputFile() override { Close(); }

  IoResult Write(const uint8_t* data, size_t length) override {
    return WriteAll(handle_, data, length);
  }

  IoResult Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return IoResult::kOk;
    BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? IoResult::kOk : WriteError(::GetLastError());
  }

  std::optional<FileIdentity> Identity() override {
    if (handle_ == INVALID_HANDLE_VALUE) return std::nullopt;
    return IdentityOfOpen(handle_);
  }

 private:
  HANDLE handle_;
};

class Win32Platform final : public Platform {
 public:
  std::vector<std::string> Arguments(int argc, char** argv) override {
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo startup{0};
    // Only exhausted memory makes it fail; the narrow arguments then serve as far as they are
    // ASCII.
    if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || wide == nullptr) {
      return Platform::Arguments(argc, argv);
    }
    std::vector<WideArgument> given;
    for (int i = 1; i < count; ++i) given.emplace_back(wide[i]);
    // The program reads the source from its first argument and writes below its second.
    if (given.size() > 0) source_ = given[0];
    if (given.size() > 1) target_ = given[1];
    std::vector<std::string> arguments;
    for (const WideArgument& argument : given) arguments.push_back(argument.Text());
    return arguments;
  }

  std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) override {
    // Without backup semantics a directory does not open, as a source must not.
    HANDLE handle = ::CreateFileW(SystemPath(source_.Widened(path)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!IsRegularFile(handle)) {
      ::CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<Win32SourceFile>(handle);
  }

  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    HANDLE handle = ::CreateFileW(OutputPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OutputFile>(handle);
  }

  // A directory in the way is refused as access denied.
  NewOutput CreateNewOutput(const std::string& path) override {
    HANDLE handle = ::CreateFileW(OutputPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return {std::make_unique<Win32OutputFile>(handle), false};
    DWORD error = ::GetLastError();
    return {nullptr, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                         error == ERROR_ACCESS_DENIED};
  }

  MakeDirResult MakeDirectory(const std::string& path) override {
    if (::CreateDirectoryW(OutputPath(path).c_str(), nullptr)) return MakeDirResult::kMade;
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return MakeDirResult::kExists;
    return error == ERROR_PATH_NOT_FOUND ? MakeDirResult::kParentMissing : MakeDirResult::kFailed;
  }

  // A path that the system cannot open for asking is not known to be free.
  PathLookup IdentifyPath(const std::string& path) override {
    // Backup semantics open directories too; no access right is needed to ask.
    HANDLE handle = ::CreateFileW(OutputPath(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      return {true, false, std::nullopt};
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool directory = ::GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::optional<FileIdentity> identity = IdentityOfOpen(handle);
    ::CloseHandle(handle);
    return {true, directory, identity};
  }

  void SetFileTime(const std::string& path, PackedDateTime time) override {
    HANDLE handle = ::CreateFileW(OutputPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    FILETIME lastWrite = FileTimeOf(time);
    ::SetFileTime(handle, nullptr, nullptr, &lastWrite);
    ::CloseHandle(handle);
  }

  // Win32 keeps the times that the file system gives a new directory.
  void SetDirTime(const std::string&, PackedDateTime) override {}

  bool WriteStandardOutput(std::string_view bytes) override {
    return WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE),
                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == IoResult::kOk;
  }

  void WriteStandardError(std::string_view bytes) override {
    WriteAll(::GetStdHandle(STD_ERROR_HANDLE), reinterpret_cast<const uint8_t*>(bytes.data()),
             bytes.size());
  }

  char Separator() const override { return '\\'; }
  bool IsSeparator(char c) const override { return c == '\\' || c == '/'; }
  // A double-byte character of the target's code page may end in the byte of "\" (0x5C):
  // the target's own characters tell. Below the long-path prefix only "\" separates, so a "/"
  // that the user put at the end of such a target is theirs and the program's "\" follows it.
  bool EndsWithSeparator(const std::string& path) const override {
    std::wstring wide = target_.Widened(path);
    if (wide.empty()) return false;
    return wide.back() == L'\\' || (wide.back() == L'/' && !IsVerbatim(wide));
  }
  std::string_view LineEnd() const override { return "\r\n"; }
  void MakeNameSafe(std::string& name) const override { MakeWindowsSafeName(name); }
  // Win32's file systems ignore letter case, of the Latin-1 letters that the names' bytes
  // stand for too; "/" reaches the same folder as "\".
  std::string ComparedName(std::string path) const override {
    for (char& c : path) c = ComparedCharacter(c);
    return path;
  }

 private:
  // Every path but the source's is the target's or one below it.
  std::wstring OutputPath(const std::string& path) const {
    return SystemPath(target_.Widened(path));
  }

  WideArgument source_;
  WideArgument target_;
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace skavn
