#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace skavn {

// A buffered stream on one output file, created empty (an existing file is replaced), with
// its status code. The caller lends the buffer so that one buffer serves every file.
class OutputStream {
 public:
  static constexpr size_t kBufferSize = OutputBuffer::kSize;

  OutputStream(Platform& platform, const std::string& path, OutputBuffer& buffer);
  // Over a file created already; nullptr when it could not be. `expectedSize` is what the file
  // is to receive: the buffer holds that much, up to kBufferSize, so that a small file takes
  // a small buffer. A file that receives more is written out whenever the buffer is full.
  OutputStream(std::unique_ptr<WritableFile> file, OutputBuffer& buffer,
               int64_t expectedSize = kBufferSize);
  // A stream that was not closed is abandoned: its file is closed, but what its buffer holds is
  // not written out.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  int32_t Status() const { return status_; }
  // What the system says the open file is; none once it is closed or could not be created.
  std::optional<FileIdentity> Identity() const { return file_ ? file_->Identity() : std::nullopt; }
  void Write(const uint8_t* data, size_t length);
  // The free part of the buffer, for a caller that reads its next bytes straight into it;
  // Commit then counts them as written. Filling the room never flushes, so the bytes reach
  // the file at exactly the points where they would had they come through Write. Empty once
  // the stream has failed.
  std::span<uint8_t> Room() const;
  void Commit(size_t length);
  // Writes out what is buffered and closes the file; a failure sets the status. With a `stamp`,
  // a file whose bytes all reached it gets that time before it is closed, where the system can
  // set it on the open file. Returns whether it did; otherwise the caller sets the time by
  // path.
  bool Close(std::optional<PackedDateTime> stamp = std::nullopt);

 private:
  void WriteOut(const uint8_t* data, size_t length);

  std::unique_ptr<WritableFile> file_;
  // Taken from the lent buffer only for a file that was created.
  std::span<uint8_t> buffer_;
  size_t fill_ = 0;
  int32_t status_ = 0;
};

}  // namespace skavn
