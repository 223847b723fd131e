#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace skavn {

// The buffered, read-only stream on the source file, with its status code.
class SourceStream {
 public:
  static constexpr int64_t kBufferSize = 4096;

  SourceStream(Platform& platform, const std::string& path);

  int32_t Status() const { return status_; }
  // What the system says the source is; none when it could not be opened.
  std::optional<FileIdentity> Identity() const { return file_ ? file_->Identity() : std::nullopt; }
  // The file's size in bytes; -1 once the stream has failed.
  int64_t Size();
  // The position of the next read; -1 once the stream has failed.
  int64_t Position() const;
  // A negative position places the stream at the start of the file.
  void Seek(int64_t position);
  // Reads `count` bytes. When the file ends or fails first, the status is set and the rest of
  // the range is filled with zero bytes, as it is for every read of a failed stream.
  void Read(uint8_t* destination, int64_t count);
  // Reads `count` bytes at `position` straight into `destination`, past the buffer, and
  // leaves the stream after them. False when the file gives fewer bytes or the stream has
  // failed; the status stays as it was, so that the caller can repeat the reads in smaller
  // pieces to find the one that fails.
  bool ReadSpan(int64_t position, uint8_t* destination, int64_t count);

 private:
  bool Fill();
  void Fail(int32_t status, uint8_t* destination, int64_t count);

  std::unique_ptr<RandomAccessFile> file_;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;
  int64_t bufferFill_ = 0;
  int64_t position_ = 0;
  int32_t status_ = 0;
};

}  // namespace skavn
