#pragma once

#include "writer/compound_file_writer.h"

namespace skavn::testing {

// One row of a table of damaged files: what is changed, the change itself, made on a copy of
// the table's sound file, and the exact message that the run or the phase under test ends
// with ("" where it completes). A table that also checks a result of its own keeps the row
// beside that value.
struct DamageCase {
  const char* what;
  void (*damage)(CompoundFile&);
  const char* message;
};

}  // namespace skavn::testing
