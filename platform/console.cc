#include "platform/console.h"

#include <algorithm>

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

// The line's room is taken once and its parts copied in: a listing line is made of six.
void Console::WriteLine(std::initializer_list<std::string_view> parts) {
  const std::string_view end = platform_.LineEnd();
  size_t length = end.size();
  for (std::string_view part : parts) length += part.size();
  const size_t at = buffer_.size();
  buffer_.resize(at + length);
  char* into = buffer_.data() + at;
  for (std::string_view part : parts) into = std::copy(part.begin(), part.end(), into);
  std::copy(end.begin(), end.end(), into);
  if (buffer_.size() >= kConsoleBufferSize) Flush();
}

void Console::Flush() {
  if (buffer_.empty()) return;
  bool written = platform_.WriteStandardOutput(buffer_);
  buffer_.clear();
  if (!written) throw RuntimeError{kRuntimeErrorWriteFailed, messages::kWriteError};
}

}  // namespace skavn
