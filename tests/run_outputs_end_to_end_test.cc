// The built program on a real file system: no output of a run replaces another output of the
// same run or the source, whatever path, letter case or link reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/entry_tree.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The name column of each listing line after the header.
std::vector<std::string> ListedNames(const std::string& output) {
  std::vector<std::string> names;
  const std::string& end = TestedBuild().lineEnd;
  size_t start = output.find(end) + end.size();
  for (size_t stop; (stop = output.find(end, start)) != std::string::npos;
       start = stop + end.size()) {
    std::string line = output.substr(start, stop - start);
    std::string field = line.substr(0, line.rfind(" <"));
    names.push_back(field.substr(0, field.find_last_not_of(' ') + 1));
  }
  return names;
}

TEST(RunOutputsEndToEnd, EntriesOfOneNameAreAllWritten) {
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/in.cfb", Container({{u"A.txt", "1"},
                                         {u"A.txt", "2"},
                                         {u"A.txt", "3"},
                                         {u"Case.txt", "4"},
                                         {u"CASE.TXT", "5"}}));
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
  std::string secondCase = TestedBuild().caseInsensitiveNames ? "CASE (2).TXT" : "CASE.TXT";
  EXPECT_EQ(ListedNames(result.standardOutput),
            (std::vector<std::string>{"Root Entry", "A.txt", "A (2).txt", "A (3).txt", "Case.txt",
                                      secondCase}));
  EXPECT_EQ(ReadTree(dir + "/out"),
            (std::map<std::string, std::vector<uint8_t>>{{"A.txt", TextBytes("1")},
                                                         {"A (2).txt", TextBytes("2")},
                                                         {"A (3).txt", TextBytes("3")},
                                                         {"Case.txt", TextBytes("4")},
                                                         {secondCase, TextBytes("5")}}));

  // A second run replaces what the first one wrote, and numbers nothing anew.
  ASSERT_EQ(RunSkavn({"in.cfb", "out"}, dir).exitStatus, 0);
  EXPECT_EQ(ReadTree(dir + "/out").size(), 5u);
}

// `skavn invoice.doc .` on a container that holds a stream "invoice.doc", and the same through
// a link in the target directory.
TEST(RunOutputsEndToEnd, TheSourceIsNeverReplaced) {
  enum class Reach { kItself, kHardLink, kSymbolicLink };
  const struct {
    const char* label;
    Reach reach;
    std::vector<std::string> arguments;
    std::string written;  // where the stream "invoice.doc" goes, relative to the folder
  } kCases[] = {
      {"the source in the target", Reach::kItself, {"invoice.doc", "."}, "invoice (2).doc"},
      {"another spelling of its path",
       Reach::kItself,
       {"invoice.doc", "./sub/.."},
       "invoice (2).doc"},
      {"a hard link to it", Reach::kHardLink, {"invoice.doc", "out"}, "out/invoice (2).doc"},
      {"a symbolic link to it",
       Reach::kSymbolicLink,
       {"invoice.doc", "out"},
       "out/invoice (2).doc"},
  };
  for (const auto& c : kCases) {
    if (c.reach == Reach::kHardLink && !TestedBuild().filesHaveIdentity) continue;
    SCOPED_TRACE(c.label);
    std::string dir = MakeScratchDirectory();
    std::vector<uint8_t> container = Container({{u"invoice.doc", "the stream"}});
    WriteBytes(dir + "/invoice.doc", container);
    fs::create_directory(dir + "/out");
    fs::create_directory(dir + "/sub");
    if (c.reach == Reach::kHardLink)
      fs::create_hard_link(dir + "/invoice.doc", dir + "/out/invoice.doc");
    if (c.reach == Reach::kSymbolicLink) {
      fs::create_symlink("../invoice.doc", dir + "/out/invoice.doc");
    }
    ProcessResult result = RunSkavn(c.arguments, dir);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_EQ(ReadFileBytes(dir + "/invoice.doc"), container);
    EXPECT_EQ(ReadFileBytes(dir + "/" + c.written), TextBytes("the stream"));
  }
}

