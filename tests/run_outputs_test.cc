// Whole runs over the in-memory platform, once as a file system that tells letter cases apart
// and once as one that ignores them (as Win32's and OS/2's do): no output of a run replaces
// another one of the same run, nor the source; a taken name gets " (N)" before its extension.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/memory/memory_platform.h"
#include "tests/support/entry_tree.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Every file below "out/" with its content.
Files FilesOf(const MemoryPlatform& platform) {
  Files files;
  for (const auto& [path, node] : platform.Nodes()) {
    if (node.isDirectory || !path.starts_with("out/")) continue;
    files[path.substr(4)] = std::string(node.contents.begin(), node.contents.end());
  }
  return files;
}

// The path and name that each listing line after the header shows, in order.
std::vector<std::string> ListedNames(const std::string& output) {
  std::vector<std::string> names;
  size_t start = output.find('\n') + 1;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = output.substr(start, end - start);
    std::string field = line.substr(0, line.rfind(" <"));
    names.push_back(field.substr(0, field.find_last_not_of(' ') + 1));
  }
  return names;
}

struct CollisionCase {
  const char* label;
  std::vector<Item> items;
  // The listed names after the root's, and the files written, where letter case counts ...
  std::vector<std::string> listed;
  Files files;
  // ... and, when they differ, where it does not.
  std::vector<std::string> listedIgnoringCase{};
  Files filesIgnoringCase{};
};

// The packed installer form of "Pic.gif", and of "jO7s", which the two names U+4E2D U+6587
// and U+5E2D U+6587 both decode to.
const std::u16string kPackedPicGif = u"\u4319\u47A6\u432A\u4829";

const CollisionCase kCollisionCases[] = {
    {"identical siblings",
     {Stream(u"A", "1"), Stream(u"A", "2")},
     {"A", "A (2)"},
     {{"A", "1"}, {"A (2)", "2"}}},
    {"three of a name",
     {Stream(u"A.txt", "1"), Stream(u"A.txt", "2"), Stream(u"A.txt", "3")},
     {"A.txt", "A (2).txt", "A (3).txt"},
     {{"A.txt", "1"}, {"A (2).txt", "2"}, {"A (3).txt", "3"}}},
    {"an escaped slash and its escape",
     {Stream(u"a/b", "1"), Stream(u"a_47_b", "2")},
     {"a_47_b", "a_47_b (2)"},
     {{"a_47_b", "1"}, {"a_47_b (2)", "2"}}},
    {"the escape and an escaped slash",
     {Stream(u"a_47_b", "1"), Stream(u"a/b", "2")},
     {"a_47_b", "a_47_b (2)"},
     {{"a_47_b", "1"}, {"a_47_b (2)", "2"}}},
    {"dot dot and its escape",
     {Stream(u"..", "1"), Stream(u"_46__46_", "2")},
     {"_46__46_", "_46__46_ (2)"},
     {{"_46__46_", "1"}, {"_46__46_ (2)", "2"}}},
    {"a control character and its escape",
     {Stream(u"\u0005SummaryInformation", "1"), Stream(u"_5_SummaryInformation", "2")},
     {"_5_SummaryInformation", "_5_SummaryInformation (2)"},
     {{"_5_SummaryInformation", "1"}, {"_5_SummaryInformation (2)", "2"}}},
    {"a packed name and the same plain name",
     {Stream(kPackedPicGif, "1"), Stream(u"Pic.gif", "2")},
     {"Pic.gif", "Pic (2).gif"},
     {{"Pic.gif", "1"}, {"Pic (2).gif", "2"}}},
    {"two wide names of one packed form",
     {Stream(u"\u4E2D\u6587", "1"), Stream(u"\u5E2D\u6587", "2")},
     {"jO7s.dat", "jO7s (2).dat"},
     {{"jO7s.dat", "1"}, {"jO7s (2).dat", "2"}}},
    {"a dot in first place is no extension",
     {Stream(u".hidden", "1"), Stream(u".hidden", "2")},
     {".hidden", ".hidden (2)"},
     {{".hidden", "1"}, {".hidden (2)", "2"}}},
    {"the children of an unnamed storage and its parent's",
     {Stream(u"X", "1"), Storage(u"", {Stream(u"X", "2")})},
     {"X", "", "X (2)"},
     {{"X", "1"}, {"X (2)", "2"}}},
    {"two storages of one name share their directory",
     {Storage(u"D", {Stream(u"a", "1")}), Storage(u"D", {Stream(u"b", "2"), Stream(u"a", "3")})},
     {"D", "D/a", "D", "D/b", "D/a (2)"},
     {{"D/a", "1"}, {"D/b", "2"}, {"D/a (2)", "3"}}},
    {"a stream, then a storage of its name",
     {Stream(u"A", "1"), Storage(u"A", {Stream(u"x", "2")})},
     {"A", "A (2)", "A (2)/x"},
     {{"A", "1"}, {"A (2)/x", "2"}}},
    {"a storage, then a stream of its name",
     {Storage(u"A", {Stream(u"x", "1")}), Stream(u"A", "2")},
     {"A", "A/x", "A (2)"},
     {{"A/x", "1"}, {"A (2)", "2"}}},
    {"an embedded object, then a stream of its companion's name",
     {Stream(u"\u0001Ole10Native", Native("payload")), Stream(u"_1_Ole10Native.004", "2")},
     {"_1_Ole10Native", "_1_Ole10Native (2).004"},
     {{"_1_Ole10Native", Native("payload")},
      {"_1_Ole10Native.004", "payload"},
      {"_1_Ole10Native (2).004", "2"}}},
    {"a stream of a companion's name, then the embedded object",
     {Stream(u"_1_Ole10Native.004", "1"), Stream(u"\u0001Ole10Native", Native("payload"))},
     {"_1_Ole10Native.004", "_1_Ole10Native"},
     {{"_1_Ole10Native.004", "1"},
      {"_1_Ole10Native", Native("payload")},
      {"_1_Ole10Native (2).004", "payload"}}},
    {"names that differ in letter case",
     {Stream(u"Foo.txt", "1"), Stream(u"FOO.TXT", "2")},
     {"Foo.txt", "FOO.TXT"},
     {{"Foo.txt", "1"}, {"FOO.TXT", "2"}},
     {"Foo.txt", "FOO (2).TXT"},
     {{"Foo.txt", "1"}, {"FOO (2).TXT", "2"}}},
    {"storages that differ in letter case",
     {Storage(u"Dir", {Stream(u"a", "1")}), Storage(u"DIR", {Stream(u"A", "2")})},
     {"Dir", "Dir/a", "DIR", "DIR/A"},
     {{"Dir/a", "1"}, {"DIR/A", "2"}},
     // The second storage shares the first one's directory, which keeps its spelling.
     {"Dir", "Dir/a", "DIR", "DIR/A (2)"},
     {{"Dir/a", "1"}, {"Dir/A (2)", "2"}}},
};

