/*
 * Writes the start-up error as one line to a stream and, when there is a toolkit, repeats it in a
 * message box.
 */
#include "player/error_box.h"

#include "platform/sys/event_loop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit.h"

namespace player {

std::string ErrorBoxLine() { return std::string(kErrorBoxTitle) + ": " + std::string(kErrorBoxText); }

void ShowErrorBox(ui::Toolkit* toolkit, std::FILE* err) {
  if (err) {
    std::fprintf(err, "%s\n", ErrorBoxLine().c_str());
    // Flushed first so a buffered stream shows the line while the box is still open.
    std::fflush(err);
  }
  if (!toolkit) return;
  sys::EventLoop& loop = toolkit->Loop();
  ui::ShowMessageBox(*toolkit, kErrorBoxTitle, kErrorBoxText, ui::MessageIcon::Error,
                     [&loop] { return loop.HasPosted(sys::msg::Close) || loop.HasPosted(sys::msg::Quit); });
}

}  // namespace player
