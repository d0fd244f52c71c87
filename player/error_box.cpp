#include "player/error_box.h"

#include <gtk/gtk.h>

namespace player {

std::string ErrorBoxLine() { return std::string(kErrorBoxTitle) + ": " + std::string(kErrorBoxText); }

void ShowErrorBox(bool desktop, std::FILE* err) {
  if (err) {
    std::fprintf(err, "%s\n", ErrorBoxLine().c_str());
    std::fflush(err);
  }
  if (!desktop || !gtk_init_check(nullptr, nullptr)) return;
  const std::string text(kErrorBoxText);
  const std::string title(kErrorBoxTitle);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace player
