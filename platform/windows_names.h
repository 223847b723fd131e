#pragma once

#include <string>

namespace skavn {

// Rewrites an entry name so that Win32 and OS/2 file systems store it as an ordinary file:
// characters those systems forbid in names, and a final "." or blank, are escaped as
// "_code_", and a reserved device name (CON, NUL, COM1, CONIN$, ...), alone or before blanks
// or dots and an extension, has its first character escaped.
void MakeWindowsSafeName(std::string& name);

// The name as the Win32 build writes it, in UTF-8: made safe as above, each byte then the
// Latin-1 character of its value. What file systems that keep names as Unicode hold.
std::string WindowsNameInUtf8(std::string name);

}  // namespace skavn
