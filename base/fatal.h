#pragma once

#include <string>
#include <string_view>

namespace skavn {

// The one way a run fails above the system layer. Code that finds a problem calls Fatal, which
// never returns; nothing hands an error back to its caller, so no caller can pass one on
// wrongly or forget it. The only error value is a stream's status code (base/stream_status.h):
// a stream keeps it until its user checks it, and a failed check calls Fatal too, through
// CheckStreamStatus or, for the source, with the block reader's own lines. What the program does
// not check itself (exhausted memory, a failed console write) ends the run with the run-time error
// report instead (base/runtime_error.h).
//
// The system layer answers in its own terms: IoResult, nullptr for a file it could not open
// or create, false for what it cannot do. Only the streams make failures of them, as status
// codes: a file that could not be created reaches its stream as nullptr and is
// kStreamOpenError there. The other answers are ones the run goes on after, as it always has:
// a directory that could not be made, a time that could not be set.
//
// Fatal throws FatalError, which in the program only the run (cli/run.h) catches, so that
// tests and the fuzzer can run the core in-process. The run prints the message line after every
// listing line gathered before it and ends with exit status 99.
//
// On the way out, unwinding closes the source and every output file still open, and frees the
// tables and buffers. What an output's buffer still holds is not written out: the file keeps
// what had reached it and does not get its entry's time. Files and directories made up to
// then stay on disk as they are; nothing is removed. What the platform holds lives until the
// process ends. A run-time error unwinds the same way, and there the listing lines not yet
// written are dropped.
struct FatalError {
  std::string message;
};

inline constexpr int kExitFatal = 99;

[[noreturn]] void Fatal(std::string message);
[[noreturn]] void Fatal(std::string_view message);

}  // namespace skavn
