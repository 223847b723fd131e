// The built program on a real file system: every name byte of a container, and every character
// of the two arguments, reaches the file it names, whatever code page the system runs in.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/expected_listing.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::vector<uint8_t>>;

// The system code pages that a Win32 run is tried under: Wine takes the code page from the
// locale, and a locale that the host lacks would leave it at 1252 without a word.
struct CodePage {
  const char* label;
  std::vector<std::string> environment;
};

std::vector<CodePage> CodePages() {
  if (TestedBuild().system != "win32") return {{"the system's own", {}}};
  std::vector<CodePage> pages;
  for (const char* locale : {"en_US.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8", "zh_CN.UTF-8"}) {
    locale_t available = ::newlocale(LC_ALL_MASK, locale, nullptr);
    EXPECT_NE(available, nullptr) << "the host lacks the locale " << locale << " (locale-gen)";
    if (available != nullptr) ::freelocale(available);
    pages.push_back({locale, {std::string("LC_ALL=") + locale}});
  }
  return pages;
}

// The entries as one right chain below `parent`, streams of their index's pattern; a storage
// takes the entries that follow it, up to the next one marked as its sibling.
struct Named {
  std::u16string name;
  bool storage = false;
  std::vector<Named> children{};
};

void AddEntries(std::vector<EntryDesc>& entries, int32_t parent, const std::vector<Named>& named) {
  std::vector<int32_t> links;
  std::vector<std::pair<int32_t, const Named*>> storages;
  for (const Named& entry : named) {
    links.push_back(static_cast<int32_t>(entries.size()));
    if (entry.storage) {
      storages.push_back({links.back(), &entry});
      entries.push_back(StorageEntry(entry.name));
    } else {
      entries.push_back(
          StreamEntry(entry.name, PatternBytes(40, static_cast<uint32_t>(links.back()))));
    }
  }
  LinkAsRightChain(entries, parent, links);
  for (const auto& [index, storage] : storages) AddEntries(entries, index, storage->children);
}

// Writes the container to `source` below `dir` and runs the program on it.
ProcessResult WriteAndRun(const std::vector<Named>& named, const std::string& dir,
                          const std::string& source, const std::string& target,
                          const CodePage& page) {
  std::vector<EntryDesc> entries{RootEntry()};
  AddEntries(entries, 0, named);
  fs::create_directories(fs::path(dir + "/" + source).parent_path());
  BuildCompoundFile(entries).WriteTo(dir + "/" + source);
  return RunSkavn({source, target}, dir, StandardOutput::kCaptured, page.environment);
}

std::vector<uint8_t> Pattern(int32_t index) {
  return PatternBytes(40, static_cast<uint32_t>(index));
}

