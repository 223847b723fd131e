/*
 * Checks the program's output line by line while it arrives in pieces of arbitrary length. Consume
 * cuts the text into lines, Line sorts each one into a listing form or a message and records
 * stream lines, and Finish compares what was seen with the exit status. Two flags carry state from
 * line to line: one demands a size line after an error entry, the other forbids anything after a
 * message. The first failure is kept and later ones are dropped, so Finish belongs after the last
 * piece.
 */
#include "guarantees/listing_check.h"

#include <array>
#include <cctype>

#include "base/messages.h"
#include "base/stream_status.h"
#include "extract/listing.h"

namespace skavn::fuzz {

namespace {

// The listing's layout is the program's own (extract/listing.h).
constexpr std::string_view kHeader = kListingHeader;
constexpr size_t kNameColumns = kListingNameColumns;
constexpr size_t kLabelWidth = kStreamLabel.size();
constexpr size_t kSizeWidth = kListingSizeColumns;

// The messages that may stand alone or follow the name of a file and ": ".
constexpr std::array<std::string_view, 10> kMessages = {
    messages::kUsage,
    messages::kReadingBeyondEnd,
    messages::kNotOle2,
    messages::kUnsupportedBlockSize,
    messages::kInvalidBatNumber,
    messages::kBlockChainLoop,
    messages::kInvalidEntryIndex,
    messages::kDirectoryLoop,
    messages::kBlocksUsedTwice,
    messages::kSmallBlockBehindEnd,
};

// Accepts the bare message, or a name of at least one character, the separator and the message.
// The strict size comparison rules out an empty name and keeps the substr below in range.
bool IsPlainOrNamed(std::string_view line, std::string_view message) {
  if (line == message) return true;
  // An output file that cannot be created or the source that cannot be opened.
  const std::string_view separator = messages::kNameSeparator;
  return line.size() > message.size() + separator.size() && line.ends_with(message) &&
         line.substr(line.size() - message.size() - separator.size(), separator.size()) ==
             separator;
}

// Exactly eight digits, with A to F in upper case; "0000001f" is refused.
bool IsHex(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
  }
  return true;
}

bool IsDecimal(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A size right-aligned in its 11 columns.
bool IsSizeField(std::string_view field) {
  // A blank field gives npos, which must be ruled out before substr, since substr throws on it.
  // Blanks after the number fail too, as IsDecimal sees them.
  size_t start = field.find_first_not_of(' ');
  return field.size() == kSizeWidth && start != std::string_view::npos &&
         IsDecimal(field.substr(start));
}

bool HasPrefixAndHex(std::string_view line, std::string_view prefix) {
  return line.starts_with(prefix) && IsHex(line.substr(prefix.size()));
}

// The prefix, a position in eight hexadecimal digits, the middle part and a decimal number.
bool HasPositionForm(std::string_view line, std::string_view prefix, std::string_view middle) {
  if (!line.starts_with(prefix)) return false;
  std::string_view rest = line.substr(prefix.size());
  // A rest shorter than eight characters fails IsHex first, so the later substr calls cannot start
  // beyond its end.
  return IsHex(rest.substr(0, 8)) && rest.substr(8).starts_with(middle) &&
         IsDecimal(rest.substr(8 + middle.size()));
}

// Expects a field that IsSizeField has accepted; a blank one would make substr throw.
int64_t SizeOf(std::string_view field) {
  size_t start = field.find_first_not_of(' ');
  return std::stoll(std::string(field.substr(start)));
}

}  // namespace

// The views point into `field`, so they are valid only while this object lives unchanged. A field
// wider than the columns has no padding and stands for itself alone; a name followed by two
// padding blanks gives three paths.
std::vector<std::string_view> ListedStream::Paths() const {
  std::string_view path = field;
  std::vector<std::string_view> paths{path};
  if (field.size() != kNameColumns) return paths;
  while (!path.empty() && path.back() == ' ') {
    path.remove_suffix(1);
    paths.push_back(path);
  }
  return paths;
}

bool IsMessageLine(std::string_view line) {
  for (std::string_view message : kMessages) {
    if (IsPlainOrNamed(line, message)) return true;
  }
  for (const StreamStatusText& status : kStreamStatusTexts) {
    if (IsPlainOrNamed(line, status.text)) return true;
  }
  if (HasPrefixAndHex(line, messages::kInvalidBigBlockNumber)) return true;
  if (HasPrefixAndHex(line, messages::kInvalidSmallBlockNumber)) return true;
  return HasPositionForm(line, messages::kSeekError, messages::kSeekErrorStatus) ||
         HasPositionForm(line, messages::kBlockReadError, messages::kBlockReadErrorCount);
}

// "ab\ncd" passes "ab" on and keeps "cd" for the next call. The lines are views into pending_, so
// the erase has to wait until the loop is done.
void ListingCheck::Consume(std::string_view bytes) {
  pending_.append(bytes);
  size_t start = 0;
  for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    Line(std::string_view(pending_).substr(start, end - start));
  }
  pending_.erase(0, start);
}

std::string ListingCheck::Failure(const std::string& what) {
  if (failure_.empty()) failure_ = "line " + std::to_string(lines_) + ": " + what;
  return failure_;
}

void ListingCheck::Line(std::string_view line) {
  ++lines_;
  if (sawMessage_) {
    Failure("a line after the message");
    return;
  }
  if (expectSizeLine_) {
    // Cleared before the check, so one bad size line does not make the next line count as a size
    // line as well.
    expectSizeLine_ = false;
    if (!IsSizeField(line)) Failure("no size line after an error entry");
    return;
  }
  if (line == kHeader) {
    if (lines_ != 1) Failure("the header line again");
    return;
  }
  if (line.size() >= kNameColumns + kErrorLabel.size() && line.ends_with(kErrorLabel)) {
    expectSizeLine_ = true;
    return;
  }
  // Measured from the right end, because a long name widens the field on the left. A label can
  // match only if it is as wide as the stream label.
  size_t tail = kLabelWidth + kSizeWidth;
  if (line.size() >= kNameColumns + tail) {
    std::string_view label = line.substr(line.size() - tail, kLabelWidth);
    if ((label == kStorageLabel || label == kStreamLabel || label == kRootEntryLabel) &&
        IsSizeField(line.substr(line.size() - kSizeWidth))) {
      if (label == kStreamLabel) {
        streams_.push_back({std::string(line.substr(0, line.size() - tail)),
                            SizeOf(line.substr(line.size() - kSizeWidth))});
      }
      return;
    }
  }
  if (IsMessageLine(line)) {
    sawMessage_ = true;
    message_ = line;
    return;
  }
  // Cut to 200 characters, since a line may have any length.
  Failure("neither a listing line nor a message: " + std::string(line.substr(0, 200)));
}

std::string ListingCheck::Finish(int exitStatus) {
  // Text left in pending_ is a line without its '\n'. An earlier failure still wins over those
  // found here.
  if (!pending_.empty()) Failure("output does not end with a line end");
  if (expectSizeLine_) Failure("the output ends inside an error entry");
  if (exitStatus == 0 && sawMessage_) Failure("a message in a complete run");
  if (exitStatus == 99 && !sawMessage_) Failure("a failed run without its message");
  return failure_;
}

}  // namespace skavn::fuzz
