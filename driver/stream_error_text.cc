/*
 * Gives the status codes -1 to -6 fixed texts; another code keeps its number in the message, as in
 * "Unknown stream error -7".
 */
#include "driver/stream_error_text.h"

namespace skavn {

std::string StreamErrorText(int32_t code) {
  switch (code) {
    case -1:
      return "Error accessing file.";
    case -2:
      return "Error opening stream.";
    case -3:
      return "Stream read error (end of file).";
    case -4:
      return "Error writing to stream.";
    case -5:
      return "Get Error.";
    case -6:
      return "Put Error.";
    default:
      return "Unknown stream error " + std::to_string(code);
  }
}

}  // namespace skavn