// The container's names: Latin-1 letters, the bytes 0x80 to 0x9F that code page 1252 gives
// other characters, and names that a double-byte code page would read as one character: "éa"
// (E9 leads in 932), 82 A0 (a pair in 932), C4 E3 (a pair in 936), and a storage whose last
// byte leads a pair there and would swallow the separator after it.
TEST(NamesEndToEnd, EveryNameByteIsWrittenAsItsLatin1Character) {
  static const struct {
    std::u16string name;
    int32_t index;      // the entry's index in the container, which makes its contents
    std::string bytes;  // the name as listed, and as the Linux and OS/2 builds write it
    std::string win32;  // as the host shows what the Win32 build wrote: UTF-8 of Latin-1
  } kStreams[] = {
      {u"Caf\u00e9", 1, "Caf\xe9", "Café"},
      {u"\u00dcbersicht", 2,
       "\xdc"
       "bersicht",
       "Übersicht"},
      {u"\u00e9a", 3,
       "\xe9"
       "a",
       "éa"},
      {u"\u0082\u00a0", 4, "\x82\xa0", "\u0082\u00a0"},
      {u"\u00c4\u00e3", 5, "\xc4\xe3", "Äã"},
      {u"\u0080\u0081\u008d\u008f\u0090\u009d\u009f", 6, "\x80\x81\x8d\x8f\x90\x9d\x9f",
       "\u0080\u0081\u008d\u008f\u0090\u009d\u009f"},
      {u"\u00ff\u00a0\u00bf\u00d7", 7, "\xff\xa0\xbf\xd7", "ÿ\u00a0¿×"},
  };
  std::vector<Named> named;
  for (const auto& s : kStreams) named.push_back({s.name});
  // Index 8 is the storage, 9 its stream.
  named.push_back({u"R\u00e9sum\u00e9", true, {{u"x"}}});
  bool win32 = TestedBuild().system == "win32";
  for (const CodePage& page : CodePages()) {
    SCOPED_TRACE(page.label);
    std::string dir = MakeScratchDirectory();
    ProcessResult result = WriteAndRun(named, dir, "in.cfb", "out", page);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    Tree expected;
    for (const auto& s : kStreams) {
      expected[win32 ? s.win32 : s.bytes] = Pattern(s.index);
      EXPECT_NE(result.standardOutput.find(ExpectedFileLine(s.bytes, 40) + TestedBuild().lineEnd),
                std::string::npos)
          << s.bytes;
    }
    std::string storage = win32 ? "Résumé" : "R\xe9sum\xe9";
    expected[storage + "/"] = {};
    expected[storage + "/x"] = Pattern(9);
    std::string separator(1, TestedBuild().separator);
    EXPECT_NE(result.standardOutput.find(ExpectedFileLine("R\xe9sum\xe9" + separator + "x", 40)),
              std::string::npos);
    EXPECT_EQ(ReadTree(dir + "/out"), expected);
  }
}

// Where letter case does not count, "ä" is the name "Ä" already took.
TEST(NamesEndToEnd, NamesThatDifferInTheCaseOfALatin1LetterAreBothWritten) {
  bool win32 = TestedBuild().system == "win32";
  for (const CodePage& page : CodePages()) {
    SCOPED_TRACE(page.label);
    std::string dir = MakeScratchDirectory();
    ProcessResult result = WriteAndRun({{u"\u00c4"}, {u"\u00e4"}}, dir, "in.cfb", "out", page);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    // The OS/2 build folds only the letters A to Z, as its code page's rules are not known here.
    std::string second = win32 ? "\xe4 (2)" : "\xe4";
    EXPECT_NE(result.standardOutput.find(ExpectedFileLine(second, 40)), std::string::npos);
    EXPECT_EQ(ReadTree(dir + "/out"), (win32 ? Tree{{"Ä", Pattern(1)}, {"ä (2)", Pattern(2)}}
                                             : Tree{{"\xc4", Pattern(1)}, {"\xe4", Pattern(2)}}));
  }
}

// Names that Win32 would open as the console or a device, each followed by a stream that
// must still be written.
TEST(NamesEndToEnd, DeviceNamesAreWrittenUnderTheirEscapedNames) {
  static const struct {
    std::u16string name;
    std::string escaped;  // in the Win32 and OS/2 builds, as bytes
    std::string win32;    // as the host shows what the Win32 build wrote
  } kDevices[] = {
      {u"CONIN$", "_67_ONIN$", "_67_ONIN$"},
      {u"conout$.txt", "_99_onout$.txt", "_99_onout$.txt"},
      {u"NUL .txt", "_78_UL .txt", "_78_UL .txt"},
      {u"con .x", "_99_on .x", "_99_on .x"},
      {u"COM1 .txt", "_67_OM1 .txt", "_67_OM1 .txt"},
      {u"PRN  .y", "_80_RN  .y", "_80_RN  .y"},
      {u"NUL  .a.b", "_78_UL  .a.b", "_78_UL  .a.b"},
      {u"com\u00b9", "_99_om\xb9", "_99_om¹"},
      {u"LPT\u00b2.log", "_76_PT\xb2.log", "_76_PT².log"},
  };
  std::vector<Named> named;
  for (const auto& d : kDevices) {
    named.push_back({d.name});
    named.push_back({u"after " + std::u16string(1, static_cast<char16_t>(u'a' + named.size()))});
  }
  bool escaped = TestedBuild().windowsSafeNames;
  bool win32 = TestedBuild().system == "win32";
  std::string dir = MakeScratchDirectory();
  ProcessResult result = WriteAndRun(named, dir, "in.cfb", "out", CodePages().front());
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
  Tree written = ReadTree(dir + "/out");
  for (size_t i = 0; i < std::size(kDevices); ++i) {
    const auto& d = kDevices[i];
    SCOPED_TRACE(d.escaped);
    int32_t index = static_cast<int32_t>(2 * i + 1);
    std::string plain(d.name.begin(), d.name.end());
    std::string listed = escaped ? d.escaped : plain;
    EXPECT_NE(result.standardOutput.find(ExpectedFileLine(listed, 40)), std::string::npos);
    EXPECT_EQ(written[win32 ? d.win32 : listed], Pattern(index));
    std::string after(named[2 * i + 1].name.begin(), named[2 * i + 1].name.end());
    EXPECT_EQ(written[after], Pattern(index + 1));
  }
  EXPECT_EQ(written.size(), 2 * std::size(kDevices));
}

