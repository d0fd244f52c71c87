/*
 * Works out the per-user directories from the environment, with the password database and fixed
 * paths under the home directory as fallbacks. An environment value goes through AbsoluteEnv,
 * which treats one that does not start with a slash as unset. PrivateRuntimeDir builds on the
 * rest: it takes the session's directory if IsPrivateDir accepts it, otherwise it creates one
 * below StateHome with MakeDirs and checks that more strictly. No result is cached, so a changed
 * environment shows at the next call.
 */
#include "platform/sys/xdg_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sys {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  // An empty value fails here too, as its first character is the terminator.
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// A real directory (not a symlink) owned by us, that nobody else may write
// to, or with requireNoAccess may use at all.
bool IsPrivateDir(const fs::path& dir, bool requireNoAccess, std::string* error) {
  struct stat st;
  // lstat reports a symlink as itself, so a link to a directory fails the next test.
  if (lstat(dir.c_str(), &st) != 0) return SetError(error, dir.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return SetError(error, dir.string() + " is not a directory");
  if (st.st_uid != geteuid()) return SetError(error, dir.string() + " belongs to another user");
  // Mode 0755 passes 022 but fails 077, because others may still read and enter.
  const mode_t forbidden = requireNoAccess ? 077 : 022;
  if ((st.st_mode & forbidden) != 0)
    return SetError(error, dir.string() + (requireNoAccess ? " is open to other users" : " is writable by other users"));
  return true;
}

}  // namespace

fs::path HomeDir() {
  if (auto home = AbsoluteEnv("HOME")) return *home;
  std::vector<char> buf(16384);
  passwd pw;
  passwd* result = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only a null result tells that.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return fs::path(result->pw_dir);
  return fs::path("/");
}

fs::path ConfigHome() {
  if (auto dir = AbsoluteEnv("XDG_CONFIG_HOME")) return *dir;
  return HomeDir() / ".config";
}

fs::path StateHome() {
  if (auto dir = AbsoluteEnv("XDG_STATE_HOME")) return *dir;
  return HomeDir() / ".local" / "state";
}

fs::path ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

std::optional<fs::path> PrivateRuntimeDir(std::string* error) {
  if (auto dir = AbsoluteEnv("XDG_RUNTIME_DIR")) {
    // A rejected session directory is no error, only a reason to use the fallback, so no text is
    // written.
    if (IsPrivateDir(*dir, false, nullptr)) return dir;
  }
  const fs::path base = StateHome();
  if (!MakeDirs(base, 0700, error)) return std::nullopt;
  const fs::path dir = base / "driftpane";
  // An existing directory is accepted here because IsPrivateDir judges it below, whoever made it.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, dir.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  if (!IsPrivateDir(dir, true, error)) return std::nullopt;
  return dir;
}

bool MakeDirs(const fs::path& dir, unsigned mode, std::string* error) {
  fs::path current;
  for (const fs::path& part : dir) {
    current /= part;
    if (current == current.root_path()) continue;
    if (mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0) continue;
    if (errno == EEXIST) {
      struct stat st;
      // stat follows links, so a symlink to a directory may stand on the way, unlike in
      // IsPrivateDir.
      if (stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return SetError(error, current.string() + " is not a directory");
    }
    return SetError(error, current.string() + ": " + std::strerror(errno));
  }
  return true;
}

}  // namespace sys