struct Mode {
  const char* label;
  bool ignoreLetterCase;
  // Letter case ignored, and each spelling of a path numbered anew, as exfat-fuse does: only
  // what the folders held before the run can tell a taken name.
  bool unicodeDrive = false;
  // Folders listed, as on Linux: what they held before the run tells a taken name.
  bool listFolders = false;

  void Apply(MemoryPlatform& platform) const {
    if (listFolders) platform.ListFolders();
    if (unicodeDrive) {
      platform.ActAsUnicodeDrive();
    } else if (ignoreLetterCase) {
      platform.IgnoreLetterCase();
    }
  }
};
const Mode kModes[] = {{"letter case counts", false},
                       {"letter case counts, folders listed", false, false, true},
                       {"letter case ignored", true},
                       {"a drive numbering each spelling", true, true, true}};

TEST(RunOutputs, NoOutputReplacesAnotherOfTheSameRun) {
  for (const Mode& mode : kModes) {
    for (const CollisionCase& c : kCollisionCases) {
      SCOPED_TRACE(std::string(mode.label) + ": " + c.label);
      MemoryPlatform platform;
      mode.Apply(platform);
      platform.AddFile("in.cfb", Container(c.items));
      ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << platform.StandardOutput();
      bool own = mode.ignoreLetterCase && !c.listedIgnoringCase.empty();
      std::vector<std::string> listed{"Root Entry"};
      for (const std::string& name : own ? c.listedIgnoringCase : c.listed) listed.push_back(name);
      EXPECT_EQ(ListedNames(platform.StandardOutput()), listed);
      EXPECT_EQ(FilesOf(platform), own ? c.filesIgnoringCase : c.files);
      for (const auto& [path, node] : platform.Nodes()) EXPECT_LE(node.creations, 1) << path;
    }
  }
}

