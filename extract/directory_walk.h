#pragma once

#include "container/container_state.h"
#include "container/directory_table.h"
#include "extract/walk_state.h"

namespace skavn {

// Prints the listing and writes the output tree: every entry reachable from the root entry,
// in order (left siblings, the entry, its children, right siblings).
void WalkDirectory(ContainerState& state, const DirTable& table, WalkState& walk);

}  // namespace skavn
