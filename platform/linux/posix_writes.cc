#include "platform/linux/posix_writes.h"

#include <unistd.h>

#include <cerrno>

namespace skavn {

IoResult WriteError(int error) {
  return error == ENOSPC || error == EDQUOT ? IoResult::kDiskFull : IoResult::kFailed;
}

IoResult WriteAll(int fd, const uint8_t* data, size_t length, WriteCall write) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return WriteError(errno);
    }
    // A write that takes nothing and names no error: nothing more fits.
    if (written == 0) return IoResult::kDiskFull;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return IoResult::kOk;
}

// The descriptor is gone after EINTR too, and what it held was handed over, so that counts
// as done.
IoResult CloseResult(int result, int error) {
  return result == 0 || error == EINTR ? IoResult::kOk : WriteError(error);
}

}  // namespace skavn
