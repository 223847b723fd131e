#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace skavn::fuzz {

// Runs the whole program on `data` as its source over the in-memory platform and checks
// what skavn promises for any input: the exit status is 0 or 99; a status-99 run prints
// exactly one message line after its listing lines; nothing is created outside the target
// directory; the source is not written; no file receives more than twice the input's size;
// every file listed before a fatal message is complete.
// Returns "" when every promise holds, else what broke.
std::string CheckGuarantees(const uint8_t* data, size_t size);

// Called around everything the check itself does outside the program, so that a memory
// count kept by the caller sees only what the program holds.
struct AccountingHooks {
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
};
void SetAccountingHooks(AccountingHooks hooks);

}  // namespace skavn::fuzz
