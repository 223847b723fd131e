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

// Writes the run-time error report and gives the exit status it ends the run with.
int ReportRuntimeError(Platform& platform, const RuntimeError& error) {
  // Built by appending, as "..." + std::to_string(...) draws a false -Wrestrict from g++ 12.
  std::string line(messages::kRuntimeError);
  line += std::to_string(error.code);
  line += messages::kRuntimeErrorWhat;
  line += error.what;
  line += platform.LineEnd();
  platform.WriteStandardError(line);
  return error.code;
}

}  // namespace

// The one place where a run's failures are caught. By the time a handler runs, unwinding
// RunContainer has closed the source and every output file (base/fatal.h says what that
// leaves); the console outlives it.
int Run(const std::vector<std::string>& arguments, Platform& platform) {
  Console console(platform);
  try {
    try {
      RunContainer(arguments, platform, console);
      console.Flush();
      return 0;
    } catch (const FatalError& fatal) {
      // After the listing lines gathered so far, so that the message is the last line.
      console.WriteLine(fatal.message);
      console.Flush();
      return kExitFatal;
    }
  } catch (const RuntimeError& error) {
    // A failed console write has dropped the lines it was to write.
    return ReportRuntimeError(platform, error);
  } catch (const std::bad_alloc&) {
    // The listing lines still gathered are dropped; only the report is written.
    return ReportRuntimeError(platform, {kRuntimeErrorOutOfMemory, messages::kOutOfMemory});
  }
}

}  // namespace skavn
