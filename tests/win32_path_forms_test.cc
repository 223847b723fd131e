// The Win32 build under Wine, given its source and target in each form that Windows users and
// tools write: relative, drive-relative, absolute, with the long-path prefix "\\?\", as a
// device path "\\.\", and as a UNC share, each also past the 260 characters of the classic
// path functions. Wine's drive Z: is the host's "/".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/entry_tree.h"
#include "tests/support/expected_listing.h"
#include "tests/support/fixture_kit.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"
#include "writer/compound_file_writer.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::vector<uint8_t>>;

constexpr const char* kNotWin32 = "the forms of Win32 paths reach only the Win32 build";

// Two streams whose names differ in letter case, so that the second is numbered after a look
// at the first, and a storage, so that the walk joins a name below the target.
std::vector<uint8_t> Source() {
  return Container({Stream(u"Data", "first"), Stream(u"DATA", "second"),
                    Storage(u"Sub", {Stream(u"Inner", "inner")})});
}

Tree ExpectedTree() {
  return {{"Data", TextBytes("first")},
          {"DATA (2)", TextBytes("second")},
          {"Sub/", {}},
          {"Sub/Inner", TextBytes("inner")}};
}

void WriteSource(const std::string& path) {
  std::vector<uint8_t> bytes = Source();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A host path as the Win32 build reaches it through drive Z:.
std::string OnDriveZ(const std::string& hostPath) { return "Z:" + Backslashed(hostPath); }

// Six levels of 50 characters: with a folder below it, every path the run opens passes 260.
const std::string kLongFolder = [] {
  std::string folder;
  for (char level = 'a'; level < 'g'; ++level) folder += std::string(50, level) + "/";
  return folder;
}();

// Where a case puts its source and its target, below the directory it runs in.
struct Place {
  const char* label;
  std::string folder;  // relative, with "/", ending in "/" unless empty
};

const Place kPlaces[] = {{"short", ""}, {"past 260 characters", kLongFolder}};

// One form of path: how it spells `relative` (with "/") below the run's directory `dir`.
struct Form {
  const char* label;
  std::function<std::string(const std::string& dir, const std::string& relative)> spell;
};

std::vector<Form> DriveForms() {
  return {
      {"relative", [](const std::string&, const std::string& r) { return Backslashed(r); }},
      {"drive-relative",
       [](const std::string&, const std::string& r) { return "Z:" + Backslashed(r); }},
      {"absolute",
       [](const std::string& d, const std::string& r) { return OnDriveZ(d + "/" + r); }},
      {"long-path prefix", [](const std::string& d,
                              const std::string& r) { return "\\\\?\\" + OnDriveZ(d + "/" + r); }},
      {"device prefix", [](const std::string& d,
                           const std::string& r) { return "\\\\.\\" + OnDriveZ(d + "/" + r); }},
      // The system turns its "/" into "\" itself.
      {"device prefix with /",
       [](const std::string& d, const std::string& r) { return "//./Z:" + d + "/" + r; }},
  };
}

// Runs every form at every place, source and target in the same form; the target's parents
// do not exist yet.
void ExpectEveryFormExtracts(const std::vector<Form>& forms) {
  for (const Place& place : kPlaces) {
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(form.label) + ", " + place.label);
      std::string dir = MakeScratchDirectory();
      fs::create_directories(dir + "/" + place.folder);
      WriteSource(dir + "/" + place.folder + "in.cfb");
      std::string source = form.spell(dir, place.folder + "in.cfb");
      std::string target = form.spell(dir, place.folder + "out/new");
      if (!place.folder.empty()) {
        ASSERT_GT(OnDriveZ(dir + "/" + place.folder).size(), 260u);
      }
      ProcessResult result = RunSkavn({source, target}, dir);
      EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
      EXPECT_NE(result.standardOutput.find(ExpectedFileLine("Sub\\Inner", 5)), std::string::npos)
          << result.standardOutput;
      EXPECT_EQ(ReadTree(dir + "/" + place.folder + "out/new"), ExpectedTree());
    }
  }
}

TEST(Win32PathForms, EveryFormOfADrivePathExtracts) {
  if (TestedBuild().system != "win32") GTEST_SKIP() << kNotWin32;
  ExpectEveryFormExtracts(DriveForms());
}

