#include "platform/windows_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      // The console's own names, in any letter case, with or without an extension.
      {"CONIN$", "_67_ONIN$"},
      {"conout$", "_99_onout$"},
      {"CoNiN$.txt", "_67_oNiN$.txt"},
      {"CONIN", "CONIN"},
      {"CONOUT$x", "CONOUT$x"},
      // Blanks or dots between a device name and its extension leave it a device.
      {"NUL .txt", "_78_UL .txt"},
      {"con .x", "_99_on .x"},
      {"COM1 .txt", "_67_OM1 .txt"},
      {"PRN  .y", "_80_RN  .y"},
      {"NUL  .a.b", "_78_UL  .a.b"},
      {"aux. .z", "_97_ux. .z"},
      {"conin$ .log", "_99_onin$ .log"},
      {"NUL x.txt", "NUL x.txt"},  // a blank before other characters ends no device name
      {"NUL .", "NUL _46_"},       // the final dot is escaped first: no extension remains
      {" NUL.txt", " NUL.txt"},
      // COM and LPT with the superscript digits, the Latin-1 bytes B9, B2 and B3.
      {"COM\xB9", "_67_OM\xB9"},
      {"lpt\xB2.txt", "_108_pt\xB2.txt"},
      {"Com\xB3 .x", "_67_om\xB3 .x"},
      {"LPT\xB3", "_76_PT\xB3"},
      {"COM\xB4", "COM\xB4"},  // the acute accent, no superscript digit
      {"COM\xBC", "COM\xBC"},  // one quarter
      {"CON\xB9", "CON\xB9"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    MakeWindowsSafeName(name);
    EXPECT_EQ(name, c.safe);
  }
}

// A name that a drive refused is tried in UTF-8 (exFAT, NTFS), then in ASCII (FAT through
// fusefat); a form that is the name itself, or the form before it, is not tried again.
TEST(WindowsNames, ARefusedNameIsTriedInUtf8ThenInAscii) {
  static const struct {
    const char* name;
    std::vector<std::string> forms;
  } kCases[] = {
      {"plain", {}},
      {"a:b", {"a_58_b"}},
      {"Caf\xE9", {"Caf\xC3\xA9", "Caf_233_"}},
      {"Caf\xC3\xA9", {"Caf\xC3\x83\xC2\xA9", "Caf_195__169_"}},
      {"\xC4:.", {"\xC3\x84_58__46_", "_196__58__46_"}},
      {"del\x7F", {"del_127_"}},  // ASCII in UTF-8, but no printable character
      {"NUL", {"_78_UL"}},
      {"N\xFCL", {"N\xC3\xBCL", "N_252_L"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsNameForms(c.name), c.forms);
  }
}

}  // namespace
}  // namespace skavn
