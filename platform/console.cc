#include "platform/console.h"

#include "base/messages.h"
#include "base/runtime_error.h"

namespace skavn {

namespace {
constexpr size_t kConsoleBufferSize = size_t{64} * 1024;
}  // namespace

Console::Console(Platform& platform) : platform_(platform) { buffer_.reserve(kConsoleBufferSize); }

void Console::WriteLine(std::string_view text) {
  buffer_.append(text);
  buffer_.append(platform_.LineEnd());
  if (buffer_.size() >= kConsoleBufferSize) Flush();
}

void Console::WriteLine(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) buffer_.append(part);
  buffer_.append(platform_.LineEnd());
  if (buffer_.size() >= kConsoleBufferSize) Flush();
}

void Console::Flush() {
  if (buffer_.empty()) return;
  bool written = platform_.WriteStandardOutput(buffer_);
  buffer_.clear();
  if (!written) throw RuntimeError{kRuntimeErrorWriteFailed, messages::kWriteError};
}

}  // namespace skavn