// Wine reaches \\server\share as the folder dosdevices/unc/server/share of its prefix: a link
// there makes the folder that holds the scratch directories a share for the length of a test.
class Share {
 public:
  explicit Share(const std::string& prefix) {
    server_ =
        fs::path(prefix) / "dosdevices" / "unc" / ("skavn-test-" + std::to_string(::getpid()));
    fs::create_directories(server_);
    fs::create_directory_symlink(root_, server_ / "share");
  }
  ~Share() {
    std::error_code ignored;
    fs::remove_all(server_, ignored);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  // A host path below the share as the share spells it, after "\\" or "\\?\UNC\".
  std::string Spelled(const std::string& hostPath) const {
    return server_.filename().string() + "\\share" + Backslashed(hostPath.substr(root_.size()));
  }

 private:
  std::string root_ = fs::path(MakeScratchDirectory()).parent_path().string();
  fs::path server_;
};

TEST(Win32PathForms, EveryFormOfAUncPathExtracts) {
  if (TestedBuild().system != "win32") GTEST_SKIP() << kNotWin32;
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || !fs::is_directory(fs::path(prefix) / "dosdevices")) {
    GTEST_SKIP() << "no Wine prefix of the test's own to hold a share";
  }
  Share share(prefix);
  ExpectEveryFormExtracts({
      {"UNC", [&](const std::string& d,
                  const std::string& r) { return "\\\\" + share.Spelled(d + "/" + r); }},
      {"long-path prefix and UNC",
       [&](const std::string& d, const std::string& r) {
         return "\\\\?\\UNC\\" + share.Spelled(d + "/" + r);
       }},
  });
}

TEST(Win32PathForms, ASlashBelowTheLongPathPrefixIsLeftAsTheUserWroteIt) {
  if (TestedBuild().system != "win32") GTEST_SKIP() << kNotWin32;
  std::string dir = MakeScratchDirectory();
  WriteSource(dir + "/in.cfb");
  const std::string verbatim = "\\\\?\\" + OnDriveZ(dir);

  ProcessResult source = RunSkavn({verbatim + "/in.cfb", "out"}, dir);
  EXPECT_EQ(source.exitStatus, 99);
  EXPECT_EQ(source.standardOutput, Lines({verbatim + "/in.cfb: Error opening stream."}));

  ProcessResult target = RunSkavn({"in.cfb", verbatim + "\\out/"}, dir);
  EXPECT_EQ(target.exitStatus, 99);
  EXPECT_EQ(LastLine(target.standardOutput, TestedBuild().lineEnd),
            verbatim + "\\out/\\Data: Error opening stream.");
  EXPECT_FALSE(fs::exists(dir + "/out"));

  const std::string device = "\\\\.\\" + OnDriveZ(dir);
  ProcessResult normalized = RunSkavn({device + "/in.cfb", device + "\\out/"}, dir);
  EXPECT_EQ(normalized.exitStatus, 0) << normalized.standardOutput;
  EXPECT_EQ(ReadTree(dir + "/out"), ExpectedTree());
}

// A target that ends in "\" already gets no second one, with the prefix too.
TEST(Win32PathForms, ATargetWithThePrefixThatEndsInABackslashIsUsedAsItIs) {
  if (TestedBuild().system != "win32") GTEST_SKIP() << kNotWin32;
  std::string dir = MakeScratchDirectory();
  WriteSource(dir + "/in.cfb");
  ProcessResult result = RunSkavn({"in.cfb", "\\\\?\\" + OnDriveZ(dir) + "\\out\\"}, dir);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_EQ(ReadTree(dir + "/out"), ExpectedTree());
}

// What a device path names is no file: a read would take what the device gives (endless
// zeros, nothing at all) or wait for a writer. Each is refused at the open, with nothing made.
TEST(Win32PathForms, ASourceThatNamesNoFileIsRefusedUnread) {
  if (TestedBuild().system != "win32") GTEST_SKIP() << kNotWin32;
  const std::string folder = MakeScratchDirectory() + "/adir";
  fs::create_directory(folder);
  const std::string sources[] = {
      "\\\\.\\NUL",
      "\\\\?\\NUL",
      "\\\\.\\CON",
      "\\\\.\\CONIN$",
      "\\\\.\\C:",                // a volume
      "\\\\.\\Z:",                // the volume that holds the host's files
      "\\\\.\\PhysicalDrive0",    // a whole disk
      "\\\\.\\pipe\\svcctl",      // the pipe of Wine's service manager, when it runs
      "\\\\.\\pipe\\skavn-none",  // a pipe that nobody serves
      "\\\\?\\Z:\\dev\\zero",     // the host's devices, through drive Z:
      "\\\\.\\Z:\\dev\\null",
      "\\\\?\\" + OnDriveZ(folder),
      "\\\\.\\" + OnDriveZ(folder),
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    std::string dir = MakeScratchDirectory();
    ProcessResult result = RunSkavn({source, "out"}, dir);
    EXPECT_EQ(result.exitStatus, 99);
    EXPECT_EQ(result.standardOutput, Lines({source + ": Error opening stream."}));
    EXPECT_FALSE(fs::exists(dir + "/out"));
  }
}

}  // namespace
}  // namespace skavn::testing
