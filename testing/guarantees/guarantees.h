#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace skavn::fuzz {

// How the in-memory platform is set up for one checked run.
struct RunMode {
  // Names that differ only in letter case name one file, as on Win32's and OS/2's file
  // systems.
  bool ignoreLetterCase = false;
  // The source lies in the target directory, as in `skavn invoice.doc .`.
  bool sourceInTarget = false;
};

// Runs the whole program on `data` as its source over the in-memory platform and checks
// what skavn promises for any input: the exit status is 0 or 99; a status-99 run prints
// exactly one message line after its listing lines; nothing is created outside the target
// directory; the source is never opened for writing and keeps its bytes; no file is created
// twice; no file receives more than twice the input's size, and the output files together
// no more than twice the input plus 16 MiB; every listed stream names a file of the run at
// its listed size, the last one of a failed run excepted, which may be cut short, or missing
// when the message says that creating it failed (output_check.h has the details).
// The run is made as the plain RunMode, then again in each other mode in which it can go
// differently: letter case ignored where it asked for two paths that differ only in case,
// the source in the target where it asked for the source's path there.
// Returns "" when every promise holds, else what broke.
std::string CheckGuarantees(const uint8_t* data, size_t size);

// The same promises for one run in `mode`.
std::string CheckGuaranteesIn(const uint8_t* data, size_t size, RunMode mode);

// Called around everything the check itself does outside the program, so that a memory
// count kept by the caller sees only what the program holds.
struct AccountingHooks {
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
};
void SetAccountingHooks(AccountingHooks hooks);

}  // namespace skavn::fuzz