// Every file below "out/" with its content, and every directory with "/" after its name.
Files TreeOf(const MemoryPlatform& platform) {
  Files tree = FilesOf(platform);
  for (const auto& [path, node] : platform.Nodes()) {
    if (node.isDirectory && path.starts_with("out/")) tree[path.substr(4) + "/"] = "";
  }
  return tree;
}

// A second run into the same target finds the first run's files and directories there: the
// files are replaced, and a directory that a storage of the run uses counts as the run's
// whoever made it, so a stream or companion of its name is numbered as on the first run.
TEST(RunOutputs, ASecondRunGivesTheSameTreeAndListing) {
  const struct {
    const char* label;
    std::vector<Item> items;
    Files tree;
    // Where letter case is ignored, when that differs.
    Files treeIgnoringCase{};
  } kCases[] = {
      {"streams first",
       {Stream(u"A", "1"), Stream(u"A", "2"), Storage(u"A", {Stream(u"x", "3")})},
       {{"A", "1"}, {"A (2)", "2"}, {"A (3)/", ""}, {"A (3)/x", "3"}}},
      {"the storage first",
       {Storage(u"/x", {Stream(u"y", "1")}), Stream(u"_47_x", "2"), Stream(u"z", "3")},
       {{"_47_x/", ""}, {"_47_x/y", "1"}, {"_47_x (2)", "2"}, {"z", "3"}}},
      {"storages that differ in letter case, each with a stream of one name",
       {Storage(u"Dir", {Stream(u"x", "1")}), Storage(u"DIR", {Stream(u"x", "2")})},
       {{"Dir/", ""}, {"Dir/x", "1"}, {"DIR/", ""}, {"DIR/x", "2"}},
       {{"Dir/", ""}, {"Dir/x", "1"}, {"Dir/x (2)", "2"}}},
      {"a storage of a companion's name first",
       {Storage(u"_1_Ole10Native.004", {Stream(u"y", "1")}),
        Stream(u"\u0001Ole10Native", Native("payload"))},
       {{"_1_Ole10Native.004/", ""},
        {"_1_Ole10Native.004/y", "1"},
        {"_1_Ole10Native", Native("payload")},
        {"_1_Ole10Native (2).004", "payload"}}},
      {"the embedded object first",
       {Stream(u"\u0001Ole10Native", Native("payload")),
        Storage(u"_1_Ole10Native.004", {Stream(u"y", "1")})},
       {{"_1_Ole10Native", Native("payload")},
        {"_1_Ole10Native.004", "payload"},
        {"_1_Ole10Native (2).004/", ""},
        {"_1_Ole10Native (2).004/y", "1"}}},
  };
  for (const Mode& mode : kModes) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(mode.label) + ": " + c.label);
      MemoryPlatform platform;
      mode.Apply(platform);
      platform.AddFile("in.cfb", Container(c.items));
      ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << platform.StandardOutput();
      const std::string firstListing = platform.StandardOutput();
      const Files& tree =
          mode.ignoreLetterCase && !c.treeIgnoringCase.empty() ? c.treeIgnoringCase : c.tree;
      ASSERT_EQ(TreeOf(platform), tree);
      ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << platform.StandardOutput();
      EXPECT_EQ(platform.StandardOutput(), firstListing + firstListing);
      EXPECT_EQ(TreeOf(platform), tree);
    }
  }
}

// A directory that no storage of the run uses is not the run's: a stream of its name fails
// to open it, as it did before numbered names.
TEST(RunOutputs, ADirectoryNoStorageUsesIsNotTheRuns) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.label);
    MemoryPlatform platform;
    mode.Apply(platform);
    platform.AddDirectory("out/A");
    platform.AddFile("in.cfb", Container({Stream(u"A", "1")}));
    EXPECT_EQ(skavn::Run({"in.cfb", "out"}, platform), 99);
    const std::string& output = platform.StandardOutput();
    EXPECT_TRUE(output.ends_with("\nout/A: Error opening stream.\n")) << output;
  }
}

