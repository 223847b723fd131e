#include "platform/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace skavn {
namespace {

TEST(WindowsNames, ForbiddenCharactersFinalDotsAndDeviceNamesAreEscaped) {
  static const struct {
    const char* name;
    const char* safe;
  } kCases[] = {
      {"plain.txt", "plain.txt"},
      {"a:b", "a_58_b"},
      {"*\"<>|", "_42__34__60__62__124_"},
      {"a?b", "a?b"},  // no character of the rule
      {"end.", "end_46_"},
      {"a..", "a._46_"},  // only the last character
      {"blank ", "blank_32_"},
      {" lead", " lead"},
      {"CON", "_67_ON"},
      {"con", "_99_on"},
      {"Prn.txt", "_80_rn.txt"},
      {"aux.tar.gz", "_97_ux.tar.gz"},
      {"NUL", "_78_UL"},
      {"COM1", "_67_OM1"},
      {"lpt9.log", "_108_pt9.log"},
      {"COM0", "COM0"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"xCON", "xCON"},
      {"CON.", "CON_46_"},  // the final dot is escaped first: no device remains
      {"NUL.txt.", "_78_UL.txt_46_"},
      {"NUL:", "NUL_58_"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    MakeWindowsSafeName(name);
    EXPECT_EQ(name, c.safe);
  }
}

}  // namespace
}  // namespace skavn
