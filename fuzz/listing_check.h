#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace skavn::fuzz {

// Reads the program's standard output as it arrives and checks its form: the header line,
// listing lines, and at most one message line, which must be the last.
class ListingCheck {
 public:
  void Consume(std::string_view bytes);
  // "" when the output had the form a run with this exit status must have.
  std::string Finish(int exitStatus);

  // Listed streams by path below the target directory, with their listed sizes; the last
  // listed stream is left out of a failed run, since it may be the one cut short.
  const std::map<std::string, int64_t>& CompleteFiles() const { return files_; }

 private:
  void Line(std::string_view line);
  std::string Failure(const std::string& what);

  std::string pending_;
  bool expectSizeLine_ = false;
  bool sawMessage_ = false;
  int64_t lines_ = 0;
  std::string failure_;
  std::string lastFile_;
  std::map<std::string, int64_t> files_;
};

// Whether a line is one of the program's messages.
bool IsMessageLine(std::string_view line);

}  // namespace skavn::fuzz
