#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace skavn {

// The UTC instant of a packed date and time, in seconds since 1970-01-01 00:00:00 UTC.
int64_t PackedToUnixSeconds(PackedDateTime time);

}  // namespace skavn
