/*
 * Looks the code up in the table; one not listed, even 0, gives "Unknown stream error 0".
 */
#include "base/stream_status.h"

namespace skavn {

std::string StreamErrorText(int32_t code) {
  for (const StreamStatusText& known : kStreamStatusTexts) {
    if (known.code == code) return std::string(known.text);
  }
  std::string text(kUnknownStreamError);
  text += std::to_string(code);
  return text;
}

}  // namespace skavn
