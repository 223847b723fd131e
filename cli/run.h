#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace skavn {

// One run over one container: `arguments` are the command line without the program name.
// Returns the exit status: 0 after a complete run, 99 after a fatal error, or the number of
// a run-time error (203 for exhausted memory).
int Run(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace skavn
