/*
 * Shows a GTK dialog and keeps the caller waiting in the toolkit's loop until it is answered,
 * destroyed or cancelled. The response and destroy handlers only set flags in a BoxState on
 * ShowMessageBox's stack, which the wait polls.
 */
#include "platform/ui/message_box.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/sys/event_loop.h"
#include "platform/ui/toolkit.h"

namespace ui {

namespace {

// destroyed implies closed; it keeps ShowMessageBox from destroying the box a second time.
struct BoxState {
  bool closed = false;
  bool destroyed = false;
};

void OnResponse(GtkDialog*, gint, gpointer data) { static_cast<BoxState*>(data)->closed = true; }

// The window's close button answers too (with a delete response); the box
// itself is destroyed here, not by the default handler.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void OnDestroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  state->closed = true;
  state->destroyed = true;
}

GtkMessageType TypeOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageIcon::Information:
      return GTK_MESSAGE_INFO;
    case MessageIcon::Error:
      break;
  }
  return GTK_MESSAGE_ERROR;
}

}  // namespace

void ShowMessageBox(Toolkit& toolkit, std::string_view title, std::string_view text, MessageIcon icon,
                    const std::function<bool()>& cancel) {
  const std::string t(title), m(text);
  // The "%s" keeps percent signs in the text from being read as a format.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeOf(icon), GTK_BUTTONS_OK, "%s", m.c_str());
  // This reference keeps box valid for the calls after the wait, even if the dialog is destroyed
  // meanwhile.
  g_object_ref(box);
  gtk_window_set_title(GTK_WINDOW(box), t.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  BoxState state;
  g_signal_connect(box, "response", G_CALLBACK(OnResponse), &state);
  g_signal_connect(box, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(box, "destroy", G_CALLBACK(OnDestroy), &state);
  gtk_widget_show(box);

  toolkit.Loop().ServeUntil([&] { return state.closed || (cancel && cancel()); });

  // state is a local, so no handler may keep its address past this function.
  g_signal_handlers_disconnect_by_data(box, &state);
  if (!state.destroyed) gtk_widget_destroy(box);
  g_object_unref(box);
  // Off the screen now: the program may end right after.
  toolkit.Flush();
}

}  // namespace ui