// A source and a target whose paths hold characters that code page 1252 lacks, with names
// below the target that join them.
TEST(NamesEndToEnd, ArgumentsKeepCharactersOutsideTheCodePage) {
  static const struct {
    const char* source;
    const char* target;
  } kCases[] = {
      {"Ωmega/文件.cfb", "出力"},
      {"Ελληνικά.cfb", "目录/Ünter/"},
      {"表.cfb", "表"},
      // In code page 932 "表" ends in the byte of "\", where the target's parents are cut.
      {"src/表.cfb", "表/表x/"},
  };
  std::vector<Named> named{{u"Caf\u00e9"}, {u"\u00dcber", true, {{u"\u00e9a"}}}};
  bool win32 = TestedBuild().system == "win32";
  for (const CodePage& page : CodePages()) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(page.label) + ": " + c.source + " into " + c.target);
      std::string dir = MakeScratchDirectory();
      ProcessResult result = WriteAndRun(named, dir, c.source, c.target, page);
      ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
      std::set<std::string> made;
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        made.insert(entry.path().filename().string());
      }
      std::string source(c.source);
      std::string target(c.target);
      EXPECT_EQ(made, (std::set<std::string>{source.substr(0, source.find('/')),
                                             target.substr(0, target.find('/'))}));
      EXPECT_EQ(ReadTree(dir + "/" + c.target),
                (win32 ? Tree{{"Café", Pattern(1)}, {"Über/", {}}, {"Über/éa", Pattern(3)}}
                       : Tree{{"Caf\xe9", Pattern(1)},
                              {"\xdc"
                               "ber/",
                               {}},
                              {"\xdc"
                               "ber/\xe9"
                               "a",
                               Pattern(3)}}));
    }
  }
}

// Messages print an argument as the system's code page gives it (1252 here, where "€" is the
// byte 80, which Latin-1 lacks) and a name as its bytes.
TEST(NamesEndToEnd, MessagesPrintArgumentsInTheCodePageAndNamesAsBytes) {
  bool win32 = TestedBuild().system == "win32";
  std::string euro = win32 ? "\x80" : "€";
  std::string separator(1, TestedBuild().separator);
  CodePage page = CodePages().front();

  std::string dir = MakeScratchDirectory();
  ProcessResult missing =
      RunSkavn({"€.cfb", "out"}, dir, StandardOutput::kCaptured, page.environment);
  EXPECT_EQ(missing.exitStatus, 99);
  EXPECT_EQ(missing.standardOutput, Lines({euro + ".cfb: Error opening stream."}));

  // The target lies below a file, so the stream's file cannot be made.
  std::ofstream(dir + "/€x") << "x";
  ProcessResult blocked = WriteAndRun({{u"Caf\u00e9"}}, dir, "in.cfb", "€x/sub", page);
  EXPECT_EQ(blocked.exitStatus, 99);
  std::string message = euro + "x/sub" + separator + "Caf\xe9: Error opening stream.";
  EXPECT_TRUE(blocked.standardOutput.ends_with(Lines({message}))) << blocked.standardOutput;
}

}  // namespace
}  // namespace skavn::testing
