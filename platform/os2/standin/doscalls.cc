// The stand-in's OS/2 calls over the host's POSIX file system. A "\" in a path reaches the
// host as "/". Date and time words are local time, as on OS/2, in the host's time zone (TZ).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "os2.h"

namespace {

// Times that DosSetPathInfo gave a directory. OS/2 leaves a directory's times alone when
// entries are added to it; the host does not, so they are put back after each such change.
struct DirectoryTimes {
  timespec lastAccess;
  timespec lastWrite;
};

std::map<std::string, DirectoryTimes>& KeptDirectoryTimes() {
  static std::map<std::string, DirectoryTimes> kept;
  return kept;
}

std::string HostPath(PCSZ path) {
  std::string host(path);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(host).lexically_normal().string();
}

std::string ParentOf(const std::string& hostPath) {
  std::string parent = std::filesystem::path(hostPath).parent_path().string();
  return parent.empty() ? "." : parent;
}

void RestoreParentTimes(const std::string& hostPath) {
  auto kept = KeptDirectoryTimes().find(ParentOf(hostPath));
  if (kept == KeptDirectoryTimes().end()) return;
  timespec times[2] = {kept->second.lastAccess, kept->second.lastWrite};
  ::utimensat(AT_FDCWD, kept->first.c_str(), times, 0);
}

APIRET ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    default:
      return ERROR_OPEN_FAILED;
  }
}

// A missing file and a missing directory on the way to it are told apart as OS/2 does.
APIRET MissingPathError(const std::string& hostPath) {
  struct stat parent {};
  return ::stat(ParentOf(hostPath).c_str(), &parent) == 0 ? ERROR_FILE_NOT_FOUND
                                                          : ERROR_PATH_NOT_FOUND;
}

int HostOpenFlags(ULONG fsOpenFlags, ULONG fsOpenMode) {
  int flags = O_CLOEXEC;
  switch (fsOpenMode & 0x7) {
    case OPEN_ACCESS_WRITEONLY:
      flags |= O_WRONLY;
      break;
    case OPEN_ACCESS_READWRITE:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
      break;
  }
  if ((fsOpenFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW) flags |= O_CREAT;
  if ((fsOpenFlags & 0x0F) == OPEN_ACTION_REPLACE_IF_EXISTS) flags |= O_TRUNC;
  return flags;
}

// The words hold local time with two-second steps; zero words mean "leave unchanged".
timespec HostTime(const FDATE& date, const FTIME& time) {
  USHORT dateWord;
  USHORT timeWord;
  std::memcpy(&dateWord, &date, sizeof dateWord);
  std::memcpy(&timeWord, &time, sizeof timeWord);
  if (dateWord == 0 && timeWord == 0) return {0, UTIME_OMIT};
  std::tm local{};
  local.tm_year = 1980 + (dateWord >> 9) - 1900;
  local.tm_mon = ((dateWord >> 5) & 15) - 1;
  local.tm_mday = dateWord & 31;
  local.tm_hour = timeWord >> 11;
  local.tm_min = (timeWord >> 5) & 63;
  local.tm_sec = (timeWord & 31) * 2;
  local.tm_isdst = -1;
  return {std::mktime(&local), 0};
}

void StoreLocal(std::time_t seconds, FDATE& date, FTIME& time) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  int year = local.tm_year + 1900 - 1980;
  if (year < 0 || year > 127) return;
  auto dateWord = static_cast<USHORT>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  auto timeWord = static_cast<USHORT>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  std::memcpy(&date, &dateWord, sizeof dateWord);
  std::memcpy(&time, &timeWord, sizeof timeWord);
}

