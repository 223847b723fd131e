/*
 * Checks a program's output line by line as a small state machine and remembers the listed files
 * with their sizes. Consume cuts the incoming bytes into lines, and Line classifies them, with one
 * flag for a size line still due and one for a message already seen. Finish has to come last,
 * because only then can the exit status be weighed against what was seen; the first failure found
 * is the one reported.
 */
#include "fuzz/listing_check.h"

#include <array>
#include <cctype>

namespace skavn::fuzz {

namespace {

constexpr std::string_view kHeader =
    "Filename                                                Type               Size";
constexpr size_t kNameColumns = 55;
constexpr size_t kLabelWidth = 13;
constexpr size_t kSizeWidth = 11;
constexpr std::string_view kErrorLabel = " <Error>";

constexpr std::array<std::string_view, 14> kMessages = {
    "Usage: SKAVN <Sourcefile> <TargetDirectory>",
    "Reading beyound end of file.",
    "not ole2 file.",
    "unsupported block size.",
    "invalid BAT number",
    "Loop in block chain.",
    "Access to invalid directory entry index.",
    "Loop in directory chain.",
    "Small block read behind end of stream",
    "Error accessing file.",
    "Error opening stream.",
    "Stream read error (end of file).",
    "Error writing to stream.",
    "Get Error.",
};

// Exactly eight digits, with upper-case letters only: "0000001F" passes, "1f" does not.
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
  size_t start = field.find_first_not_of(' ');
  return field.size() == kSizeWidth && start != std::string_view::npos &&
         IsDecimal(field.substr(start));
}

bool HasPrefixAndHex(std::string_view line, std::string_view prefix) {
  return line.starts_with(prefix) && IsHex(line.substr(prefix.size()));
}

int64_t SizeOf(std::string_view field) {
  size_t start = field.find_first_not_of(' ');
  // Needs a field that IsSizeField has accepted; a number of at most 11 columns cannot overflow 64
  // bits.
  return std::stoll(std::string(field.substr(start)));
}

}  // namespace

bool IsMessageLine(std::string_view line) {
  for (std::string_view message : kMessages) {
    // The second form needs some text before the colon: "x: Get Error." passes, ": Get Error."
    // does not.
    if (line == message) return true;
    // An output file that cannot be created or the source that cannot be opened.
    if (line.size() > message.size() + 2 && line.ends_with(message) &&
        line.substr(line.size() - message.size() - 2, 2) == ": ") {
      return true;
    }
  }
  if (HasPrefixAndHex(line, "Invalid big block number:")) return true;
  if (HasPrefixAndHex(line, "Invalid small block number:")) return true;
  if (line.starts_with("Seek error: ")) {
    // Each test proves the line long enough for the substr after it: eight hex digits from 12
    // reach 20, and the five bytes of ", rc=" reach 25.
    return IsHex(line.substr(12, 8)) && line.substr(20, 5) == ", rc=" && IsDecimal(line.substr(25));
  }
  if (line.starts_with("Block read error:")) {
    return IsHex(line.substr(17, 8)) && line.substr(25, 3) == ",l=" && IsDecimal(line.substr(28));
  }
  return false;
}

void ListingCheck::Consume(std::string_view bytes) {
  pending_.append(bytes);
  size_t start = 0;
  for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    Line(std::string_view(pending_).substr(start, end - start));
  }
  // A piece without its line end waits for the next call: after "ab\ncd" Line gets "ab" and "cd"
  // stays. Erasing waits until the loop is over because Line is given views into pending_.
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
  size_t tail = kLabelWidth + kSizeWidth;
  if (line.size() >= kNameColumns + tail) {
    // Fields are cut from the right end, so a name longer than 55 columns only shifts them: 60
    // bytes of name give a line of 84, with the label at 60.
    std::string_view label = line.substr(line.size() - tail, kLabelWidth);
    if ((label == " <Directory> " || label == " <File>      " || label == " <RootEntry> ") &&
        IsSizeField(line.substr(line.size() - kSizeWidth))) {
      if (label == " <File>      ") {
        lastFile_ = std::string(line.substr(0, line.size() - tail));
        files_[lastFile_] = SizeOf(line.substr(line.size() - kSizeWidth));
      }
      return;
    }
  }
  if (IsMessageLine(line)) {
    sawMessage_ = true;
    return;
  }
  Failure("neither a listing line nor a message: " + std::string(line.substr(0, 200)));
}

std::string ListingCheck::Finish(int exitStatus) {
  if (!pending_.empty()) Failure("output does not end with a line end");
  if (expectSizeLine_) Failure("the output ends inside an error entry");
  if (exitStatus == 0 && sawMessage_) Failure("a message in a complete run");
  if (exitStatus == 99 && !sawMessage_) Failure("a failed run without its message");
  // With no file listed, lastFile_ is empty and matches no key, since a key has at least 55 bytes.
  if (exitStatus == 99) files_.erase(lastFile_);
  return failure_;
}

}  // namespace skavn::fuzz
