#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace skavn {

// How the Win32 build's paths reach the file system.
//
// The program's paths are byte texts: an argument as the ANSI code page gives it, so that a
// message prints it as today, followed, below the target, by the separators and the names'
// bytes. The file system gets UTF-16 and is told exactly what each part is: the argument's own
// wide characters, read from the wide command line, and each name byte b as U+00bb, whatever
// the code page. Only the leading part that a path shares with its argument becomes the
// argument's characters, so a name can never be read as part of a double-byte character.
//
// The paths are not cut at any length, so no bound falls inside a character; and what a run
// made is known by the volume and file index of what a path reaches, not by the path's text,
// so a character that the code page lacks and prints as "?" takes no other file's place.
class WideArgument {
 public:
  WideArgument() = default;
  explicit WideArgument(std::wstring wide);

  // The argument as the ANSI code page gives it.
  const std::string& Text() const { return text_; }

  // `path` as UTF-16: the argument's characters for the whole characters that the path starts
  // with, then every further byte as the character of that value. A path that is only a
  // leading part of the argument's text ends with its last whole character: the directory
  // tree is cut at every byte that looks like "\", and a double-byte character may end in one.
  std::wstring Widened(const std::string& path) const;

 private:
  // Where a character ends in the text and in the wide characters.
  struct CharacterEnd {
    size_t text;
    size_t wide;
  };

  std::wstring wide_;
  std::string text_;
  std::vector<CharacterEnd> ends_;
};

}  // namespace skavn
