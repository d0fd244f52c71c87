#pragma once
// The program's one error message, shown when the start-up threw (above all
// a scene document that cannot be read).
#include <cstdio>
#include <string>
#include <string_view>

namespace ui {
class Toolkit;
}

namespace player {

inline constexpr std::string_view kErrorBoxTitle = "Driftpane Manager";
inline constexpr std::string_view kErrorBoxText = "Cannot open file: Wrong file format.";

// "Driftpane Manager: Cannot open file: Wrong file format."
std::string ErrorBoxLine();

// Always writes the line to `err`; with a toolkit (on the desktop) it also
// shows the modal error box. A Close or Quit posted to the loop meanwhile (a
// terminate signal, a later start of the program) closes the box, and stays
// queued for the loop to act on.
void ShowErrorBox(ui::Toolkit* toolkit, std::FILE* err = stderr);

}  // namespace player
