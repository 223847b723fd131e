/*
 * Throws the message as an exception, which Run catches and prints.
 */
#include "base/fatal.h"

#include <utility>

namespace skavn {

void Fatal(std::string message) { throw FatalError{std::move(message)}; }

void Fatal(std::string_view message) { throw FatalError{std::string(message)}; }

}  // namespace skavn
