#pragma once
// Starting with the session: an XDG autostart entry that runs the program
// with "-d" (which delays its start).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// $XDG_CONFIG_HOME/autostart/driftpane.desktop
std::filesystem::path AutostartEntryPath();

// True when the entry exists, is not hidden, and its Exec line runs exactly
// `program` (an absolute path) with the argument "-d".
bool IsAutorunSet(const std::filesystem::path& program);
// Writes the entry (atomically). Fails for a relative path or one that is not
// valid UTF-8, which a desktop entry cannot hold.
bool SetAutorun(const std::filesystem::path& program, std::string* error = nullptr);
// Removes the entry; true when it is gone afterwards.
bool ClearAutorun(std::string* error = nullptr);

// Exec value for `args`: the program and every argument that needs it quoted
// as the Desktop Entry rules say
// ("\"", "`", "$" and "\\" escaped inside quotes, "%" doubled), then the
// string escapes of the file format applied.
std::string DesktopExecValue(const std::vector<std::string>& args);
// The reverse: the arguments of an Exec value, or nullopt when malformed.
std::optional<std::vector<std::string>> ParseDesktopExec(std::string_view value);

}  // namespace sys
