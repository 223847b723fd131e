// The Linux variant of the system layer: POSIX files, "/" as the only separator, LF line ends.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/packed_date_time.h"
#include "platform/linux/posix_writes.h"
#include "platform/platform.h"
#include "platform/windows_names.h"

namespace skavn {

namespace {

// The device and the inode name a file whatever path reaches it.
FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> IdentityOfOpen(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

// The access and modification times that a file given `time` gets. The access time is set to
// now, which a new file holds anyway, rather than left out: FUSE file systems built on
// libfuse 2 (exfat-fuse, fusefat) drop a change of the modification time alone and report
// success, so every file on exFAT and FAT would keep the time it was written at.
std::array<timespec, 2> TimesToSet(PackedDateTime time) {
  std::array<timespec, 2> times{};
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = static_cast<time_t>(PackedToUnixSeconds(time));
  return times;
}

// What file systems that keep names as Unicode (exFAT, NTFS, vfat, network shares to Windows)
// answer for a name they cannot hold: bytes that are no UTF-8, or characters that Windows
// forbids. exfat-fuse answers ENOENT for the latter, which in a folder that is open can only
// be the name itself; fusefat answers EPERM for those and for every byte beyond ASCII. A
// folder that refuses every new name gives the same answer for each form tried.
bool IsNameRefused(int error, int folder) {
  return error == EILSEQ || error == EINVAL || error == EPERM ||
         (error == ENOENT && folder != AT_FDCWD);
}

class PosixSourceFile final : public RandomAccessFile {
 public:
  explicit PosixSourceFile(int fd) : fd_(fd) {}
  ~PosixSourceFile() override { ::close(fd_); }

  int64_t Size() override {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
  }

  int64_t Read(int64_t offset, uint8_t* buffer, int64_t length) override {
    for (;;) {
      ssize_t got = ::pread(fd_, buffer, static_cast<size_t>(length), static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno != EINTR) return -1;
    }
  }

  std::optional<FileIdentity> Identity() override { return IdentityOfOpen(fd_); }

 private:
  int fd_;
};

class PosixOutputFile final : public WritableFile {
 public:
  explicit PosixOutputFile(int fd, std::optional<FileIdentity> identity = std::nullopt)
      : fd_(fd), identity_(identity) {}
  ~PosixOutputFile() override { Close(); }

  IoResult Write(const uint8_t* data, size_t length) override {
    return WriteAll(fd_, data, length);
  }

  // The same time as SetFileTime gives by path, without looking the path up again.
  bool SetModificationTime(PackedDateTime time) override {
    ::futimens(fd_, TimesToSet(time).data());
    return true;
  }

  IoResult Close() override {
    if (fd_ < 0) return IoResult::kOk;
    int result = ::close(fd_);
    fd_ = -1;
    return CloseResult(result, errno);
  }

  std::optional<FileIdentity> Identity() override {
    if (fd_ < 0) return std::nullopt;
    if (!identity_) identity_ = IdentityOfOpen(fd_);
    return identity_;
  }

 private:
  int fd_;
  std::optional<FileIdentity> identity_;
};

// The folders of the output tree that the run is working in, held open from the outermost
// to the innermost, so that a file or folder is made relative to the folder that holds it
// and the system does not walk the whole path again for each one. The walk goes down and
// back up, so a stack of the folders along the current path is all that is kept. A folder
// that is not held is opened one name at a time from the deepest one that is, so that no
// path the system is given grows with the depth of the tree.
class OpenFolders {
 public:
  // Made before the run opens anything, so that what is open then is what the run's
  // parent left it (standard input, output and error, and whatever else it passed on).
  OpenFolders() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
      rlim_t needed = DescriptorsOpenBelow(files.rlim_cur) + kRunOpens;
      limit_ = files.rlim_cur > needed
                   ? std::min<size_t>(static_cast<size_t>(files.rlim_cur - needed), kMostKept)
                   : 0;
    }
  }
  ~OpenFolders() {
    for (const Folder& folder : folders_) ::close(folder.fd);
  }
  OpenFolders(const OpenFolders&) = delete;
  OpenFolders& operator=(const OpenFolders&) = delete;

