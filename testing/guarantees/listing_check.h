#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skavn::fuzz {

// A stream line of the listing.
struct ListedStream {
  // The path below the target directory and the name, as the line shows them: a shorter
  // text is padded with blanks to the name columns.
  std::string field;
  int64_t size = 0;

  // The paths that the field may stand for, longest first, as views of it: a field exactly as
  // wide as the name columns is a shorter name padded, or a name that ends in blanks itself.
  std::vector<std::string_view> Paths() const;
};

// Reads the program's standard output as it arrives and checks its form: the header line,
// listing lines, and at most one message line, which must be the last.
class ListingCheck {
 public:
  void Consume(std::string_view bytes);
  // "" when the output had the form a run with this exit status must have.
  std::string Finish(int exitStatus);

  // Every stream line, in the order listed; in a failed run the last one may be the stream
  // that was cut short.
  const std::vector<ListedStream>& Streams() const { return streams_; }
  // The message line that ended a failed run, or "".
  const std::string& Message() const { return message_; }

 private:
  void Line(std::string_view line);
  std::string Failure(const std::string& what);

  std::string pending_;
  bool expectSizeLine_ = false;
  bool sawMessage_ = false;
  int64_t lines_ = 0;
  std::string failure_;
  std::string message_;
  std::vector<ListedStream> streams_;
};

// Whether a line is one of the program's messages.
bool IsMessageLine(std::string_view line);

}  // namespace skavn::fuzz
