#pragma once
// The program's one error message, shown when the start-up threw (above all
// a scene document that cannot be read).
#include <cstdio>
#include <string>
#include <string_view>

namespace player {

inline constexpr std::string_view kErrorBoxTitle = "Driftpane Manager";
inline constexpr std::string_view kErrorBoxText = "Cannot open file: Wrong file format.";

// "Driftpane Manager: Cannot open file: Wrong file format."
std::string ErrorBoxLine();

// Always writes the line to `err`; on the desktop it also shows a modal
// error dialog (when the toolkit can reach the display).
void ShowErrorBox(bool desktop, std::FILE* err = stderr);

}  // namespace player