  // The folder to pass to an *at call and the name there. Where no folder can be held open,
  // the whole path from the current directory.
  std::pair<int, const char*> Place(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
      return {AT_FDCWD, path.c_str()};
    }
    int folder = Open(std::string_view(path).substr(0, slash));
    if (folder < 0) return {AT_FDCWD, path.c_str()};
    return {folder, path.c_str() + slash + 1};
  }

 private:
  static constexpr size_t kMostKept = 4096;
  // The source, a main file and its companion. The folder that is opened (or read) before
  // the one it follows is let go needs no room of its own: no output is open then, for a
  // companion is made in its main file's folder.
  static constexpr rlim_t kRunOpens = 3;

  // A new descriptor takes the lowest free number below the limit, so those open below it
  // are what the run cannot have. Where /proc is not mounted, each number is asked for.
  static rlim_t DescriptorsOpenBelow(rlim_t limit) {
    rlim_t open = 0;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
      int own = ::dirfd(listing);
      while (const dirent* entry = ::readdir(listing)) {
        char* end = nullptr;
        unsigned long number = std::strtoul(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == static_cast<unsigned long>(own)) {
          continue;
        }
        if (number < limit) ++open;
      }
      ::closedir(listing);
      return open;
    }
    // Past the folders that can be kept, the limit leaves room whatever is open.
    rlim_t asked = std::min<rlim_t>(limit, kMostKept + kRunOpens + 3);
    for (rlim_t fd = 0; fd < asked; ++fd) {
      if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
    }
    return open;
  }

  // A folder on the current path: `chain_` up to `length` is its path.
  struct Folder {
    size_t length;
    int fd;
  };

  // Whether the held folder whose path is `chain_` up to `length` is `path` or holds it.
  bool Reaches(size_t length, std::string_view path) const {
    return path.size() >= length &&
           path.substr(0, length) == std::string_view(chain_).substr(0, length) &&
           (path.size() == length || path[length] == '/');
  }

  int Open(std::string_view path) {
    if (limit_ == 0) return -1;
    while (!folders_.empty() && !Reaches(folders_.back().length, path)) {
      ::close(folders_.back().fd);
      folders_.pop_back();
    }
    if (folders_.empty()) {
      // A folder let go from the bottom of the stack may still be on the way: start afresh.
      chain_.clear();
    } else {
      chain_.resize(folders_.back().length);
    }
    if (chain_.size() == path.size() && !folders_.empty()) return folders_.back().fd;
    // The names below the deepest held folder, each opened from the one before; a path from
    // the root starts with its first name after the "/".
    size_t start = chain_.size();
    while (start < path.size()) {
      if (path[start] == '/') {
        ++start;
        continue;
      }
      size_t end = std::min(path.find('/', start), path.size());
      int base = folders_.empty() ? AT_FDCWD : folders_.back().fd;
      std::string name(path.substr(start, end - start));
      if (folders_.empty() && start > 0) name = std::string(path.substr(0, end));
      int fd = ::openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return -1;
      if (folders_.size() >= limit_) {
        ::close(folders_.front().fd);
        folders_.pop_front();
      }
      chain_.assign(path.substr(0, end));
      folders_.push_back({end, fd});
      start = end;
    }
    return folders_.back().fd;
  }

  size_t limit_ = kMostKept;
  std::deque<Folder> folders_;
  // The path of the deepest held folder.
  std::string chain_;
};

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform() {
    // A closed pipe on standard output must end the run with its report, not by a signal;
    // so must a write past the file-size limit, which then fails with EFBIG.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
  }

  std::unique_ptr<RandomAccessFile> OpenSource(const std::string& path) override {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; on the
    // regular file that is kept it changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    sourceInfo_ = info;
    return std::make_unique<PosixSourceFile>(fd);
  }

  // What is there already may be a FIFO or a device: opened without waiting for a reader
  // (a FIFO without one then fails at once), and written as usual when it opens. O_NONBLOCK
  // changes nothing for a regular file; on anything else it is taken off again.
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    auto [folder, name] = folders_.Place(path);
    int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::make_unique<PosixOutputFile>(fd);
    if (!S_ISREG(info.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixOutputFile>(fd, IdentityOf(info));
  }

  NewOutput CreateNewOutput(const std::string& path) override {
    auto [folder, name] = folders_.Place(path);
    int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return {nullptr, errno == EEXIST, IsNameRefused(errno, folder)};
    return {std::make_unique<PosixOutputFile>(fd)};
  }

  MakeDirResult MakeDirectory(const std::string& path) override {
    auto [folder, name] = folders_.Place(path);
    if (::mkdirat(folder, name, 0777) == 0) return MakeDirResult::kMade;
    if (errno == EEXIST) return MakeDirResult::kExists;
    if (IsNameRefused(errno, folder)) return MakeDirResult::kNameRefused;
    return errno == ENOENT ? MakeDirResult::kParentMissing : MakeDirResult::kFailed;
  }

  // A path that the system cannot follow to its end is not known to be free.
  PathLookup IdentifyPath(const std::string& path) override {
    auto [folder, name] = folders_.Place(path);
    struct stat info {};
    if (::fstatat(folder, name, &info, 0) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      return {true, false, std::nullopt};
    }
    return {true, S_ISDIR(info.st_mode), IdentityOf(LooksLikeSource(info) ? *sourceInfo_ : info)};
  }

  std::optional<std::vector<std::string>> FolderNames(const std::string& path) override {
    // The folder is held as any folder that a name is made in, and read through ".".
    std::string inside = path;
    if (inside.empty() || inside.back() != '/') inside += '/';
    inside += '.';
    auto [folder, name] = folders_.Place(inside);
    int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      ::close(fd);
      return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      std::string_view entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.emplace_back(entryName);
    }
    bool complete = errno == 0;
    ::closedir(listing);
    if (!complete) return std::nullopt;
    return names;
  }

  void SetFileTime(const std::string& path, PackedDateTime time) override {
    auto [folder, name] = folders_.Place(path);
    ::utimensat(folder, name, TimesToSet(time).data(), 0);
  }

  // Linux keeps the times that the file system gives a new directory.
  void SetDirTime(const std::string&, PackedDateTime) override {}

  bool WriteStandardOutput(std::string_view bytes) override {
    return WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ==
           IoResult::kOk;
  }

  void WriteStandardError(std::string_view bytes) override {
    WriteAll(STDERR_FILENO, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  char Separator() const override { return '/'; }
  bool IsSeparator(char c) const override { return c == '/'; }
  std::string_view LineEnd() const override { return "\n"; }

  // As the Win32 build writes the name, in UTF-8, which exFAT and NTFS hold; then in ASCII,
  // for FAT through fusefat, which holds nothing else.
  std::vector<std::string> RefusedNameForms(const std::string& name) const override {
    return WindowsNameForms(name);
  }

 private:
  // FUSE file systems such as exfat-fuse number a file once for each spelling of its path
  // that reaches it, so the numbers alone cannot tell the source from another file. A regular
  // file on the source's device with its size and its change and modification times to the
  // nanosecond is taken for the source: at worst an output that could have replaced such a
  // file is numbered beside it.
  bool LooksLikeSource(const struct stat& info) const {
    if (!sourceInfo_ || !S_ISREG(info.st_mode)) return false;
    const struct stat& source = *sourceInfo_;
    return info.st_dev == source.st_dev && info.st_size == source.st_size &&
           info.st_mtim.tv_sec == source.st_mtim.tv_sec &&
           info.st_mtim.tv_nsec == source.st_mtim.tv_nsec &&
           info.st_ctim.tv_sec == source.st_ctim.tv_sec &&
           info.st_ctim.tv_nsec == source.st_ctim.tv_nsec;
  }

  OpenFolders folders_;
  std::optional<struct stat> sourceInfo_;
};

}  // namespace

Platform& SystemPlatform() {
  static LinuxPlatform platform;
  return platform;
}

}  // namespace skavn
