#pragma once

#include <string_view>

namespace skavn {

// The run-time error report, for what the program does not check itself: one line on standard
// error, "Runtime error ", the number and what failed (base/messages.h), and the number as the
// exit status. It is no way for the program to fail: only the system layer raises it (a
// console write that fails), and exhausted memory (std::bad_alloc) gets the same report. Only
// the run (cli/run.cc) catches either; what the way out closes is said in base/fatal.h.
struct RuntimeError {
  int code;
  // One of the texts in base/messages.h.
  std::string_view what;
};

// Writing to standard output failed (a closed pipe, a full disk).
inline constexpr int kRuntimeErrorWriteFailed = 101;
// Memory for a table or buffer could not be obtained.
inline constexpr int kRuntimeErrorOutOfMemory = 203;

}  // namespace skavn
