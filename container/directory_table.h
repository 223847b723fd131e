#pragma once

#include <cstdint>
#include <vector>

#include "container/container_state.h"
#include "container/dir_entry.h"

namespace skavn {

// The directory records of every directory block, in the order of the chain.
struct DirTable {
  std::vector<uint8_t> records;
  int32_t entryCount = 0;

  DirEntry Entry(int32_t index) const {
    return DirEntry(records.data() + static_cast<size_t>(index) * kDirEntrySize);
  }
};

// Follows the directory chain through the BAT and reads each block into the table.
DirTable LoadDirectory(ContainerState& state);

}  // namespace skavn
