#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return skavn::Run(arguments, skavn::SystemPlatform());
}
