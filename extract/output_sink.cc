#include "extract/output_sink.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/stream_status.h"

namespace skavn {

int64_t OutputSink::SkippedOf(int64_t length) const {
  // With 3 bytes taken, a length of 10 skips 1; from 4 taken on it skips none.
  return std::clamp<int64_t>(kNativeLengthSize - taken_, 0, length);
}

std::span<uint8_t> OutputSink::Room() const {
  std::span<uint8_t> room = main_.Room();
  if (!companion_) return room.first(static_cast<size_t>(budget_.Within(std::ssize(room))));
  // The companion's buffer is filled from the main file's. Counting the bytes it skips would
  // let one more block into an extent near a bound, which the pieces after it reach as well.
  int64_t both = std::min(std::ssize(room), std::ssize(companion_->Room()));
  return room.first(static_cast<size_t>(budget_.Within(both, 2)));
}

void OutputSink::Take(int64_t length) {
  const uint8_t* extent = main_.Room().data();
  budget_.Spend(length);
  main_.Commit(static_cast<size_t>(length));
  if (companion_) {
    int64_t skipped = SkippedOf(length);
    budget_.Spend(length - skipped);
    if (length > skipped) {
      std::memcpy(companion_->Room().data(), extent + skipped,
                  static_cast<size_t>(length - skipped));
      companion_->Commit(static_cast<size_t>(length - skipped));
    }
  }
  taken_ += length;
}

void OutputSink::WritePiece(const uint8_t* data, int32_t length) {
  budget_.Spend(length);
  main_.Write(data, static_cast<size_t>(length));
  CheckStreamStatus(main_.Status(), std::nullopt);
  if (companion_) {
    int64_t skipped = SkippedOf(length);
    budget_.Spend(length - skipped);
    companion_->Write(data + skipped, static_cast<size_t>(length - skipped));
    CheckStreamStatus(companion_->Status(), std::nullopt);
  }
  taken_ += length;
}

}  // namespace skavn
