#pragma once

#include <cstdint>
#include <span>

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

  // Where the stream's next bytes may be read as one extent: the free part of the main file's
  // buffer, as far as the companion's has room too and the budget allows. Nothing reaches a
  // file while extents are read into it, so each extent may be checked and read before its
  // bytes count as written.
  std::span<uint8_t> Room() const;
  // Counts the `length` bytes read at the start of Room and takes them into each output.
  void Take(int64_t length);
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
