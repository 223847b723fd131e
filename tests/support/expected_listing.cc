/*
 * Builds the lines that a listing is compared with, filling with blanks to fixed widths so that
 * the size ends in the same column for names of up to 55 bytes.
 */
#include "tests/support/expected_listing.h"

namespace skavn::testing {

namespace {

std::string Blanks(size_t count) { return std::string(count, ' '); }

}  // namespace

// 8 + 48 + 4 ends "Type" in column 60; 15 + 4 more end "Size" in column 79.
const std::string kExpectedHeader =
    std::string("Filename") + Blanks(48) + "Type" + Blanks(15) + "Size";

std::string PaddedName(std::string_view name) {
  std::string padded(name);
  if (padded.size() < 55) padded += Blanks(55 - padded.size());
  return padded;
}

std::string ExpectedLine(std::string_view name, std::string_view label, int64_t size) {
  std::string line = PaddedName(name);
  line += label;
  std::string number = std::to_string(size);
  // A size of 1234 gets 7 blanks before its 4 digits.
  line += Blanks(11 - number.size());
  line += number;
  return line;
}

std::string ExpectedFileLine(std::string_view name, int64_t size) {
  return ExpectedLine(name, kFileLabel, size);
}

}  // namespace skavn::testing
