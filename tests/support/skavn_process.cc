#include "tests/support/skavn_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/windows_names.h"

extern char** environ;

namespace skavn::testing {

namespace {

std::string EnvironmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Reads what is waiting in the pipe; false once it is closed.
bool ReadAvailable(int fd, std::string& sink) {
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      sink.append(chunk, static_cast<size_t>(got));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

// Reads both pipes while the child runs, so that neither can fill up and block it, and what
// is left in them once it has ended. A runner's helper processes (Wine starts some) may keep
// the pipes open after the child has gone: its end, not the pipes' closing, ends the reading.
int DrainUntilExit(pid_t pid, int outFd, int errFd, ProcessResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.standardOutput, &result.standardError};
  for (pollfd& fd : fds) ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) | O_NONBLOCK);
  int status = 0;
  bool exited = false;
  while (!exited) {
    if (fds[0].fd < 0 && fds[1].fd < 0) {
      ::waitpid(pid, &status, 0);
      break;
    }
    ::poll(fds, 2, 50);
    exited = ::waitpid(pid, &status, WNOHANG) == pid;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && !ReadAvailable(fds[i].fd, *sinks[i])) fds[i].fd = -1;
    }
  }
  ::close(outFd);
  ::close(errFd);
  return status;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A name byte from 0x80 on is the Latin-1 character of that value.
std::string Latin1AsUtf8(unsigned char c) {
  std::string utf8;
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else {
    utf8 += static_cast<char>(0xC0 | c >> 6);
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  return utf8;
}

struct ScratchRoot {
  std::filesystem::path path;
  ScratchRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skavn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const BuildTraits& TestedBuild() {
  static const BuildTraits traits = [] {
    std::string system = EnvironmentOr("SKAVN_SYSTEM", SKAVN_TESTED_SYSTEM);
    bool linux = system == "linux";
    BuildTraits t;
    t.system = system;
    t.binary = EnvironmentOr("SKAVN_BINARY", SKAVN_BINARY);
    t.runner = Words(EnvironmentOr("SKAVN_RUNNER", ""));
    t.lineEnd = EnvironmentOr("SKAVN_LINE_END", linux ? "lf" : "crlf") == "crlf" ? "\r\n" : "\n";
    t.separator = EnvironmentOr("SKAVN_SEPARATOR", linux ? "/" : "\\")[0];
    t.backslashSeparates = !linux;
    t.directoryTimes = system == "os2";
    t.windowsSafeNames = !linux;
    t.unicodeNames = system == "win32";
    // The OS/2 build compares names without regard to letter case as its file systems do,
    // also over the stand-in, which keeps the host's case-sensitive names.
    t.caseInsensitiveNames = system == "win32" || system == "os2";
    t.filesHaveIdentity = system != "os2";
    return t;
  }();
  return traits;
}

std::string HostName(const std::string& name) {
  if (!TestedBuild().unicodeNames) return name;
  // The program's single-byte names are stored as the Unicode characters of their Latin-1
  // values, which the host holds as UTF-8.
  std::string host;
  for (char c : name) host += Latin1AsUtf8(static_cast<unsigned char>(c));
  return host;
}

std::string StoredName(std::string name) {
  if (TestedBuild().windowsSafeNames) MakeWindowsSafeName(name);
  return name;
}

ProcessResult RunSkavn(const std::vector<std::string>& arguments,
                       const std::string& workingDirectory, StandardOutput output,
                       const std::vector<std::string>& environment,
                       const std::vector<int>& closed) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  if (output == StandardOutput::kClosed) {
    ::close(out[0]);
    out[0] = ::open("/dev/null", O_RDONLY);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  for (int descriptor : closed) posix_spawn_file_actions_addclose(&actions, descriptor);
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

  std::string binary = std::filesystem::absolute(TestedBuild().binary).string();
  std::vector<std::string> argv_strings = TestedBuild().runner;
  argv_strings.push_back(binary);
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (std::string& argument : argv_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentStrings = environment;
  size_t inherited = 0;
  while (environ[inherited] != nullptr) ++inherited;
  std::vector<char*> envp;
  envp.reserve(environmentStrings.size() + inherited + 1);
  for (std::string& setting : environmentStrings) envp.push_back(setting.data());
  // A setting given here replaces the inherited one: with both, a shell (Wine starts through
  // one) would take the later.
  auto overridden = [&](const char* setting) {
    std::string_view text(setting);
    std::string_view name = text.substr(0, text.find('='));
    for (const std::string& given : environment) {
      if (given.starts_with(name) && given.size() > name.size() && given[name.size()] == '=') {
        return true;
      }
    }
    return false;
  };
  for (char** setting = environ; *setting != nullptr; ++setting) {
    if (!overridden(*setting)) envp.push_back(*setting);
  }
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned = ::posix_spawnp(&pid, argv_strings.front().c_str(), &actions, nullptr, argv.data(),
                               envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv_strings.front());

  ProcessResult result;
  int status = DrainUntilExit(pid, out[0], err[0], result);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + TestedBuild().lineEnd;
  return text;
}

std::string MakeScratchDirectory() {
  static ScratchRoot root;
  static int counter = 0;
  std::filesystem::path path = root.path / std::to_string(++counter);
  std::filesystem::create_directories(path);
  return path.string();
}

}  // namespace skavn::testing
