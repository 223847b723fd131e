#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace skavn {

// The system's write(2), or what a test puts in its place to play the system.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t length);

// What the error of a failed write or close means for the file: a full disk or quota, or
// any other failure.
IoResult WriteError(int error);

// Writes all of `data`, going on after short and interrupted writes until done or failed.
IoResult WriteAll(int fd, const uint8_t* data, size_t length, WriteCall write = ::write);

// What close(2) came to, from its result and the error it left.
IoResult CloseResult(int result, int error);

}  // namespace skavn