// Where letter case is ignored, every spelling of one name is that name: the k-th spelling
// is written as number k, and each costs the same few system calls however many came before.
TEST(RunOutputs, SpellingsOfOneNameCostTheSameEach) {
  constexpr int kSpellings = 300;
  const std::u16string base = u"abcdefghij";
  std::vector<Item> items;
  std::vector<std::string> listed{"Root Entry"};
  for (int k = 1; k <= kSpellings; ++k) {
    std::u16string name = base;
    std::string written;
    for (size_t i = 0; i < name.size(); ++i) {
      if ((k - 1) >> i & 1) name[i] = static_cast<char16_t>(name[i] - u'a' + u'A');
      written += static_cast<char>(name[i]);
    }
    items.push_back(Stream(name, std::to_string(k)));
    listed.push_back(k == 1 ? written : written + " (" + std::to_string(k) + ")");
  }
  MemoryPlatform platform;
  platform.IgnoreLetterCase();
  platform.AddFile("in.cfb", Container(items));
  ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0);
  EXPECT_EQ(ListedNames(platform.StandardOutput()), listed);
  // The taken name, then the free number: two paths asked for per entry.
  EXPECT_LE(platform.RequestedPaths().size(), size_t{2} * kSpellings + 1);
}

// What one drive is to hold after a run over the items.
struct DriveCase {
  const char* label;
  std::vector<Item> items;
  Files before;
  std::vector<std::string> listed;
  Files tree;
};

// Runs each case twice on a fresh drive that `act` makes of the memory platform.
void ExpectEachCaseTwice(const std::vector<DriveCase>& cases, void (MemoryPlatform::*act)()) {
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryPlatform platform;
    (platform.*act)();
    platform.AddDirectory("out");
    for (const auto& [path, content] : c.before)
      platform.AddFile("out/" + path, TextBytes(content));
    platform.AddFile("in.cfb", Container(c.items));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      ASSERT_EQ(skavn::Run({"in.cfb", "out"}, platform), 0) << platform.StandardOutput();
      std::vector<std::string> listed{"Root Entry"};
      for (const std::string& name : c.listed) listed.push_back(name);
      std::vector<std::string> all = ListedNames(platform.StandardOutput());
      EXPECT_EQ(
          std::vector<std::string>(all.end() - static_cast<ptrdiff_t>(listed.size()), all.end()),
          listed);
      EXPECT_EQ(TreeOf(platform), c.tree);
    }
  }
}

// On a drive that keeps names as Unicode and numbers each spelling of a path anew (exFAT or
// NTFS through FUSE): names differing in letter case are numbered as on Win32, a name the
// drive refuses is written as Win32 writes it, in UTF-8, while the listing shows its bytes, and
// a second run gives the same tree and listing. Files there before the run under another
// spelling are left alone.
TEST(RunOutputs, ADriveThatKeepsNamesAsUnicodeLosesNothing) {
  const std::vector<DriveCase> kCases = {
      {"three spellings of one name",
       {Stream(u"Foo", "1"), Stream(u"FOO", "2"), Stream(u"foo", "3")},
       {},
       {"Foo", "FOO (2)", "foo (3)"},
       {{"Foo", "1"}, {"FOO (2)", "2"}, {"foo (3)", "3"}}},
      {"storages that differ in letter case share one folder",
       {Storage(u"Dir", {Stream(u"x", "1")}),
        Storage(u"DIR", {Stream(u"x", "2"), Stream(u"X", "3")})},
       {},
       {"Dir", "Dir/x", "DIR", "DIR/x (2)", "DIR/X (3)"},
       {{"Dir/", ""}, {"Dir/x", "1"}, {"Dir/x (2)", "2"}, {"Dir/X (3)", "3"}}},
      {"Latin-1 names",
       {Stream(u"Caf\u00E9", "1"), Storage(u"M\u00F3dulo", {Stream(u"\u00C4", "2")})},
       {},
       {"Caf\xE9",
        "M\xF3"
        "dulo",
        "M\xF3"
        "dulo/\xC4"},
       {{"Caf\xC3\xA9", "1"},
        {"M\xC3\xB3"
         "dulo/",
         ""},
        {"M\xC3\xB3"
         "dulo/\xC3\x84",
         "2"}}},
      {"characters that Windows forbids",
       {Stream(u"a:b", "1"), Stream(u"q*", "2"), Stream(u"x\"y", "3"), Stream(u"l<", "4"),
        Stream(u"g>", "5"), Stream(u"p|", "6"), Storage(u"s:t", {Stream(u"c", "7")})},
       {},
       {"a:b", "q*", "x\"y", "l<", "g>", "p|", "s:t", "s:t/c"},
       {{"a_58_b", "1"},
        {"q_42_", "2"},
        {"x_34_y", "3"},
        {"l_60_", "4"},
        {"g_62_", "5"},
        {"p_124_", "6"},
        {"s_58_t/", ""},
        {"s_58_t/c", "7"}}},
      {"a refused name, then its written form",
       {Stream(u"a:b", "1"), Stream(u"a_58_b", "2")},
       {},
       {"a:b", "a_58_b (2)"},
       {{"a_58_b", "1"}, {"a_58_b (2)", "2"}}},
      {"a written form, then the refused name",
       {Stream(u"a_58_b", "1"), Stream(u"a:b", "2")},
       {},
       {"a_58_b", "a:b (2)"},
       {{"a_58_b", "1"}, {"a_58_b (2)", "2"}}},
      {"a file there before under another spelling",
       {Stream(u"Foo", "new")},
       {{"foo", "old"}},
       {"Foo (2)"},
       {{"foo", "old"}, {"Foo (2)", "new"}}},
  };
  ExpectEachCaseTwice(kCases, &MemoryPlatform::ActAsUnicodeDrive);
}

