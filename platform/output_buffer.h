#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace skavn {

// The buffer of an output stream, made once and lent to every stream that one output writes
// in turn. Its memory is taken when a stream first needs it and never cleared: a page of it
// costs the system only once something is written there, so a run that writes little touches
// little of it.
class OutputBuffer {
 public:
  static constexpr size_t kSize = size_t{1} << 20;

  std::span<uint8_t> Bytes() {
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kSize);
    return {bytes_.get(), kSize};
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace skavn
