/*
 * Provides an X display to tests, either by taking over the one named in DISPLAY or by spawning a
 * child server. The constructor does all the work: it starts the child, then waits on a pipe for
 * the display number. Name() stays empty if no server came up, so callers check it before
 * connecting.
 */
#pragma once
// A private Xvfb for tests that need an X server (CI has no display). It
// picks a free display number itself (-displayfd) and is ended with the object.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/time_limits.h"

extern char** environ;

namespace testsupport {

class XvfbServer {
 public:
  enum class Use { ExistingDisplayIfSet, AlwaysOwn };

  explicit XvfbServer(const std::string& screen = "1280x720x24", Use use = Use::ExistingDisplayIfSet) {
    if (use == Use::ExistingDisplayIfSet) {
      if (const char* d = std::getenv("DISPLAY"); d && *d) {
        name_ = d;
        return;
      }
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // This number is used twice, as the target of the dup2 and as the -displayfd argument, and the
    // two must agree.
    constexpr int kChildFd = 9;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], kChildFd);  // clears close-on-exec
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(kChildFd), "-screen", "0",
                                     screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's copy of the write end closed, read() reports end of file if the child
    // exits early, instead of waiting for the deadline.
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      missing_ = true;
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + TimeLimit(std::chrono::seconds(20));
    // Each poll lasts at most 200 ms, so the deadline is rechecked. The number may come in pieces
    // and ends at a newline: "99\n" becomes ":99".
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
    if (!number.empty()) name_ = ":" + number;
  }
  ~XvfbServer() {
    // An adopted display leaves pid_ at -1 and is not stopped. The guard also matters because
    // kill(-1, ...) would signal every process the user may signal. The wait reaps the child.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Own() const { return pid_ > 0; }
  bool Missing() const { return missing_; }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  bool missing_ = false;
  std::string name_;
};

}  // namespace testsupport
