/*
 * Runs one extraction, from the two arguments to an exit code. RunContainer opens the source,
 * prepares the target directory, reads the header and the tables, then walks the directory, with
 * the ContainerState carrying results from step to step. Failures travel as exceptions up to Run,
 * which turns them into a message and a code.
 */
#include "driver/run.h"

#include <memory>
#include <new>

#include "container/allocation_tables.h"
#include "container/block_reader.h"
#include "container/container_state.h"
#include "container/directory_table.h"
#include "container/header.h"
#include "driver/fatal.h"
#include "driver/stream_error_text.h"
#include "extract/directory_walk.h"
#include "platform/console.h"
#include "platform/make_dir_tree.h"
#include "platform/runtime_error.h"

namespace skavn {

namespace {

constexpr char kUsage[] = "Usage: SKAVN <Sourcefile> <TargetDirectory>";

// An empty argument becomes "." first, as back() needs a character. Where '/' separates, "" gives
// "./", "out" gives "out/", and "out/" stays as it is.
std::string TargetDirectoryText(const Platform& platform, std::string argument) {
  if (argument.empty()) argument = ".";
  char last = argument.back();
  // Both characters end a directory text where the system separates with both.
  if (!platform.IsSeparator(last)) argument += platform.Separator();
  return argument;
}

void OpenSource(ContainerState& state, const std::string& sourceFile) {
  state.source = std::make_unique<SourceStream>(state.platform, sourceFile);
  if (state.source->Status() != 0) {
    Fatal(sourceFile + ": " + StreamErrorText(state.source->Status()));
  }
  state.fileSize = state.source->Size();
  state.loadBudget = ByteBudget(state.fileSize);
}

void ReadHeader(ContainerState& state) {
  ReadAt(state, state.header.bytes.data(), 0, kHeaderSize, kHeaderSize);
  CheckSignature(state.header);
  CheckBlockSizes(state.header);
  // The count is worked out from the header's block size, so it comes after the checks on that
  // size.
  state.bigBlockCount = ComputeBigBlockCount(state.fileSize, state.header.BlockSize());
}

void RunContainer(const std::vector<std::string>& arguments, ContainerState& state) {
  if (arguments.size() != 2) Fatal(kUsage);
  OpenSource(state, arguments[0]);
  state.targetDirectory = TargetDirectoryText(state.platform, arguments[1]);
  MakeDirTree(state.platform, state.targetDirectory);
  ReadHeader(state);
  // The directory's own blocks are chained through the BAT, so the BAT is loaded first.
  LoadBat(state);
  WalkDirectory(state, LoadDirectory(state));
  state.source.reset();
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
    ContainerState state(platform, console);
    try {
      RunContainer(arguments, state);
      console.Flush();
      return 0;
    } catch (const FatalError& fatal) {
      // This handler is still inside the outer try, so a RuntimeError raised while the message is
      // written reaches the handler below.
      console.WriteLine(fatal.message);
      console.Flush();
      return kExitFatal;
    }
  } catch (const RuntimeError& error) {
    // The state is already destroyed here, and the text goes straight to standard error, not
    // through the console.
    ReportRuntimeError(platform, error.code, "write error");
    return error.code;
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(platform, kRuntimeErrorOutOfMemory, "out of memory");
    return kRuntimeErrorOutOfMemory;
  }
}

}  // namespace skavn
