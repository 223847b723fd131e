#pragma once

#include <string>

#include "container/container_state.h"
#include "platform/platform.h"

namespace skavn {

// Opens the source read-only and takes its size once; a source that cannot be opened ends the
// run with its name and the stream's status text, before anything is created.
void OpenSource(ContainerState& state, Platform& platform, const std::string& sourceFile);

// Reads the 512-byte header, checks its signature and block sizes and counts the big blocks
// behind it.
void ReadHeader(ContainerState& state);

}  // namespace skavn
