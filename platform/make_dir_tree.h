#pragma once

#include <string>

#include "platform/platform.h"

namespace skavn {

// Creates a directory together with any missing parents; reports nothing.
void MakeDirTree(Platform& platform, std::string path);

}  // namespace skavn
