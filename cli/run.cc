/*
 * Takes one run from its arguments to its exit status. Errors travel up as exceptions: a fatal one
 * is printed through the console, after what was written there before, while run-time errors and
 * exhausted memory are reported on standard error.
 */
#include "cli/run.h"

#include <memory>
#include <new>

#include "base/fatal.h"
#include "base/messages.h"
#include "base/runtime_error.h"
#include "container/container.h"
#include "extract/directory_walk.h"
#include "platform/console.h"
#include "platform/make_dir_tree.h"

namespace skavn {

namespace {

// An empty argument means the current directory; the result ends in a separator in each case, so
// that names can be appended to it.
std::string TargetDirectoryText(const Platform& platform, std::string argument) {
  // Not `argument = "."`, which draws a false -Wrestrict from g++ 12.
  if (argument.empty()) argument.push_back('.');
  // Both characters end a directory text where the system separates with both.
  if (!platform.EndsWithSeparator(argument)) argument += platform.Separator();
  return argument;
}

void RunContainer(const std::vector<std::string>& arguments, Platform& platform, Console& console) {
  if (arguments.size() != 2) Fatal(messages::kUsage);
  Container container(platform, arguments[0]);
  std::string targetDirectory = TargetDirectoryText(platform, arguments[1]);
  MakeDirTree(platform, targetDirectory);
  // The target directory is made before this, so it stays behind even when loading ends the run.
  container.Load();
  WalkDirectory(container, platform, console, targetDirectory);
}

void ReportRuntimeError(Platform& platform, int code, const char* what) {
  // Built by appending, as "..." + std::to_string(...) draws a false -Wrestrict from g++ 12.
  std::string line = "Runtime error ";
  line += std::to_string(code);
  line += ": ";
  line += what;
  line += platform.LineEnd();
  platform.WriteStandardError(line);
}

}  // namespace

int Run(const std::vector<std::string>& arguments, Platform& platform) {
  Console console(platform);
  try {
    // Two levels, because printing the fatal message can itself fail: what the inner handler
    // throws is caught by the outer ones.
    try {
      RunContainer(arguments, platform, console);
      // Must come before the return, so that an error thrown while flushing replaces the status 0.
      console.Flush();
      return 0;
    } catch (const FatalError& fatal) {
      console.WriteLine(fatal.message);
      console.Flush();
      return kExitFatal;
    }
  } catch (const RuntimeError& error) {
    ReportRuntimeError(platform, error.code, "write error");
    return error.code;
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(platform, kRuntimeErrorOutOfMemory, "out of memory");
    return kRuntimeErrorOutOfMemory;
  }
}

}  // namespace skavn
