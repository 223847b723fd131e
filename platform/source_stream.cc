/*
 * Reads the source file through a window of up to 4096 bytes, which starts at file offset
 * bufferStart_ and holds bufferFill_ bytes. Read takes what the window covers, refills it through
 * Fill for small requests and bypasses it for large ones; ReadSpan leaves it untouched. The status
 * is tested before these reads reach file_, which is null after a failed open.
 */
#include "platform/source_stream.h"

#include <algorithm>
#include <cstring>

#include "base/stream_status.h"

namespace skavn {

SourceStream::SourceStream(Platform& platform, const std::string& path)
    : file_(platform.OpenSource(path)) {
  if (!file_) {
    status_ = kStreamOpenError;
    return;
  }
  buffer_.resize(kBufferSize);
}

int64_t SourceStream::Size() {
  if (status_ != kStreamOk) return -1;
  int64_t size = file_->Size();
  if (size < 0) status_ = kStreamAccessError;
  return size;
}

int64_t SourceStream::Position() const { return status_ != kStreamOk ? -1 : position_; }

void SourceStream::Seek(int64_t position) {
  if (status_ != kStreamOk) return;
  // The buffer stays valid: a seek within it costs no read.
  position_ = std::max<int64_t>(position, 0);
}

void SourceStream::Read(uint8_t* destination, int64_t count) {
  while (count > 0) {
    if (status_ != kStreamOk) return Fail(status_, destination, count);
    // With bytes 0 to 4095 buffered, a read of 200 at 4000 copies 96 here; the next turn refills
    // from 4096 for the other 104.
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
      int64_t offset = position_ - bufferStart_;
      int64_t piece = std::min(count, bufferFill_ - offset);
      std::memcpy(destination, buffer_.data() + offset, static_cast<size_t>(piece));
      destination += piece;
      count -= piece;
      position_ += piece;
    } else if (count >= kBufferSize) {
      // Large reads go straight to the destination instead of through the buffer.
      int64_t got = file_->Read(position_, destination, count);
      // A short read is not taken as the end: the loop asks again for the rest.
      if (got <= 0)
        return Fail(got < 0 ? kStreamAccessError : kStreamEndOfFile, destination, count);
      destination += got;
      count -= got;
      position_ += got;
    } else if (!Fill()) {
      return Fail(status_, destination, count);
    }
  }
}

bool SourceStream::ReadSpan(int64_t position, uint8_t* destination, int64_t count) {
  if (status_ != kStreamOk || position < 0) return false;
  for (int64_t done = 0; done < count;) {
    int64_t got = file_->Read(position + done, destination + done, count - done);
    if (got <= 0) return false;
    done += got;
  }
  // Only a complete read moves the position, though a failed one may have filled part of the
  // destination.
  position_ = position + count;
  return true;
}

bool SourceStream::Fill() {
  int64_t got = file_->Read(position_, buffer_.data(), kBufferSize);
  if (got <= 0) {
    status_ = got < 0 ? kStreamAccessError : kStreamEndOfFile;
    // The window is emptied, as the failed read may have overwritten its bytes.
    bufferFill_ = 0;
    return false;
  }
  bufferStart_ = position_;
  bufferFill_ = got;
  return true;
}

void SourceStream::Fail(int32_t status, uint8_t* destination, int64_t count) {
  status_ = status;
  std::memset(destination, 0, static_cast<size_t>(count));
}

}  // namespace skavn