// On a drive that holds only ASCII names (FAT through fusefat), a name that it refuses in
// UTF-8 as well is written with every byte beyond ASCII escaped, while the listing shows its
// bytes; such a form met again is numbered as any other name.
TEST(RunOutputs, ADriveThatHoldsOnlyAsciiNamesLosesNothing) {
  const std::vector<DriveCase> kCases = {
      {"Latin-1 names",
       {Stream(u"Caf\u00E9", "1"), Storage(u"M\u00F3dulo", {Stream(u"\u00C4", "2")})},
       {},
       {"Caf\xE9",
        "M\xF3"
        "dulo",
        "M\xF3"
        "dulo/\xC4"},
       {{"Caf_233_", "1"}, {"M_243_dulo/", ""}, {"M_243_dulo/_196_", "2"}}},
      {"a character that Windows forbids beside a Latin-1 letter",
       {Stream(u"\u00E9:", "1")},
       {},
       {"\xE9:"},
       {{"_233__58_", "1"}}},
      {"a name beyond ASCII, then its written form",
       {Stream(u"\u00E9", "1"), Stream(u"_233_", "2")},
       {},
       {"\xE9", "_233_ (2)"},
       {{"_233_", "1"}, {"_233_ (2)", "2"}}},
      {"a written form, then the name beyond ASCII",
       {Stream(u"_233_", "1"), Stream(u"\u00E9", "2")},
       {},
       {"_233_", "\xE9 (2)"},
       {{"_233_", "1"}, {"_233_ (2)", "2"}}},
  };
  ExpectEachCaseTwice(kCases, &MemoryPlatform::ActAsAsciiDrive);
}

// `skavn invoice.doc .` on a container that holds a stream of the source's name.
TEST(RunOutputs, TheSourceIsNeverReplaced) {
  struct SourceCase {
    const char* label;
    std::string source;
    std::u16string stream;
    std::vector<std::string> arguments;
    // Where the stream goes, where letter case counts and where it does not.
    std::string written;
    std::string writtenIgnoringCase;
  };
  const SourceCase cases[] = {
      {"in the target",
       "invoice.doc",
       u"invoice.doc",
       {"invoice.doc", "."},
       "invoice (2).doc",
       "invoice (2).doc"},
      {"named by another path",
       "out/invoice.doc",
       u"invoice.doc",
       {"out/../out/./invoice.doc", "out"},
       "out/invoice (2).doc",
       "out/invoice (2).doc"},
      {"in another letter case",
       "invoice.doc",
       u"INVOICE.DOC",
       {"invoice.doc", ""},
       "INVOICE.DOC",
       "INVOICE (2).DOC"},
  };
  for (const Mode& mode : kModes) {
    for (const SourceCase& c : cases) {
      SCOPED_TRACE(std::string(mode.label) + ": " + c.label);
      MemoryPlatform platform;
      mode.Apply(platform);
      std::vector<uint8_t> container = Container({Stream(c.stream, "stream")});
      platform.AddDirectory("out");
      platform.AddFile(c.source, container);
      ASSERT_EQ(skavn::Run(c.arguments, platform), 0) << platform.StandardOutput();
      EXPECT_EQ(platform.Find(c.source)->contents, container);
      const MemoryPlatform::Node* written =
          platform.Find(mode.ignoreLetterCase ? c.writtenIgnoringCase : c.written);
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(written->contents, TextBytes("stream"));
    }
  }
}

}  // namespace
}  // namespace skavn::testing
