#pragma once

#include <cstdint>

#include "container/container_state.h"
#include "container/dir_entry.h"
#include "extract/walk_state.h"
#include "platform/platform.h"

namespace skavn {

// Reads the root entry's data, the container of all small blocks, into memory.
void LoadSmallBlockStream(ContainerState& state, const DirEntry& root);

// Reads the first 16 bytes of a stream from its first big or small block.
void ReadFirstBytes(ContainerState& state, const DirEntry& entry, uint8_t* buffer);

// Copies a stream to target directory + path + name, with the companion file of an embedded
// object, and gives the main file the entry's time.
void ExportStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                  PackedDateTime time);

}  // namespace skavn
