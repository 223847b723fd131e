#pragma once

#include <initializer_list>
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
  // One line made of `parts` in turn, so that a caller joins no text of its own first.
  void WriteLine(std::initializer_list<std::string_view> parts);
  void Flush();

 private:
  Platform& platform_;
  std::string buffer_;
};

}  // namespace skavn
