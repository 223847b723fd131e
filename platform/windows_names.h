#pragma once

#include <string>
#include <vector>

namespace skavn {

// Rewrites an entry name so that Win32 and OS/2 file systems store it as an ordinary file:
// characters those systems forbid in names, and a final "." or blank, are escaped as
// "_code_", and a reserved device name (CON, NUL, COM1, CONIN$, ...), alone or before blanks
// or dots and an extension, has its first character escaped.
void MakeWindowsSafeName(std::string& name);

// The name as the Win32 build writes it, in UTF-8: made safe as above, each byte then the
// Latin-1 character of its value. What file systems that keep names as Unicode hold.
std::string WindowsNameInUtf8(std::string name);

// The name made safe as above, each byte outside printable ASCII then escaped as "_code_"
// too ("Caf_233_"): what a drive that holds only ASCII names takes (FAT through fusefat).
std::string WindowsNameInAscii(std::string name);

// The forms to try in turn for a name that a drive refused: in UTF-8, then in ASCII, each
// only where it differs from the name and the form before it.
std::vector<std::string> WindowsNameForms(const std::string& name);

}  // namespace skavn
