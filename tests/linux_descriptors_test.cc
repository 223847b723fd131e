// The built program under the limits and in the targets that batch systems, sandboxes and
// shared folders give it: one tree whatever RLIMIT_NOFILE allows, however deep the container
// goes (past PATH_MAX, and deeper than the folders it holds open), no wait on a FIFO or
// device that a target already holds, a link there to a file yet to be made written through,
// and modes that the umask alone narrows.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/entry_tree.h"
#include "tests/support/skavn_process.h"

namespace skavn::testing {
namespace {

// A file's contents and modification time, or a folder's time with no contents.
struct Node {
  bool folder;
  std::string contents;
  int64_t time;
  friend bool operator==(const Node&, const Node&) = default;
};
using Tree = std::map<std::string, Node>;

const int64_t kRunsBegan = static_cast<int64_t>(::time(nullptr)) - 1;

// Read through descriptors, one name at a time, as paths past PATH_MAX must be.
void ReadTreeAt(int folder, const std::string& prefix, Tree& tree) {
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  DIR* listing = ::fdopendir(fd);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat info {};
    ASSERT_EQ(::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0);
    if (S_ISDIR(info.st_mode)) {
      tree[prefix + name + "/"] = {true, "", 0};
      int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(inner, 0);
      ReadTreeAt(inner, prefix + name + "/", tree);
      ::close(inner);
    } else {
      int file = ::openat(fd, name.c_str(), O_RDONLY);
      ASSERT_GE(file, 0);
      std::string contents(static_cast<size_t>(info.st_size), '\0');
      ASSERT_EQ(::read(file, contents.data(), contents.size()), info.st_size);
      ::close(file);
      // A file without a time of its own keeps the time it was written, which differs from
      // run to run: only times before the runs began are compared.
      int64_t time = info.st_mtim.tv_sec < kRunsBegan ? info.st_mtim.tv_sec : -1;
      tree[prefix + name] = {false, contents, time};
    }
  }
  ::closedir(listing);
}

Tree ReadDeepTree(const std::string& directory) {
  Tree tree;
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_GE(fd, 0) << directory;
  if (fd >= 0) {
    ReadTreeAt(fd, "", tree);
    ::close(fd);
  }
  return tree;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void KeepOwnDescriptorsFromRuns() {
  DIR* listing = ::opendir("/proc/self/fd");
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != ::dirfd(listing)) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::closedir(listing);
}

// The end of a listing, where a failed run says why.
std::string Tail(const std::string& listing) {
  return listing.substr(listing.size() - std::min<size_t>(listing.size(), 300));
}

// The program run in `dir` under a limit of `files` descriptors, with descriptors 3 and 4
// left open by its parent where `inherited`; the exit status, with the listing left in
// `listing`. What the test itself was given (CTest passes on its log) is kept from the run,
// so that each run starts with what its row says.
int RunUnderLimit(const std::string& dir, int files, bool inherited, const std::string& target,
                  std::string& listing) {
  KeepOwnDescriptorsFromRuns();
  std::string passOn = inherited ? "exec 3</dev/null 4</dev/null && " : "";
  std::string command = "cd '" + dir + "' && (" + passOn + "ulimit -n " + std::to_string(files) +
                        " && exec '" + TestedBuild().binary + "' in.cfb " + target + ") >" +
                        target + ".listing 2>&1";
  int status = std::system(command.c_str());
  listing = ReadText(dir + "/" + target + ".listing");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `depth` storages, each inside the one before and named "dd", then `inner`.
Item Chain(int depth, std::vector<Item> inner) {
  Item item = Storage(u"dd", std::move(inner));
  for (int level = 1; level < depth; ++level) item = Storage(u"dd", {std::move(item)});
  return item;
}

// The least a run needs: standard input, output and error, the source, a main file, its
// companion and one folder. The sanitizers' runtime opens a pipe of its own to check an
// object's type, and finds no room for it once the program holds all the folders its limit
// allows: a build with them is given three descriptors more, so that the shallow trees stay
// within the folders held, and leaves the deep trees to the builds without it (where it also
// reports a false "invalid vptr" with thousands of folders held).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr int kTightest = kSanitized ? 10 : 7;

bool RunsHere() { return TestedBuild().system == "linux" && TestedBuild().runner.empty(); }

// Past PATH_MAX (4,096 bytes: "dd/" is three) and deeper than the 4,096 folders held at most.
TEST(LinuxDescriptors, OneTreeWhateverTheLimit) {
  if (!RunsHere()) GTEST_SKIP() << "the limits are tried with the Linux build on its own machine";
  const struct {
    const char* label;
    std::vector<Item> items;
    bool deep = false;
  } kCases[] = {
      {"flat, with an embedded object and its companion",
       {Stream(u"a", "1"), Stream(u"\u0001Ole10Native", Native(std::string(300, 'p'))),
        Stream(u"b", "2")}},
      {"a file at depth two", {Storage(u"s", {Storage(u"t", {Stream(u"f", "3")})})}},
      {"an embedded object and its companion in a storage",
       {Storage(u"s", {Stream(u"\u0001Ole10Native", Native(std::string(300, 'q')))})}},
      {"deep: past PATH_MAX and deeper than the held folders",
       {Chain(4200, {Stream(u"bottom", "4")})},
       true},
      {"back and forth: a deep subtree, then a sibling at a level past PATH_MAX",
       {Chain(1500, {Chain(2800, {Stream(u"bottom", "5")}), Stream(u"sibling", "6"),
                     Storage(u"after", {Stream(u"f", "7")})}),
        Stream(u"top", "8")},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    if (c.deep && kSanitized) continue;
    std::string dir = MakeScratchDirectory();
    WriteBytes(dir + "/in.cfb", Container(c.items));
    std::string roomy;
    ASSERT_EQ(RunUnderLimit(dir, 20000, false, "roomy", roomy), 0) << Tail(roomy);
    // Two descriptors that the parent leaves open take two of the limit's, and the run must
    // leave them be.
    const struct {
      int files;
      bool inherited;
    } kLimits[] = {{kTightest, false}, {12, false}, {kTightest + 2, true}};
    for (const auto& limit : kLimits) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit.files) +
                   (limit.inherited ? ", two left open" : ""));
      std::string target = "tight" + std::to_string(limit.files) + (limit.inherited ? "i" : "");
      std::string tight;
      EXPECT_EQ(RunUnderLimit(dir, limit.files, limit.inherited, target, tight), 0) << Tail(tight);
      EXPECT_EQ(tight, roomy);
      std::string writtenPath = dir;
      writtenPath += '/';
      writtenPath += target;
      Tree written = ReadDeepTree(writtenPath);
      Tree expected = ReadDeepTree(dir + "/roomy");
      EXPECT_EQ(written.size(), expected.size());
      EXPECT_TRUE(written == expected);
    }
  }
}

