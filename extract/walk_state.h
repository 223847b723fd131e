#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "container/block_gather.h"
#include "container/byte_budget.h"
#include "extract/run_outputs.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace skavn {

// What every entry of one directory walk shares, and lends to each stream's export: made once
// by the walk, for the one source it reads.
struct WalkState {
  WalkState(Platform& platform, std::optional<FileIdentity> source, int64_t sourceSize,
            size_t blockSize)
      : platform(platform),
        copyBuffer(blockSize),
        outputs(platform, source),
        writeBudget(sourceSize) {}

  Platform& platform;
  // One block of either kind; receives stream heads and every piece that is copied.
  std::vector<uint8_t> copyBuffer;
  // The buffers of the main and the companion output of each export.
  OutputBuffer mainBuffer;
  OutputBuffer companionBuffer;
  // What the run has written, so that no output replaces another or the source.
  RunOutputs outputs;
  // What all output files together may receive.
  ByteBudget writeBudget;
  // The block numbers of the extent being copied; grown once, kept from stream to stream.
  BlockGather gather;
};

}  // namespace skavn
