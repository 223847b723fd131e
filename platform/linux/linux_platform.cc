// The Linux variant of the system layer: POSIX files, "/" as the only separator, LF line ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>

#include "base/packed_date_time.h"
#include "platform/linux/posix_writes.h"
#include "platform/platform.h"

namespace skavn {

namespace {

// The device and the inode name a file whatever path reaches it.
FileIdentity IdentityOf(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::optional<FileIdentity> IdentityOfOpen(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

timespec ModificationTime(PackedDateTime time) {
  timespec instant{};
  instant.tv_sec = static_cast<time_t>(PackedToUnixSeconds(time));
  return instant;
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
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override { Close(); }

  IoResult Write(const uint8_t* data, size_t length) override {
    return WriteAll(fd_, data, length);
  }

  // The same time as SetFileTime gives by path, without looking the path up again.
  bool SetModificationTime(PackedDateTime time) override {
    timespec times[2] = {{0, UTIME_OMIT}, ModificationTime(time)};
    ::futimens(fd_, times);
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
    return IdentityOfOpen(fd_);
  }

 private:
  int fd_;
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
    return std::make_unique<PosixSourceFile>(fd);
  }

  std::unique_ptr<WritableFile> CreateOutput(const std::string& path) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd);
  }

  MakeDirResult MakeDirectory(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return MakeDirResult::kMade;
    return errno == ENOENT ? MakeDirResult::kParentMissing : MakeDirResult::kFailed;
  }

  std::optional<FileIdentity> IdentifyPath(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOf(info);
  }

  void SetFileTime(const std::string& path, PackedDateTime time) override {
    if (time == 0) return;
    timespec times[2] = {{0, UTIME_OMIT}, ModificationTime(time)};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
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
};

}  // namespace

Platform& SystemPlatform() {
  static LinuxPlatform platform;
  return platform;
}

}  // namespace skavn
