#include "base/stream_status.h"

#include <utility>

#include "base/fatal.h"

namespace skavn {

std::string StreamErrorText(int32_t code) {
  for (const StreamStatusText& known : kStreamStatusTexts) {
    if (known.code == code) return std::string(known.text);
  }
  std::string text(messages::kUnknownStreamError);
  text += std::to_string(code);
  return text;
}

void CheckStreamStatus(int32_t status, std::optional<std::string_view> name) {
  if (status == kStreamOk) return;
  std::string message;
  if (name) {
    message = *name;
    message += messages::kNameSeparator;
  }
  message += StreamErrorText(status);
  Fatal(std::move(message));
}

}  // namespace skavn
