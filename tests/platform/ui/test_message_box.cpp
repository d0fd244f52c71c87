// The toolkit served by the event loop, and its message box, on a private
// X server. GTK opens one display per process, so every test shares one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/sys/event_loop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit.h"
#include "ui_test_util.h"

namespace {

using testsupport::XvfbServer;

// Opens the toolkit on a loop of its own for each test, while the X server is shared. No box is
// made here; the tests call ShowMessageBox, which blocks until the box is closed.
class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    XvfbServer& server = uitest::SharedServer();
    if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.Name().c_str(), 1);
    std::string why;
    toolkit_ = ui::Toolkit::Open(loop_, &why);
    ASSERT_NE(toolkit_, nullptr) << why;
  }

  // Declared before the toolkit so that it is destroyed after it.
  sys::EventLoop loop_;
  std::unique_ptr<ui::Toolkit> toolkit_;
};

// The message dialog on the screen, or null.
GtkMessageDialog* ShownBox() {
  GtkMessageDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
      found = GTK_MESSAGE_DIALOG(w->data);
  g_list_free(all);
  return found;
}

// Runs `act` on the box once it is on the screen, from the toolkit's own
// timer (so on the loop's thread, inside the box's wait).
struct WhenShown {
  // The timer gets a bare pointer to this struct, so it has to live until the poll has ended. A
  // local of the test does, as ShowMessageBox returns only after the box is gone.
  std::function<void(GtkMessageDialog*)> act;
  bool done = false;
};

// Asks again every tick until the box is mapped, then acts once and removes itself.
gboolean PollForBox(gpointer data) {
  auto* w = static_cast<WhenShown*>(data);
  GtkMessageDialog* box = ShownBox();
  if (!box) return G_SOURCE_CONTINUE;
  // Set before acting, so the test can tell a box that came up from one that did not, whatever the
  // action does to it.
  w->done = true;
  w->act(box);
  return G_SOURCE_REMOVE;
}

TEST_F(Ui, TheToolkitsTimersRunFromTheSleepingLoop) {
  g_timeout_add(
      20,
      [](gpointer loop) -> gboolean {
        static_cast<sys::EventLoop*>(loop)->Post(sys::msg::App);
        return G_SOURCE_REMOVE;
      },
      &loop_);
  sys::Message m;
  ASSERT_TRUE(loop_.GetMessage(m));  // the loop has no timer: only GTK's can end the wait
  EXPECT_EQ(m.id, sys::msg::App);
  // The message was not there at the start: the loop had to sleep and be woken by GTK's timer.
  EXPECT_GE(loop_.GetStats().waits, 1u);
}

TEST_F(Ui, TheBoxShowsTitleTextAndIconAndItsButtonClosesIt) {
  std::string title, text;
  // Starts as a type the box is not expected to have, so the comparison below cannot pass by
  // default.
  GtkMessageType type = GTK_MESSAGE_OTHER;
  WhenShown w{[&](GtkMessageDialog* box) {
    title = gtk_window_get_title(GTK_WINDOW(box));
    gchar* t = nullptr;
    // GTK hands out a copy of the text, which is freed below.
    g_object_get(box, "text", &t, "message-type", &type, nullptr);
    text = t ? t : "";
    g_free(t);
    // Answers as the button would; without an answer the box would keep the test waiting.
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }};
  g_timeout_add(10, PollForBox, &w);
  ui::ShowMessageBox(*toolkit_, "Driftpane Manager", "Cannot open file: Wrong file format.", ui::MessageIcon::Error);
  EXPECT_TRUE(w.done);
  EXPECT_EQ(title, "Driftpane Manager");
  EXPECT_EQ(text, "Cannot open file: Wrong file format.");
  EXPECT_EQ(type, GTK_MESSAGE_ERROR);
  EXPECT_EQ(ShownBox(), nullptr);
}

TEST_F(Ui, TheWindowsCloseButtonClosesTheBox) {
  // GTK delivers the close request from its main loop, so the box's wait has to keep serving GTK
  // for this to work.
  WhenShown w{[](GtkMessageDialog* box) { gtk_window_close(GTK_WINDOW(box)); }};
  g_timeout_add(10, PollForBox, &w);
  ui::ShowMessageBox(*toolkit_, "T", "closed by the window manager", ui::MessageIcon::Warning);
  EXPECT_TRUE(w.done);
  EXPECT_EQ(ShownBox(), nullptr);
}

TEST_F(Ui, ACancelClosesTheBoxWhileMessagesAndTimersWait) {
  int handled = 0;
  loop_.SetHandler([&](const sys::Message&) { ++handled; });
  // A message and a 1 ms timer are both pending while the box is up. Its wait has to leave them
  // alone, so the handler must count nothing.
  loop_.Post(sys::msg::Paint);
  ASSERT_TRUE(loop_.SetTimer(3, std::chrono::milliseconds(1)));
  // Posted from inside the box's wait. The cancel function only looks for the message, so it is
  // still queued afterwards.
  WhenShown w{[this](GtkMessageDialog*) { loop_.Post(sys::msg::Close); }};
  g_timeout_add(10, PollForBox, &w);
  ui::ShowMessageBox(*toolkit_, "T", "text", ui::MessageIcon::Information,
                     [this] { return loop_.HasPosted(sys::msg::Close); });
  EXPECT_TRUE(w.done);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(ShownBox(), nullptr);
  sys::Message m;
  // Both messages come out in the order they were posted, ahead of the timer that has long been
  // due.
  ASSERT_TRUE(loop_.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Paint);
  ASSERT_TRUE(loop_.GetMessage(m));
  EXPECT_EQ(m.id, sys::msg::Close);
}

TEST_F(Ui, OneToolkitAtATime) {
  sys::EventLoop other;
  std::string why;
  EXPECT_EQ(ui::Toolkit::Open(other, &why), nullptr);
  EXPECT_EQ(why, "the toolkit is open already");
  // Once the first toolkit is gone, another can be opened, on a different loop too.
  toolkit_.reset();
  EXPECT_NE(ui::Toolkit::Open(other, &why), nullptr) << why;
}

}  // namespace
