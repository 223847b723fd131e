#pragma once

#include <string>
#include <vector>

#include "writer/compound_file_writer.h"

namespace skavn::testing {

// One container of every shape the tests know, made by the compound-file writer: the seeds
// the fuzzer starts from, which the test suite replays as well.
struct FuzzSeed {
  std::string name;
  CompoundFile file;
};

std::vector<FuzzSeed> FuzzSeeds();

}  // namespace skavn::testing
