// The built program on a real file system: no output of a run replaces another output of the
// same run or the source, whatever path, letter case or link reaches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Container(const std::vector<std::pair<std::u16string, std::string>>& streams) {
  std::vector<EntryDesc> entries{RootEntry()};
  std::vector<int32_t> links;
  for (const auto& [name, content] : streams) {
    links.push_back(static_cast<int32_t>(entries.size()));
    entries.push_back(StreamEntry(name, TextBytes(content)));
  }
  LinkAsRightChain(entries, 0, links);
  return BuildCompoundFile(entries).bytes();
}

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

}  // namespace
}  // namespace skavn::testing
