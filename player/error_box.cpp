#include "player/error_box.h"

#include <gtk/gtk.h>
#include <signal.h>

namespace player {

namespace {

struct DialogWatch {
  GtkWidget* dialog = nullptr;
  bool sourceGone = false;
};

// SIGINT and SIGTERM are blocked and read by the event loop, which waits
// behind the dialog: a pending one closes the dialog so the loop sees it.
gboolean CloseOnPendingSignal(gpointer data) {
  auto* w = static_cast<DialogWatch*>(data);
  sigset_t pending;
  if (sigpending(&pending) == 0 && (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1)) {
    w->sourceGone = true;
    gtk_dialog_response(GTK_DIALOG(w->dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string ErrorBoxLine() { return std::string(kErrorBoxTitle) + ": " + std::string(kErrorBoxText); }

void ShowErrorBox(bool desktop, std::FILE* err) {
  if (err) {
    std::fprintf(err, "%s\n", ErrorBoxLine().c_str());
    std::fflush(err);
  }
  if (!desktop || !gtk_init_check(nullptr, nullptr)) return;
  const std::string text(kErrorBoxText);
  const std::string title(kErrorBoxTitle);
  DialogWatch watch;
  watch.dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(watch.dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(watch.dialog), TRUE);
  const guint source = g_timeout_add(100, CloseOnPendingSignal, &watch);
  gtk_dialog_run(GTK_DIALOG(watch.dialog));
  if (!watch.sourceGone) g_source_remove(source);
  gtk_widget_destroy(watch.dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace player