// The full name of a path, as OS/2 expands it: absolute, without "." and ".." parts. The
// directory that the process started in plays the root of drive C:, so that a name's length
// counts from there as it would on OS/2 and not from wherever the host keeps that directory;
// paths outside it keep their host form. The host's symbolic links are resolved as well,
// which OS/2's file systems do not have.
std::string FullName(const std::string& hostPath) {
  static const std::filesystem::path drive = std::filesystem::current_path();
  std::error_code error;
  std::filesystem::path full = std::filesystem::weakly_canonical(hostPath, error);
  if (error) full = std::filesystem::absolute(hostPath, error).lexically_normal();
  std::filesystem::path inside = full.lexically_relative(drive);
  if (inside.empty() || *inside.begin() == "..") return full.string();
  std::string name = "C:\\" + (inside == "." ? std::string() : inside.string());
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// OS/2 takes no path whose full name, with its final NUL, passes CCHMAXPATH characters: not
// to open or make it, and not to expand it.
bool PassesPathLimit(const std::string& hostPath) {
  return FullName(hostPath).size() + 1 > CCHMAXPATH;
}

APIRET QueryFullName(PCSZ pszPathName, PVOID pInfoBuf, ULONG cbInfoBuf) {
  std::string full = FullName(HostPath(pszPathName));
  if (full.size() + 1 > CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  if (full.size() + 1 > cbInfoBuf) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pInfoBuf, full.c_str(), full.size() + 1);
  return NO_ERROR;
}

// DosOpen and DosOpenL differ only in the width of the size that a new file gets, which the
// stand-in does not set.
APIRET OpenHostFile(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG fsOpenFlags,
                    ULONG fsOpenMode) {
  std::string host = HostPath(pszFileName);
  if (PassesPathLimit(host)) return ERROR_FILENAME_EXCED_RANGE;
  bool existed = ::access(host.c_str(), F_OK) == 0;
  // OS/2 opens a pipe or device at once; the host would wait for a FIFO's writer.
  int fd = ::open(host.c_str(), HostOpenFlags(fsOpenFlags, fsOpenMode) | O_NONBLOCK, 0666);
  if (fd < 0) return errno == ENOENT ? MissingPathError(host) : ErrorOf(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  if (!existed) RestoreParentTimes(host);
  *phf = static_cast<HFILE>(fd);
  *pulAction = !existed                                                ? FILE_CREATED
               : (fsOpenFlags & 0x0F) == OPEN_ACTION_REPLACE_IF_EXISTS ? FILE_TRUNCATED
                                                                       : FILE_EXISTED;
  return NO_ERROR;
}

APIRET MoveFilePointer(HFILE hFile, off_t ib, ULONG method, off_t& at) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (method > FILE_END) return ERROR_INVALID_PARAMETER;
  at = ::lseek(static_cast<int>(hFile), ib, kWhence[method]);
  if (at < 0) return errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorOf(errno);
  return NO_ERROR;
}

// The handle of DOSCALLS, the one module whose calls DosQueryProcAddr hands out.
constexpr HMODULE kDoscallsHandle = 1;

// Module names are compared without regard to letter case.
bool IsDoscalls(PCSZ name) {
  static constexpr char kName[] = "DOSCALLS";
  if (name == nullptr || std::strlen(name) != sizeof kName - 1) return false;
  for (size_t k = 0; k < sizeof kName - 1; ++k) {
    if (std::toupper(static_cast<unsigned char>(name[k])) != kName[k]) return false;
  }
  return true;
}

constexpr ULONG kDosOpenLOrdinal = 981;
constexpr ULONG kDosSetFilePtrLOrdinal = 988;
constexpr ULONG kDosSetFileSizeLOrdinal = 989;

// SKAVN_OS2_STANDIN_NO_LARGE_FILES=1 plays an OS/2 from before Warp Server for e-business,
// whose DOSCALLS has no 64-bit file calls, so that the 32-bit path is tested too. Read at each
// look-up, so that a test may change it between them.
bool LargeFileCallsWithheld() {
  const char* value = std::getenv("SKAVN_OS2_STANDIN_NO_LARGE_FILES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// A pointer to a function converts to any other such pointer and back; the one without
// parameters stands between, so that the compiler takes the conversion for the deliberate one.
template <typename Function>
PFN AsProcAddress(Function* function) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(function));
}

// OS/2 reports a write to a closed pipe, or past the file-size limit, as an error, not by a
// signal.
bool IgnoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  return true;
}

}  // namespace

extern "C" {

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG, ULONG, ULONG fsOpenFlags,
               ULONG fsOpenMode, PVOID) {
  return OpenHostFile(pszFileName, phf, pulAction, fsOpenFlags, fsOpenMode);
}

APIRET DosOpenL(PCSZ pszFileName, PHFILE phf, PULONG pulAction, LONGLONG, ULONG, ULONG fsOpenFlags,
                ULONG fsOpenMode, PEAOP2) {
  return OpenHostFile(pszFileName, phf, pulAction, fsOpenFlags, fsOpenMode);
}

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  struct stat info {};
  if (::fstat(static_cast<int>(hFile), &info) != 0) return ERROR_INVALID_HANDLE;
  *pType = S_ISREG(info.st_mode)                              ? HANDTYPE_FILE
           : S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ? HANDTYPE_PIPE
                                                              : HANDTYPE_DEVICE;
  *pAttr = 0;
  return NO_ERROR;
}

APIRET DosClose(HFILE hFile) {
  return ::close(static_cast<int>(hFile)) == 0 ? NO_ERROR : ErrorOf(errno);
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(hFile), pBuffer, cbRead);
    if (got >= 0) {
      *pcbActual = static_cast<ULONG>(got);
      return NO_ERROR;
    }
    if (errno != EINTR) return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_READ_FAULT;
  }
}

APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual) {
  static const bool writeSignalsIgnored = IgnoreWriteSignals();
  (void)writeSignalsIgnored;
  *pcbActual = 0;
  for (;;) {
    ssize_t written = ::write(static_cast<int>(hFile), pBuffer, cbWrite);
    if (written >= 0) {
      *pcbActual = static_cast<ULONG>(written);
      return NO_ERROR;
    }
    // A full disk shows as a short write on OS/2.
    if (errno == ENOSPC || errno == EDQUOT) return NO_ERROR;
    if (errno != EINTR) return errno == EPIPE ? ERROR_BROKEN_PIPE : ERROR_WRITE_FAULT;
  }
}

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual) {
  off_t at = 0;
  if (APIRET rc = MoveFilePointer(hFile, ib, method, at); rc != NO_ERROR) return rc;
  // The 32-bit call reaches no position past what a LONG holds, the end of a file of 2 GiB or
  // more among them.
  if (at > INT32_MAX) return ERROR_INVALID_PARAMETER;
  *ibActual = static_cast<ULONG>(at);
  return NO_ERROR;
}

APIRET DosSetFilePtrL(HFILE hFile, LONGLONG ib, ULONG method, PLONGLONG ibActual) {
  off_t at = 0;
  if (APIRET rc = MoveFilePointer(hFile, ib, method, at); rc != NO_ERROR) return rc;
  *ibActual = at;
  return NO_ERROR;
}

APIRET DosSetFileSizeL(HFILE hFile, LONGLONG cbSize) {
  if (cbSize < 0) return ERROR_INVALID_PARAMETER;
  return ::ftruncate(static_cast<int>(hFile), cbSize) == 0 ? NO_ERROR : ErrorOf(errno);
}

APIRET DosQueryModuleHandle(PCSZ pszModname, PHMODULE phmod) {
  if (!IsDoscalls(pszModname)) return ERROR_MOD_NOT_FOUND;
  *phmod = kDoscallsHandle;
  return NO_ERROR;
}

APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ, PFN* ppfn) {
  if (hmod != kDoscallsHandle) return ERROR_INVALID_HANDLE;
  // Calls by name are not modelled: skavn asks by ordinal.
  if (ordinal == 0) return ERROR_PROC_NOT_FOUND;
  if (LargeFileCallsWithheld()) return ERROR_INVALID_ORDINAL;
  switch (ordinal) {
    case kDosOpenLOrdinal:
      *ppfn = AsProcAddress(&DosOpenL);
      return NO_ERROR;
    case kDosSetFilePtrLOrdinal:
      *ppfn = AsProcAddress(&DosSetFilePtrL);
      return NO_ERROR;
    case kDosSetFileSizeLOrdinal:
      *ppfn = AsProcAddress(&DosSetFileSizeL);
      return NO_ERROR;
    default:
      return ERROR_INVALID_ORDINAL;
  }
}

APIRET DosCreateDir(PCSZ pszDirName, PVOID) {
  std::string host = HostPath(pszDirName);
  if (PassesPathLimit(host)) return ERROR_FILENAME_EXCED_RANGE;
  if (::mkdir(host.c_str(), 0777) != 0) {
    return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOf(errno);
  }
  RestoreParentTimes(host);
  return NO_ERROR;
}

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
  if (ulInfoLevel == FIL_QUERYFULLNAME) return QueryFullName(pszPathName, pInfoBuf, cbInfoBuf);
  if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
  std::string host = HostPath(pszPathName);
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) {
    return errno == ENOENT ? MissingPathError(host) : ErrorOf(errno);
  }
  FILESTATUS3 status{};
  // The host keeps no creation time; its status-change time is the nearest it has.
  StoreLocal(info.st_ctime, status.fdateCreation, status.ftimeCreation);
  StoreLocal(info.st_atime, status.fdateLastAccess, status.ftimeLastAccess);
  StoreLocal(info.st_mtime, status.fdateLastWrite, status.ftimeLastWrite);
  status.cbFile = static_cast<ULONG>(info.st_size);
  status.cbFileAlloc = static_cast<ULONG>(info.st_blocks * 512);
  status.attrFile = S_ISDIR(info.st_mode) ? FILE_DIRECTORY : FILE_NORMAL;
  std::memcpy(pInfoBuf, &status, sizeof status);
  return NO_ERROR;
}

APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf, ULONG) {
  if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
  FILESTATUS3 status;
  std::memcpy(&status, pInfoBuf, sizeof status);
  std::string host = HostPath(pszPathName);
  timespec times[2] = {HostTime(status.fdateLastAccess, status.ftimeLastAccess),
                       HostTime(status.fdateLastWrite, status.ftimeLastWrite)};
  if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) return ErrorOf(errno);
  struct stat info {};
  if (::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    KeptDirectoryTimes()[host] = {info.st_atim, info.st_mtim};
  }
  return NO_ERROR;
}

}  // extern "C"
