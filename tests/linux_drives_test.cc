// The built program on the file systems that users carry and on those of Linux itself, each
// made on a loop device and mounted by the test (as root; skipped otherwise, saying why):
// exFAT through exfat-fuse, which ignores letter case, numbers a file anew for each spelling
// of its path and refuses names that are no UTF-8 or hold a character Windows forbids; FAT
// through fusefat, which ignores letter case and refuses those names and every byte beyond
// ASCII, and which keeps no modification time set alone; NTFS through ntfs-3g, which refuses
// names that are no UTF-8, and with windows_names the forbidden characters too; xfs and
// btrfs, which take any bytes as ext4 does. Each tree is written down: on exFAT the one the
// Win32 build writes, in UTF-8; on FAT that one with the bytes beyond ASCII escaped; on xfs
// and btrfs the bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/entry_tree.h"
#include "tests/support/output_tree.h"
#include "tests/support/skavn_process.h"

namespace skavn::testing {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::vector<uint8_t>>;

// Runs a shell command; its output is left in /tmp/skavn-drive.log for a look after a failure.
bool Shell(const std::string& command) {
  return std::system((command + " >/tmp/skavn-drive.log 2>&1").c_str()) == 0;
}

std::string ShellOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ::pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

struct Drive {
  const char* label;
  // The size of the image, as truncate takes it.
  const char* size;
  // Makes the file system on the image; %s is the device.
  const char* make;
  // Mounts the device (first %s) on the folder (second %s).
  const char* mount;
  // A program the drive needs, looked for on PATH.
  const char* needs;
};

// A file system on a loop device, mounted for one test and taken down after it.
class MountedDrive {
 public:
  explicit MountedDrive(const Drive& drive) {
    std::string dir = MakeScratchDirectory();
    image_ = dir + "/drive.img";
    folder_ = dir + "/mnt";
    fs::create_directory(folder_);
    if (::geteuid() != 0) {
      why_ = "mounting a loop device needs root";
      return;
    }
    if (ShellOutput(std::string("command -v ") + drive.needs).empty()) {
      why_ = std::string(drive.needs) + " is not installed (.ci/run installs it)";
      return;
    }
    if (!Shell(std::string("truncate -s ") + drive.size + " " + image_)) {
      why_ = "no room for the image";
      return;
    }
    device_ = ShellOutput("losetup -f --show " + image_);
    char command[512];
    std::snprintf(command, sizeof command, drive.make, device_.c_str());
    if (device_.empty() || !Shell(command)) {
      failure_ = "making the file system failed: " + std::string(command);
      return;
    }
    std::snprintf(command, sizeof command, drive.mount, device_.c_str(), folder_.c_str());
    if (!Shell(command)) {
      failure_ = "mounting failed: " + std::string(command);
      return;
    }
    mounted_ = true;
  }
  ~MountedDrive() {
    if (mounted_) Shell("umount " + folder_);
    if (!device_.empty()) Shell("losetup -d " + device_);
    fs::remove(image_);
  }
  MountedDrive(const MountedDrive&) = delete;
  MountedDrive& operator=(const MountedDrive&) = delete;

  const std::string& Folder() const { return folder_; }
  // Why the drive is not there, when it could not be on this machine.
  const std::string& WhyNot() const { return why_; }
  // What went wrong, when it should have been there.
  const std::string& Failure() const { return failure_; }

