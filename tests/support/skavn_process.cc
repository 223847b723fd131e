#include "tests/support/skavn_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace skavn::testing {

namespace {

std::string EnvironmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Reads both pipes until the child closes them, so that neither can fill up and block it.
void Drain(int outFd, int errFd, ProcessResult& result) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.standardOutput, &result.standardError};
  int open = 2;
  char chunk[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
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
    BuildTraits t;
    t.binary = EnvironmentOr("SKAVN_BINARY", SKAVN_BINARY);
    t.lineEnd = EnvironmentOr("SKAVN_LINE_END", "lf") == "crlf" ? "\r\n" : "\n";
    t.separator = EnvironmentOr("SKAVN_SEPARATOR", "/")[0];
    return t;
  }();
  return traits;
}

ProcessResult RunSkavn(const std::vector<std::string>& arguments,
                       const std::string& workingDirectory, StandardOutput output) {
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
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

  std::string binary = std::filesystem::absolute(TestedBuild().binary).string();
  std::vector<std::string> argv_strings{binary};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argv_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + binary);

  ProcessResult result;
  Drain(out[0], err[0], result);
  int status = 0;
  ::waitpid(pid, &status, 0);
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
