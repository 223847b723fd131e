#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace skavn {

// Standard output in whole lines with the system's line end. Lines are gathered and written in
// large units; a failed write ends the run with a run-time error report.
class Console {
 public:
  explicit Console(Platform& platform);

  void WriteLine(std::string_view text);
  void Flush();

 private:
  Platform& platform_;
  std::string buffer_;
};

}  // namespace skavn
