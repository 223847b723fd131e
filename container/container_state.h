#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/block_gather.h"
#include "container/byte_budget.h"
#include "container/header.h"
#include "container/small_block_stream.h"
#include "container/small_block_table.h"
#include "platform/platform.h"
#include "platform/source_stream.h"

namespace skavn {

// All state of the open container; one instance per run.
struct ContainerState {
  std::unique_ptr<SourceStream> source;
  // Taken once, right after the source was opened.
  int64_t fileSize = 0;
  CompoundHeader header;
  int64_t bigBlockCount = 0;
  // Next big block of each big block; every negative number ends a chain. Entries up to the
  // capacity that no BAT block filled read as kUnreadEntry.
  std::vector<int32_t> bat;
  int64_t batCapacity = 0;
  // Next small block of each small block, as far as the SBAT chain filled it.
  SmallBlockTable sbat;
  // The root entry's data: the source of every small block.
  SmallBlockStream smallBlocks;
  // What all root entries together may load into it; set once the file size is known.
  ByteBudget loadBudget{0};
  // Where the pieces of big-block chains are gathered and read.
  BlockGather gather;

  // The blocks the file holds: every whole block behind the header and a last partial one.
  int64_t BlocksHeld() const { return bigBlockCount + 1; }
};

}  // namespace skavn
