#pragma once

#include "container/container_state.h"
#include "container/dir_entry.h"
#include "extract/walk_state.h"
#include "platform/platform.h"

namespace skavn {

// Copies a stream to target directory + path + name, with the companion file of an embedded
// object, and gives the main file the entry's time.
void ExportStream(ContainerState& state, WalkState& walk, const DirEntry& entry,
                  PackedDateTime time);

}  // namespace skavn
