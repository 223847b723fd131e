#pragma once

#include <string>
#include <string_view>

namespace skavn {

// The one way a run ends on an error. The message line is printed by the run (cli/run.h),
// after everything printed before it, and the run ends with exit status 99. Nothing is released
// or closed on the way: an output file keeps only what had reached it.
struct FatalError {
  std::string message;
};

inline constexpr int kExitFatal = 99;

[[noreturn]] void Fatal(std::string message);
[[noreturn]] void Fatal(std::string_view message);

}  // namespace skavn
