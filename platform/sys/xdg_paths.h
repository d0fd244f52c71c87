#pragma once
// Where the program keeps its files, following the XDG base directories.
#include <filesystem>
#include <optional>
#include <string>

namespace sys {

// $HOME when absolute, else the password database's home directory.
std::filesystem::path HomeDir();
// $XDG_CONFIG_HOME when absolute (relative values are ignored, as the XDG
// rules say), else ~/.config.
std::filesystem::path ConfigHome();
// $XDG_STATE_HOME when absolute, else ~/.local/state.
std::filesystem::path StateHome();
// The running program's absolute path.
std::filesystem::path ProgramPath();

// A directory for sockets that only this user can write: $XDG_RUNTIME_DIR
// when it is an absolute directory owned by the user and writable by nobody
// else, otherwise StateHome()/driftpane, made with mode 0700 under the
// user's own home (a shared directory such as /tmp would let another user
// create it first). A fallback that exists as a symlink, with another owner
// or with any group or other permission is refused rather than used.
std::optional<std::filesystem::path> PrivateRuntimeDir(std::string* error = nullptr);

// mkdir -p with `mode` for the directories it creates.
bool MakeDirs(const std::filesystem::path& dir, unsigned mode, std::string* error = nullptr);

}  // namespace sys
