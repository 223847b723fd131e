#pragma once

#include <cstdint>

#include "container/byte_budget.h"
#include "platform/output_stream.h"

namespace skavn {

// An embedded object's stream starts with four bytes that give the length of the rest; its
// companion gets the rest.
inline constexpr int32_t kNativeLengthSize = 4;

// Where a stream's bytes go as its chain yields them: its main file, and the companion of an
// embedded object, which gets every byte but the stream's first four. Every byte counts
// against the run's write budget before an output takes it.
class OutputSink {
 public:
  OutputSink(ByteBudget& budget, OutputStream& main, OutputStream* companion)
      : budget_(budget), main_(main), companion_(companion) {}

  // How many of the stream's next bytes the sink takes as one extent: what the outputs'
  // buffers hold without writing out, as far as the budget allows in whole blocks of
  // `blockSize`. Nothing reaches a file while it takes extents, so each extent may be checked
  // and read before its bytes count as written.
  int64_t ExtentRoom(int32_t blockSize) const;
  // Where the extent is to be read: the main file's buffer.
  uint8_t* ExtentDestination() { return main_.Room().data(); }
  // Counts the `length` bytes read there and takes them into each output.
  void TakeExtent(int64_t length);
  // Counts a piece read elsewhere and writes it to each output in turn, as far as the budget
  // allows: a piece that the buffers have no room for, or the one that passes the budget.
  void WritePiece(const uint8_t* data, int32_t length);

 private:
  // How many of the next `length` bytes the companion does not get.
  int64_t SkippedOf(int64_t length) const;

  ByteBudget& budget_;
  OutputStream& main_;
  OutputStream* companion_;
  // The bytes of the stream taken so far.
  int64_t taken_ = 0;
};

}  // namespace skavn
