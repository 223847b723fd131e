#pragma once

#include <string>

#include "container/container.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace skavn {

// Prints the listing and writes the output tree below `targetDirectory` (never empty, ending
// with a separator): every entry reachable from the root entry, in order (left siblings, the
// entry, its children, right siblings). No output replaces the container's source.
void WalkDirectory(Container& container, Platform& platform, Console& console,
                   const std::string& targetDirectory);

}  // namespace skavn
