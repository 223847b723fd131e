#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace skavn {

// The buffer of an output stream, lent to every stream that one output writes in turn. It is
// sized to what the streams are to receive, from a few pages up to 1 MiB, and grows only when a
// stream wants more than any before it; its memory is never cleared. So a run over small
// files takes little memory, and costs the system no mapping of its own.
class OutputBuffer {
 public:
  static constexpr size_t kSize = size_t{1} << 20;
  static constexpr size_t kSmallestSize = size_t{4} << 10;

  // At least `wanted` bytes (at most kSize) for a stream that is empty.
  std::span<uint8_t> Bytes(size_t wanted) {
    wanted = std::min(wanted, kSize);
    if (size_ < wanted || !bytes_) {
      size_t size = std::max(size_, kSmallestSize);
      while (size < wanted) size *= 2;
      // The bytes held are no stream's any more: nothing to keep.
      bytes_.reset();
      bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size);
      size_ = size;
    }
    return {bytes_.get(), size_};
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

}  // namespace skavn
