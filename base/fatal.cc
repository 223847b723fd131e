#include "base/fatal.h"

#include <utility>

namespace skavn {

void Fatal(std::string message) { throw FatalError{std::move(message)}; }

}  // namespace skavn
