#pragma once

namespace skavn {

// Conditions that the program does not report through its own messages end the process with
// a run-time error report: "Runtime error " and the number, which is also the exit status.
struct RuntimeError {
  int code;
};

// Writing to standard output failed (a closed pipe, a full disk).
inline constexpr int kRuntimeErrorWriteFailed = 101;
// Memory for a table or buffer could not be obtained.
inline constexpr int kRuntimeErrorOutOfMemory = 203;

}  // namespace skavn