using Tree = std::map<std::string, std::vector<uint8_t>>;

// Two runs into one target: the second finds the first one's files and directories, replaces
// the files, and takes every directory that one of its storages uses for its own, so a stream
// or companion of that name is numbered again. Both runs end well with the same listing.
TEST(RunOutputsEndToEnd, ASecondRunGivesTheSameTreeAndListing) {
  const struct {
    const char* label;
    std::vector<Item> items;
    Tree tree;
  } kCases[] = {
      {"streams first",
       {Stream(u"A", "1"), Stream(u"A", "2"), Storage(u"A", {Stream(u"x", "3")})},
       {{"A", TextBytes("1")},
        {"A (2)", TextBytes("2")},
        {"A (3)/", {}},
        {"A (3)/x", TextBytes("3")}}},
      {"the storage first",
       {Storage(u"/x", {Stream(u"y", "1")}), Stream(u"_47_x", "2")},
       {{"_47_x/", {}}, {"_47_x/y", TextBytes("1")}, {"_47_x (2)", TextBytes("2")}}},
      {"a storage of a companion's name first",
       {Storage(u"_1_Ole10Native.004", {Stream(u"y", "1")}),
        Stream(u"\u0001Ole10Native", Native("payload"))},
       {{"_1_Ole10Native.004/", {}},
        {"_1_Ole10Native.004/y", TextBytes("1")},
        {"_1_Ole10Native", TextBytes(Native("payload"))},
        {"_1_Ole10Native (2).004", TextBytes("payload")}}},
      {"the embedded object first",
       {Stream(u"\u0001Ole10Native", Native("payload")),
        Storage(u"_1_Ole10Native.004", {Stream(u"y", "1")})},
       {{"_1_Ole10Native", TextBytes(Native("payload"))},
        {"_1_Ole10Native.004", TextBytes("payload")},
        {"_1_Ole10Native (2).004/", {}},
        {"_1_Ole10Native (2).004/y", TextBytes("1")}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeScratchDirectory();
    WriteBytes(dir + "/in.cfb", Container(c.items));
    ProcessResult first = RunSkavn({"in.cfb", "out"}, dir);
    ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
    ASSERT_EQ(ReadTree(dir + "/out"), c.tree);
    ProcessResult second = RunSkavn({"in.cfb", "out"}, dir);
    EXPECT_EQ(second.exitStatus, 0) << second.standardOutput << second.standardError;
    EXPECT_EQ(second.standardOutput, first.standardOutput);
    EXPECT_EQ(ReadTree(dir + "/out"), c.tree);
  }
}

// A storage without a name has no folder of its own: its entries go into the folder around it,
// which it leaves as it was. A stream whose name the target held before the run as a folder, or
// as a link to the target itself, then finds it in its way as it would without that storage.
TEST(RunOutputsEndToEnd, AStorageWithoutANameLeavesTheFolderAroundItAsItWas) {
  if (TestedBuild().system != "linux") GTEST_SKIP() << "links to folders, as Linux makes them";
  const struct {
    const char* label;
    bool link;
  } kCases[] = {{"a folder", false}, {"a link to the target", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeScratchDirectory();
    WriteBytes(dir + "/in.cfb",
               Container({Storage(u"", {Stream(u"inner", "1")}), Stream(u"Held", "2")}));
    fs::create_directory(dir + "/out");
    if (c.link) {
      fs::create_directory_symlink(".", dir + "/out/Held");
    } else {
      fs::create_directory(dir + "/out/Held");
    }
    ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
    EXPECT_EQ(result.exitStatus, 99);
    EXPECT_TRUE(result.standardOutput.ends_with("\nout/Held: Error opening stream.\n"))
        << result.standardOutput;
    EXPECT_EQ(ReadFileBytes(dir + "/out/inner"), TextBytes("1"));
    EXPECT_FALSE(fs::exists(dir + "/out/Held (2)"));
  }
}

// A symbolic link that the target held before the run, under the name of a later entry, to a
// file that the run makes in a folder it made: the run's file is not replaced through it, nor
// taken for a folder. The link may name its file before there is one.
TEST(RunOutputsEndToEnd, ALinkHeldBeforeToAFileOfTheRunKeepsItsName) {
  if (TestedBuild().system != "linux")
    GTEST_SKIP() << "links made before the run, as Linux makes them";
  const struct {
    const char* label;
    Item later;
    std::vector<std::string> listed;  // after "Root Entry", "A", "A/x"
    std::string written;              // where the later entry's stream goes
  } kCases[] = {
      {"a stream of the link's name", Stream(u"L", "later"), {"L (2)"}, "L (2)"},
      {"a storage of the link's name",
       Storage(u"L", {Stream(u"y", "later")}),
       {"L (2)", "L (2)/y"},
       "L (2)/y"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeScratchDirectory();
    WriteBytes(dir + "/in.cfb", Container({Storage(u"A", {Stream(u"x", "first")}), c.later}));
    fs::create_directory(dir + "/out");
    fs::create_symlink("A/x", dir + "/out/L");
    ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    std::vector<std::string> listed{"Root Entry", "A", "A/x"};
    listed.insert(listed.end(), c.listed.begin(), c.listed.end());
    EXPECT_EQ(ListedNames(result.standardOutput), listed);
    EXPECT_EQ(ReadFileBytes(dir + "/out/A/x"), TextBytes("first"));
    EXPECT_EQ(ReadFileBytes(dir + "/out/" + c.written), TextBytes("later"));
    EXPECT_TRUE(fs::is_symlink(dir + "/out/L"));
  }
}

// OS/2 takes no path whose full name passes 260 characters, to open it or to expand it. Three
// streams "A" nested so deep that "A" fits and "A (2)" does not: the first is written, the
// second is numbered (its name is not free for want of a full name) and fails to open.
TEST(RunOutputsEndToEnd, ANameOS2CannotExpandIsNeverFree) {
  if (TestedBuild().system != "os2") GTEST_SKIP() << "OS/2's path limit";
  constexpr size_t kLimit = 259;  // characters before the final NUL
  std::string dir = MakeScratchDirectory();
  // The stand-in plays the directory that the program starts in as the root of drive C:.
  const std::string full = "C:\\out\\";
  // Storages that fill the full name of "A" up to the limit, so that "A (2)" passes it.
  std::vector<std::u16string> storages;
  std::string path = "out";
  for (size_t left = kLimit - 2 - full.size(); left > 0;) {
    size_t length = left <= 30 ? left : left == 31 ? 29 : 30;
    left -= length;
    if (left > 0) --left;
    storages.emplace_back(length, u'S');
    path += TestedBuild().separator + std::string(length, 'S');
  }
  ASSERT_EQ(full.size() + path.size() - 4 + 2, kLimit);
  Item leaf = Storage(storages.back(), {Stream(u"A", "1"), Stream(u"A", "2"), Stream(u"A", "3")});
  for (size_t i = storages.size() - 1; i-- > 0;) leaf = Storage(storages[i], {leaf});
  WriteBytes(dir + "/in.cfb", Container({leaf}));

  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  EXPECT_EQ(result.exitStatus, 99);
  // The listing's paths start below the target; the message names the whole path.
  std::vector<std::string> names = ListedNames(result.standardOutput);
  ASSERT_GE(names.size(), 3u);
  const std::string listed = path.substr(4) + TestedBuild().separator;
  EXPECT_EQ(names[names.size() - 3], listed + "A");
  EXPECT_EQ(names[names.size() - 2], listed + "A (2)");
  EXPECT_EQ(names.back(), path + TestedBuild().separator + "A (2): Error opening stream.");
  std::string host = dir + "/out";
  for (const std::u16string& name : storages) host += "/" + std::string(name.size(), 'S');
  EXPECT_EQ(ReadTree(host), (Tree{{"A", TextBytes("1")}}));
}

}  // namespace
}  // namespace skavn::testing
