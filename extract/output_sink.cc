#include "extract/output_sink.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/stream_status.h"

namespace skavn {

int64_t OutputSink::SkippedOf(int64_t length) const {
  return std::clamp<int64_t>(kNativeLengthSize - taken_, 0, length);
}

int64_t OutputSink::ExtentRoom(int32_t blockSize) const {
  auto room = static_cast<int64_t>(main_.Room().size());
  if (!companion_) return budget_.WholeBlocksWithin(room, blockSize);
  // The companion's buffer is filled from the main file's. Counting the bytes it skips would
  // let one more block into an extent near a bound, which the pieces after it reach as well.
  room = std::min(room, static_cast<int64_t>(companion_->Room().size()));
  return budget_.WholeBlocksWithin(room, blockSize, 2);
}

void OutputSink::TakeExtent(int64_t length) {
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
