/*
 * Runs the program on the system platform; Run's result is the exit status.
 */
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  skavn::Platform& platform = skavn::SystemPlatform();
  return skavn::Run(platform.Arguments(argc, argv), platform);
}
