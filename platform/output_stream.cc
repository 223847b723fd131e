#include "platform/output_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/stream_status.h"

namespace skavn {

namespace {

int32_t StatusOf(IoResult result) {
  switch (result) {
    case IoResult::kOk:
      return kStreamOk;
    case IoResult::kDiskFull:
      return kStreamWriteShort;
    case IoResult::kFailed:
      break;
  }
  return kStreamAccessError;
}

}  // namespace

OutputStream::OutputStream(Platform& platform, const std::string& path, OutputBuffer& buffer)
    : OutputStream(platform.CreateOutput(path), buffer) {}

OutputStream::OutputStream(std::unique_ptr<WritableFile> file, OutputBuffer& buffer,
                           int64_t expectedSize)
    : file_(std::move(file)) {
  if (!file_) {
    status_ = kStreamOpenError;
    return;
  }
  // A negative size counts as 0, which still gets a buffer of at least 4 KiB.
  buffer_ = buffer.Bytes(
      static_cast<size_t>(std::clamp<int64_t>(expectedSize, 0, static_cast<int64_t>(kBufferSize))));
}

OutputStream::~OutputStream() {
  if (file_) file_->Close();
}

void OutputStream::Write(const uint8_t* data, size_t length) {
  if (status_ != kStreamOk) return;
  // With a 4096-byte buffer holding 4000, a write of 200 sends out the 4000 first, then goes to
  // the buffer's start.
  if (fill_ + length > buffer_.size()) {
    WriteOut(buffer_.data(), fill_);
    fill_ = 0;
    if (length >= buffer_.size()) return WriteOut(data, length);
  }
  std::memcpy(buffer_.data() + fill_, data, length);
  fill_ += length;
}

std::span<uint8_t> OutputStream::Room() const {
  if (status_ != kStreamOk) return {};
  return buffer_.subspan(fill_);
}

void OutputStream::Commit(size_t length) { fill_ += length; }

bool OutputStream::Close(std::optional<PackedDateTime> stamp) {
  if (!file_) return false;
  if (status_ == kStreamOk && fill_ > 0) WriteOut(buffer_.data(), fill_);
  fill_ = 0;
  const bool stamped = stamp && status_ == kStreamOk && file_->SetModificationTime(*stamp);
  IoResult closed = file_->Close();
  file_.reset();
  if (status_ == kStreamOk) status_ = StatusOf(closed);
  return stamped;
}

void OutputStream::WriteOut(const uint8_t* data, size_t length) {
  if (status_ != kStreamOk || length == 0) return;
  status_ = StatusOf(file_->Write(data, length));
}

}  // namespace skavn