 private:
  std::string image_;
  std::string folder_;
  std::string device_;
  std::string why_;
  std::string failure_;
  bool mounted_ = false;
};

// Why the drive cannot be tried here, or nothing.
std::string WhyNotTried(const MountedDrive& drive) {
  if (TestedBuild().system != "linux" || !TestedBuild().runner.empty()) {
    return "the drives are tried with the Linux build on its own machine";
  }
  return drive.WhyNot();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// What the users' documents hold: a stream named as the source in other letter case, names
// of one spelling but for letter case, storages that differ in case, Latin-1 letters (also
// two that differ in case), the characters that Windows forbids, and an embedded object,
// whose file takes its time by path once its companion is closed.
std::vector<Item> UsersItems() {
  return {Stream(u"Report.DOC", "s"),
          Stream(u"\u0001Ole10Native", Native("object")),
          Stream(u"Foo", "1"),
          Stream(u"FOO", "2"),
          Stream(u"foo", "3"),
          Storage(u"Dir", {Stream(u"x", "4")}),
          Storage(u"DIR", {Stream(u"x", "5"), Stream(u"X", "6")}),
          Stream(u"Caf\u00E9", "7"),
          Storage(u"M\u00F3dulo1", {Stream(u"\u00C4", "8"), Stream(u"\u00E4", "9")}),
          Stream(u"a:b", "10"),
          Stream(u"q*", "11"),
          Stream(u"x\"y", "12"),
          Stream(u"l<", "13"),
          Stream(u"g>", "14"),
          Stream(u"p|", "15")};
}

// The source, then every output: the tree each drive is to hold after the run.
Tree BytesTree(const std::vector<uint8_t>& source) {
  return {{"report.doc", source},
          {"Report.DOC", Bytes("s")},
          {"_1_Ole10Native", Bytes(Native("object"))},
          {"_1_Ole10Native.004", Bytes("object")},
          {"Foo", Bytes("1")},
          {"FOO", Bytes("2")},
          {"foo", Bytes("3")},
          {"Dir/", {}},
          {"Dir/x", Bytes("4")},
          {"DIR/", {}},
          {"DIR/x", Bytes("5")},
          {"DIR/X", Bytes("6")},
          {"Caf\xE9", Bytes("7")},
          {"M\xF3"
           "dulo1/",
           {}},
          {"M\xF3"
           "dulo1/\xC4",
           Bytes("8")},
          {"M\xF3"
           "dulo1/\xE4",
           Bytes("9")},
          {"a:b", Bytes("10")},
          {"q*", Bytes("11")},
          {"x\"y", Bytes("12")},
          {"l<", Bytes("13")},
          {"g>", Bytes("14")},
          {"p|", Bytes("15")}};
}

// As the Win32 build writes it, in UTF-8.
Tree WindowsTree(const std::vector<uint8_t>& source) {
  return {{"report.doc", source},
          {"Report (2).DOC", Bytes("s")},
          {"_1_Ole10Native", Bytes(Native("object"))},
          {"_1_Ole10Native.004", Bytes("object")},
          {"Foo", Bytes("1")},
          {"FOO (2)", Bytes("2")},
          {"foo (3)", Bytes("3")},
          {"Dir/", {}},
          {"Dir/x", Bytes("4")},
          {"Dir/x (2)", Bytes("5")},
          {"Dir/X (3)", Bytes("6")},
          {"Caf\xC3\xA9", Bytes("7")},
          {"M\xC3\xB3"
           "dulo1/",
           {}},
          {"M\xC3\xB3"
           "dulo1/\xC3\x84",
           Bytes("8")},
          {"M\xC3\xB3"
           "dulo1/\xC3\xA4 (2)",
           Bytes("9")},
          {"a_58_b", Bytes("10")},
          {"q_42_", Bytes("11")},
          {"x_34_y", Bytes("12")},
          {"l_60_", Bytes("13")},
          {"g_62_", Bytes("14")},
          {"p_124_", Bytes("15")}};
}

// Moves the entry of one path of the tree to another.
void Rename(Tree& tree, const std::string& from, const std::string& to) {
  auto node = tree.extract(from);
  if (!node) {
    ADD_FAILURE() << "no " << from << " in the tree";
    return;
  }
  node.key() = to;
  tree.insert(std::move(node));
}

// As the Win32 build writes it, with every byte beyond ASCII escaped: Latin-1 letters that
// differ in case are then different names.
Tree AsciiTree(const std::vector<uint8_t>& source) {
  Tree tree = WindowsTree(source);
  Rename(tree, "Caf\xC3\xA9", "Caf_233_");
  Rename(tree,
         "M\xC3\xB3"
         "dulo1/",
         "M_243_dulo1/");
  Rename(tree,
         "M\xC3\xB3"
         "dulo1/\xC3\x84",
         "M_243_dulo1/_196_");
  Rename(tree,
         "M\xC3\xB3"
         "dulo1/\xC3\xA4 (2)",
         "M_243_dulo1/_228_");
  return tree;
}

// The bytes of ext4, but for Latin-1 letters, which ntfs-3g holds as their characters;
// with windows_names the forbidden characters are escaped as well.
Tree NtfsTree(const std::vector<uint8_t>& source, bool windowsNames) {
  Tree tree = BytesTree(source);
  Rename(tree, "Caf\xE9", "Caf\xC3\xA9");
  Rename(tree,
         "M\xF3"
         "dulo1/",
         "M\xC3\xB3"
         "dulo1/");
  Rename(tree,
         "M\xF3"
         "dulo1/\xC4",
         "M\xC3\xB3"
         "dulo1/\xC3\x84");
  Rename(tree,
         "M\xF3"
         "dulo1/\xE4",
         "M\xC3\xB3"
         "dulo1/\xC3\xA4");
  if (windowsNames) {
    Rename(tree, "a:b", "a_58_b");
    Rename(tree, "q*", "q_42_");
    Rename(tree, "x\"y", "x_34_y");
    Rename(tree, "l<", "l_60_");
    Rename(tree, "g>", "g_62_");
    Rename(tree, "p|", "p_124_");
  }
  return tree;
}

const Drive kExfat{"exFAT", "64M", "mkfs.exfat %s", "mount.exfat-fuse %s %s", "mount.exfat-fuse"};
const Drive kNtfs{"NTFS", "64M", "mkfs.ntfs -F -Q %s", "ntfs-3g %s %s", "ntfs-3g"};
const Drive kNtfsWindowsNames{"NTFS with Windows' names", "64M", "mkfs.ntfs -F -Q %s",
                              "ntfs-3g -o windows_names %s %s", "ntfs-3g"};
const Drive kFat{"FAT", "64M", "mkfs.fat -F 32 %s", "fusefat -o rw+ %s %s", "fusefat"};
const Drive kXfs{"xfs", "320M", "mkfs.xfs -q %s", "mount %s %s", "mkfs.xfs"};
const Drive kBtrfs{"btrfs", "128M", "mkfs.btrfs -q %s", "mount %s %s", "mkfs.btrfs"};

// The time of the users' document, which every output takes: 2004-12-31 23:59:58 UTC, an
// even second, which FAT can hold.
constexpr uint64_t kDocumentTime = 127490111990000000;
constexpr int64_t kDocumentSeconds = 1104537598;

// `skavn report.doc .` in a folder of the drive, twice: the second run gives the same tree
// and listing, every file written has the document's time, and the source is never replaced.
TEST(LinuxDrives, EachDriveHoldsEveryStreamAndTheSourceStays) {
  const struct {
    const Drive& drive;
    Tree (*expected)(const std::vector<uint8_t>&);
  } kCases[] = {
      {kExfat, WindowsTree},
      {kFat, AsciiTree},
      {kNtfs, [](const std::vector<uint8_t>& s) { return NtfsTree(s, false); }},
      {kNtfsWindowsNames, [](const std::vector<uint8_t>& s) { return NtfsTree(s, true); }},
      {kXfs, BytesTree},
      {kBtrfs, BytesTree},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive.label);
    MountedDrive drive(c.drive);
    if (std::string why = WhyNotTried(drive); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(drive.Failure().empty()) << drive.Failure();
    std::string folder = drive.Folder() + "/work";
    fs::create_directory(folder);
    std::vector<uint8_t> source = Container(UsersItems(), kDocumentTime);
    WriteBytes(folder + "/report.doc", source);
    ProcessResult first = RunSkavn({"report.doc", "."}, folder);
    EXPECT_EQ(first.exitStatus, 0) << first.standardOutput;
    EXPECT_EQ(ReadTree(folder), c.expected(source));
    ProcessResult second = RunSkavn({"report.doc", "."}, folder);
    EXPECT_EQ(second.exitStatus, 0) << second.standardOutput;
    EXPECT_EQ(second.standardOutput, first.standardOutput);
    Tree written = ReadTree(folder);
    EXPECT_EQ(written, c.expected(source));
    for (const auto& [path, bytes] : written) {
      // A companion keeps the time it was written at.
      if (path.ends_with('/') || path == "report.doc" || path.ends_with(".004")) continue;
      std::string file = folder;
      file += '/';
      file += path;
      EXPECT_EQ(ModificationSeconds(file), kDocumentSeconds) << path;
    }
  }
}

// The listing shows the names' bytes wherever the drive holds them in another form, and the
// source reached by another spelling of its folder is still the source.
TEST(LinuxDrives, TheListingShowsTheNamesBytesAndTheSourceIsKnownByAnySpelling) {
  const struct {
    const Drive& drive;
    // Where the drive holds "Café".
    const char* cafe;
  } kCases[] = {{kExfat, "Caf\xC3\xA9"}, {kFat, "Caf_233_"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive.label);
    MountedDrive drive(c.drive);
    if (std::string why = WhyNotTried(drive); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(drive.Failure().empty()) << drive.Failure();
    std::string folder = drive.Folder() + "/Sub";
    fs::create_directory(folder);
    std::vector<uint8_t> source =
        Container({Stream(u"report.doc", "s"), Stream(u"Caf\u00E9", "7")});
    WriteBytes(folder + "/report.doc", source);
    // The target is the source's folder in other letter case, so every path there is spelt
    // differently from the source's.
    ProcessResult result = RunSkavn({"Sub/report.doc", "SUB"}, drive.Folder());
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("\nreport (2).doc "), std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("\nCaf\xE9 "), std::string::npos) << result.standardOutput;
    EXPECT_EQ(ReadTree(folder),
              (Tree{{"report.doc", source}, {"report (2).doc", Bytes("s")}, {c.cafe, Bytes("7")}}));
  }
}

// Every real file of the corpus, which ext4 takes whole, loses nothing on exFAT, FAT and NTFS:
// the same files with the same contents, under the names those drives hold.
TEST(LinuxDrives, TheCorpusLosesNothingOnExfatFatAndNtfs) {
  const std::string corpus = std::string(SKAVN_TEST_DATA) + "/corpus";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    if (!name.ends_with(".json") && name != "README.md") files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  auto contents = [](const Tree& tree) {
    std::vector<std::vector<uint8_t>> all;
    for (const auto& [path, bytes] : tree) {
      if (!path.ends_with('/')) all.push_back(bytes);
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  for (const Drive* kind : {&kExfat, &kFat, &kNtfs}) {
    SCOPED_TRACE(kind->label);
    MountedDrive drive(*kind);
    if (std::string why = WhyNotTried(drive); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(drive.Failure().empty()) << drive.Failure();
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      std::string ext4 = MakeScratchDirectory();
      std::string source = corpus;
      source += '/';
      source += file;
      ProcessResult there = RunSkavn({source, ext4 + "/out"}, ext4);
      ASSERT_EQ(there.exitStatus, 0) << there.standardOutput;
      std::string target = drive.Folder();
      target += '/';
      target += file;
      ProcessResult here = RunSkavn({source, target}, drive.Folder());
      EXPECT_EQ(here.exitStatus, 0) << here.standardOutput;
      // The same entries listed; a name may be numbered where letter case is ignored.
      EXPECT_EQ(std::count(here.standardOutput.begin(), here.standardOutput.end(), '\n'),
                std::count(there.standardOutput.begin(), there.standardOutput.end(), '\n'));
      EXPECT_EQ(contents(ReadTree(target)), contents(ReadTree(ext4 + "/out")));
    }
  }
}

}  // namespace
}  // namespace skavn::testing