// A FIFO without a reader named like an output ends the run at once with the open's message;
// one with a reader, and a link to /dev/null, take the stream as a file would.
TEST(LinuxDescriptors, NothingInTheTargetMakesARunWait) {
  if (!RunsHere()) GTEST_SKIP() << "FIFOs are tried with the Linux build on its own machine";
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/in.cfb", Container({Stream(u"x", "stream"), Stream(u"after", "2")}));
  ::mkdir((dir + "/out").c_str(), 0777);
  ASSERT_EQ(::mkfifo((dir + "/out/x").c_str(), 0666), 0);
  std::string command =
      "cd '" + dir + "' && timeout 20 '" + TestedBuild().binary + "' in.cfb out >listing 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 99) << "124 is the timeout's";
  EXPECT_TRUE(ReadText(dir + "/listing").ends_with("\nout/x: Error opening stream.\n"))
      << ReadText(dir + "/listing");

  // With a reader waiting, the FIFO is written as before.
  int reader = ::open((dir + "/out/x").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  EXPECT_EQ(std::string(got), "stream");
  ::close(reader);

  // A stream dropped through a link to /dev/null.
  ::unlink((dir + "/out/x").c_str());
  ASSERT_EQ(::symlink("/dev/null", (dir + "/out/x").c_str()), 0);
  result = RunSkavn({"in.cfb", "out"}, dir);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_EQ(ReadText(dir + "/out/after"), "2");
}

// A symbolic link named like an output whose file does not exist yet is no name in use: the
// stream is written through it, as a shell's redirection would, and creates that file; the
// link stays and the stream keeps its name.
TEST(LinuxDescriptors, ALinkToAFileYetToBeMadeIsWrittenThrough) {
  if (!RunsHere()) GTEST_SKIP() << "links are tried with the Linux build on its own machine";
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/in.cfb", Container({Stream(u"x", "stream"), Stream(u"after", "2")}));
  ASSERT_EQ(::mkdir((dir + "/out").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((dir + "/elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("../elsewhere/made", (dir + "/out/x").c_str()), 0);

  ProcessResult result = RunSkavn({"in.cfb", "out"}, dir);
  EXPECT_EQ(result.exitStatus, 0) << Tail(result.standardOutput);
  EXPECT_EQ(ReadText(dir + "/elsewhere/made"), "stream");
  struct stat info {};
  ASSERT_EQ(::lstat((dir + "/out/x").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_NE(::access((dir + "/out/x (2)").c_str(), F_OK), 0) << "the stream took a numbered name";
  EXPECT_EQ(ReadText(dir + "/out/after"), "2");
}

// Under umask 0 what a run makes keeps the mode it asks for: files that all may read and
// write, folders that all may also enter. A file made through a link to a file yet to be made
// is made by another call than the others, and is asked for as they are.
TEST(LinuxDescriptors, UnderUmaskZeroFilesAreMade0666AndFolders0777) {
  if (!RunsHere()) GTEST_SKIP() << "modes are tried with the Linux build on its own machine";
  std::string dir = MakeScratchDirectory();
  WriteBytes(dir + "/in.cfb",
             Container({Stream(u"a", "1"), Stream(u"\u0001Ole10Native", Native("payload")),
                        Storage(u"s", {Stream(u"f", "2")}), Stream(u"linked", "3")}));
  ASSERT_EQ(::mkdir((dir + "/out").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("../made", (dir + "/out/linked").c_str()), 0);
  std::string command =
      "cd '" + dir + "' && umask 0 && exec '" + TestedBuild().binary + "' in.cfb out >listing 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << Tail(ReadText(dir + "/listing"));
  const struct {
    const char* path;
    mode_t mode;
  } kModes[] = {
      {"out/a", 0666},                   // a stream
      {"out/_1_Ole10Native", 0666},      // an embedded object
      {"out/_1_Ole10Native.004", 0666},  // and its companion
      {"out/s", 0777},                   // a storage
      {"out/s/f", 0666},                 // a stream in it
      {"made", 0666},                    // the stream "linked", through the link
  };
  for (const auto& m : kModes) {
    struct stat info {};
    ASSERT_EQ(::stat((dir + "/" + m.path).c_str(), &info), 0) << m.path;
    EXPECT_EQ(info.st_mode & 07777, m.mode) << m.path;
  }
}

}  // namespace
}  // namespace skavn::testing
