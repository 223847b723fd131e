#pragma once

#include <optional>
#include <string>

#include "container/container_state.h"
#include "container/directory_table.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace skavn {

// Prints the listing and writes the output tree below `targetDirectory` (never empty, ending
// with a separator): every entry reachable from the root entry, in order (left siblings, the
// entry, its children, right siblings). `source` is what the system says the source is, so
// that no output replaces it.
void WalkDirectory(ContainerState& state, const DirTable& table, Platform& platform,
                   Console& console, const std::string& targetDirectory,
                   std::optional<FileIdentity> source);

}  // namespace skavn
