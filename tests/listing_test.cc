/*
 * Prints the listing's header and single lines through a Console on a MemoryPlatform and compares
 * the captured output byte for byte. The columns are fixed: 55 for path and name, 13 for the
 * label, 11 for the size, which makes 79 and a line feed.
 */
#include <gtest/gtest.h>

#include <string>

#include "extract/listing.h"
#include "platform/console.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/expected_listing.h"

namespace skavn::testing {
namespace {

// Each call has its own platform, so the result holds this one line only. The flush must come
// before the output is read, or text still held by the console could be missing.
std::string ListingOf(const std::string& path, const std::string& name, uint8_t type,
                      int32_t size) {
  MemoryPlatform platform;
  Console console(platform);
  PrintListingLine(console, path, name, type, size);
  console.Flush();
  return platform.StandardOutput();
}

TEST(Listing, HeaderPutsTypeAndSizeOverTheirColumns) {
  MemoryPlatform platform;
  Console console(platform);
  PrintListingHeader(console);
  console.Flush();
  const std::string& header = platform.StandardOutput();
  // The size is asserted first because substr throws when its start lies past the end. Offsets
  // count from 0, so offset 56 is column 57.
  ASSERT_EQ(header.size(), 80u);
  EXPECT_EQ(header.substr(0, 8), "Filename");
  EXPECT_EQ(header.substr(56, 4), "Type");  // columns 57 to 60
  EXPECT_EQ(header.substr(75, 4), "Size");  // columns 76 to 79
  EXPECT_EQ(header.back(), '\n');
}

TEST(Listing, LinesKeepTheirColumnsUpTo55CharactersAndMoveRightBeyond) {
  // Longer names are not cut but push the rest to the right. INT32_MIN fills all 11 size columns.
  // Types 3 and 0 get "<Error>" with a line feed of its own, which puts the size on a second line.
  static const struct {
    std::string path;
    std::string name;
    uint8_t type;
    int32_t size;
    std::string expected;
  } kCases[] = {
      {"", "Root Entry", 5, 1536,
       "Root Entry" + std::string(45, ' ') + " <RootEntry> " + "       1536\n"},
      {"a/", std::string(52, 'n'), 2, 7,
       "a/" + std::string(52, 'n') + " " + " <File>      " + "          7\n"},
      {"", std::string(55, 'n'), 1, 0, std::string(55, 'n') + " <Directory> " + "          0\n"},
      {"", std::string(60, 'n'), 2, -1, std::string(60, 'n') + " <File>      " + "         -1\n"},
      {"", "x", 2, INT32_MIN, PaddedName("x") + " <File>      " + "-2147483648\n"},
      {"s/", "odd", 3, 12, "s/odd" + std::string(50, ' ') + " <Error>\n" + "         12\n"},
      {"", std::string(300, 'n'), 0, 5, std::string(300, 'n') + " <Error>\n          5\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path + c.name);
    std::string line = ListingOf(c.path, c.name, c.type, c.size);
    EXPECT_EQ(line, c.expected);
    // Up to 55 characters of path and name, a line is 79 columns with the label's "<" in 57.
    if (c.path.size() + c.name.size() <= 55 && line.find(" <Error>") == std::string::npos) {
      // 79 columns and the line feed. Error lines are left out above, since their extra line feed
      // changes the length.
      EXPECT_EQ(line.size(), 80u);
      EXPECT_EQ(line[56], '<');
    }
  }
}

}  // namespace
}  // namespace skavn::testing
