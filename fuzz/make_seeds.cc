// Writes the fuzzer's seed containers, one of every shape the compound-file writer makes, into
// a directory. Run: make_fuzz_seeds <directory>
#include <filesystem>
#include <iostream>

#include "writer/fuzz_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <directory>\n";
    return 2;
  }
  std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  for (const skavn::testing::FuzzSeed& seed : skavn::testing::FuzzSeeds()) {
    seed.file.WriteTo(directory / (seed.name + ".cfb"));
  }
  return 0;
}
