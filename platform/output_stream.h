#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace skavn {

// A buffered stream on one output file, created empty (an existing file is replaced), with
// its status code. The caller lends the buffer so that one buffer serves every file.
class OutputStream {
 public:
  static constexpr size_t kBufferSize = 1 << 20;

  OutputStream(Platform& platform, const std::string& path, std::vector<uint8_t>& buffer);
  // A stream that was not closed is abandoned: what its buffer holds is not written out.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  int32_t Status() const { return status_; }
  void Write(const uint8_t* data, size_t length);
  // Writes out what is buffered and closes the file; a failure sets the status.
  void Close();

 private:
  void WriteOut(const uint8_t* data, size_t length);

  std::unique_ptr<WritableFile> file_;
  std::vector<uint8_t>& buffer_;
  size_t fill_ = 0;
  int32_t status_ = 0;
};

}  // namespace skavn
