/*
 * Vets a web address and hands it to xdg-open in a child process. OpenUrlInBrowser goes through
 * SpawnUrlOpener, which runs IsBrowsableUrl before anything is started, and a pid of -1 carries
 * either failure back up. A started child has to be waited for once: OpenUrlInBrowser does that on
 * a detached thread, a direct caller of SpawnUrlOpener does it itself.
 */
#include "platform/sys/browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace sys {

namespace {

// Only `s` is folded to lower case, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsBrowsableUrl(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlBytes) return false;
  for (char ch : url) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  size_t rest;
  if (StartsWithNoCase(url, "http://")) {
    rest = 7;
  } else if (StartsWithNoCase(url, "https://")) {
    rest = 8;
  } else {
    return false;
  }
  // The authority must name a host: "http:///x" or "https://:80" do not.
  std::string_view authority = url.substr(rest);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != authority.npos) authority.remove_prefix(at + 1);
  if (authority.empty() || authority.front() == ':') return false;
  return true;
}

pid_t SpawnUrlOpener(std::string_view url) {
  if (!IsBrowsableUrl(url)) {
    std::fprintf(stderr, "driftpane: not opening \"%.*s\": only http and https addresses are opened\n",
                 static_cast<int>(std::min<size_t>(url.size(), 200)), url.data());
    return -1;
  }
  std::string program = "xdg-open";
  std::string arg(url);
  char* argv[] = {program.data(), arg.data(), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  // An ignored SIGPIPE and a blocked signal mask would survive exec, so the child gets the default
  // action and an empty mask.
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself; errno is not consulted.
  if (rc != 0) {
    std::fprintf(stderr, "driftpane: cannot start xdg-open: %s\n", std::strerror(rc));
    return -1;
  }
  return pid;
}

bool OpenUrlInBrowser(std::string_view url) {
  const pid_t pid = SpawnUrlOpener(url);
  if (pid < 0) return false;
  // xdg-open may live as long as the browser; reap it without blocking anyone.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace sys
