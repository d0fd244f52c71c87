// The toolkit's dialog window on a private X server, built from the
// program's dialog 111: its controls at their rectangles in pixels, what
// the user does reaching the handler and what code sets reaching nobody,
// and the loop still sleeping while it is up.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/res/program_resources.h"
#include "platform/sys/event_loop.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/toolkit.h"
#include "tests/common/time_limits.h"
#include "ui_test_util.h"

using namespace std::chrono_literals;

namespace {

// Each test gets a loop, a toolkit and a dialog of its own. Whatever the dialog tells its handler
// is appended to events_, so a test can check both what arrived and that nothing did.
class DialogUi : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::XvfbServer& server = uitest::SharedServer();
    if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    // GTK takes the display's name from the environment, so this has to come before the toolkit is
    // opened.
    setenv("DISPLAY", server.Name().c_str(), 1);
    std::string why;
    toolkit_ = ui::Toolkit::Open(loop_, &why);
    ASSERT_NE(toolkit_, nullptr) << why;
    auto bytes = res::FindProgramResource(res::ResName(uint16_t(5)), 111, 1033);
    ASSERT_TRUE(bytes) << "dialog 111 is not among the program's resources";
    auto parsed = ui::DialogTemplate::Parse(*bytes, &why);
    ASSERT_TRUE(parsed) << why;
    template_ = *parsed;
    dialog_ = ui::CreateDialogWindow(*toolkit_, template_, &why);
    ASSERT_NE(dialog_, nullptr) << why;
    dialog_->SetHandler([this](const ui::DialogEvent& e) { events_.push_back(e); });
  }
  // GoogleTest runs this after a skip or a failed assertion in SetUp too, so either pointer may
  // still be null here.
  void TearDown() override {
    // The dialog goes before the toolkit it was made with, and before events_, which its handler
    // writes into.
    dialog_.reset();
    if (toolkit_) toolkit_->Flush();
  }

  // Serves the loop (GTK with it) until done, a tick every 10 ms.
  bool Serve(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(limit);
    // The deadline is looked at only when the loop asks the predicate, and a sleeping loop asks
    // nothing. The tick wakes it, so a condition that is never met ends at the limit instead of
    // hanging the test.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    loop_.ServeUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    // The tick's callback always continues, so without this it would outlive the call and go on
    // waking the loop.
    g_source_remove(tick);
    // Asked once more, because the loop may have ended on the deadline. A predicate must therefore
    // still hold when it is called again after its first success.
    return done();
  }

  // The mapped toplevel that is not a message box, or null when there is none; with several, the
  // last in GTK's list wins. The widget stays GTK's: only the list is freed.
  GtkWindow* ShownWindow() {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
      if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && !GTK_IS_MESSAGE_DIALOG(w->data)) found = GTK_WINDOW(w->data);
    g_list_free(all);
    return found;
  }
  // The widget of the template's item `index`.
  std::map<size_t, GtkWidget*> Widgets(GtkWindow* window) {
    std::map<size_t, GtkWidget*> out;
    // The window's one child is taken to be the container that holds the controls.
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(window))));
    for (GList* c = children; c; c = c->next) {
      // The prefix is 11 characters long, so "dp-control-7" yields index 7. Children with other
      // names are left out.
      const std::string name = gtk_widget_get_name(GTK_WIDGET(c->data));
      if (name.starts_with("dp-control-")) out[std::stoul(name.substr(11))] = GTK_WIDGET(c->data);
    }
    g_list_free(children);
    return out;
  }
  // Widget names carry the item's index, not its id, so the id is looked up through the template.
  // Null when no item has it; of several with the same id, the lowest index is returned.
  GtkWidget* WidgetOf(GtkWindow* window, int id) {
    for (const auto& [index, w] : Widgets(window))
      if (template_.items[index].id == id) return w;
    return nullptr;
  }
  // Shows the dialog and waits until it has been drawn.
  GtkWindow* ShowAndWait() {
    dialog_->Show();
    GtkWindow* window = nullptr;
    // Show() alone is not enough: the window counts as shown once GTK reports it mapped, which may
    // need the loop to run.
    EXPECT_TRUE(Serve([&] { return (window = ShownWindow()) != nullptr; }));
    if (!window) return nullptr;
    // A mapped window need not have been drawn yet, so the draws are counted as well. Returning
    // FALSE from the handler lets the drawing go on as usual.
    int draws = 0;
    const gulong h = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
                                              ++*static_cast<int*>(n);
                                              return FALSE;
                                            }),
                                            &draws);
    // The first draw may have happened before the handler was connected; this asks for one that is
    // sure to be counted.
    gtk_widget_queue_draw(GTK_WIDGET(window));
    EXPECT_TRUE(Serve([&] { return draws > 0; }));
    // The handler holds the address of the local counter and must be gone before this function
    // returns.
    g_signal_handler_disconnect(window, h);
    // Waits until the X server has dealt with every request sent so far, so what was drawn is
    // really there.
    gdk_display_sync(gdk_display_get_default());
    return window;
  }

  // Members are destroyed in reverse order, so the loop outlives the toolkit that was opened on
  // it.
  sys::EventLoop loop_;
  std::unique_ptr<ui::Toolkit> toolkit_;
  ui::DialogTemplate template_;
  std::unique_ptr<ui::DialogWindow> dialog_;
  std::vector<ui::DialogEvent> events_;
};

// Edges that only touch are no overlap: a box at x 0 of width 10 and one at x 10 fail the test 10
// < 10.
bool Overlap(const GtkAllocation& a, const GtkAllocation& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST_F(DialogUi, TheControlsStandAtTheirRectanglesAndAreDrawn) {
  // The vector of boxes and the loops below count on exactly 16 items, so another number ends the
  // test here.
  ASSERT_EQ(template_.items.size(), 16u);
  GtkWindow* window = ShowAndWait();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "Settings");
  EXPECT_EQ(dialog_->Title(), "Settings");
  EXPECT_FALSE(gtk_window_get_resizable(window));

  // The base units of the dialog's font, as the dialog manager takes them.
  PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(window), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int sampleWidth = 0, lineHeight = 0;
  pango_layout_get_pixel_size(layout, &sampleWidth, &lineHeight);
  g_object_unref(layout);
  // The horizontal unit is the average width of the 52 letters, rounded to nearest by adding half
  // of 52: a sample 390 pixels wide gives 416 / 52 = 8, one of 389 gives 7. The vertical unit is
  // the line height as it is.
  const ui::DialogBaseUnits units{(sampleWidth + 26) / 52, lineHeight};
  ASSERT_GT(units.x, 2);
  ASSERT_GT(units.y, 4);
  const ui::PixelRect whole = ui::MapDialogRect(0, 0, template_.cx, template_.cy, units);
  EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(window)), whole.width);
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(window)), whole.height);

  const std::map<size_t, GtkWidget*> widgets = Widgets(window);
  ASSERT_EQ(widgets.size(), 16u);
  // Kept by item index for the overlap and pixel checks further down.
  std::vector<GtkAllocation> boxes(16);
  for (const auto& [index, w] : widgets) {
    const ui::DialogItem& item = template_.items[index];
    const ui::PixelRect r = ui::MapDialogRect(item.x, item.y, item.cx, item.cy, units);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    boxes[index] = a;
    EXPECT_EQ((ui::PixelRect{a.x, a.y, a.width, a.height}), r) << "control " << item.id << " (item " << index << ")";
    // A control can be given its rectangle and still need more room for its content. The minimum
    // size has to fit both ways, the natural size in height only.
    GtkRequisition minimum, natural;
    gtk_widget_get_preferred_size(w, &minimum, &natural);
    EXPECT_LE(minimum.width, r.width) << item.id;
    EXPECT_LE(minimum.height, r.height) << item.id;
    EXPECT_LE(natural.height, r.height) << item.id;
  }
  // Nothing overlaps but what lies inside the group box.
  for (size_t i = 0; i < 16; ++i)
    for (size_t j = i + 1; j < 16; ++j) {
      // A pair with a group box on either side is left out, since the frame is meant to surround
      // other controls.
      const bool group = template_.items[i].Kind() == ui::ControlKind::GroupBox ||
                         template_.items[j].Kind() == ui::ControlKind::GroupBox;
      if (!group) {
        EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << template_.items[i].id << " and " << template_.items[j].id;
      }
    }

  // Texts with marks outside ASCII reach the widgets whole.
  ui::DialogControl* noDialog = dialog_->Control(1009);
  ui::DialogControl* more = dialog_->Control(1004);
  ASSERT_TRUE(noDialog && more);
  noDialog->SetText("Don\u2019t show this at startup");
  more->SetText("Get more wallpapers\u2026");
  EXPECT_EQ(noDialog->Text(), "Don\u2019t show this at startup");
  // Read from the GTK label inside the button, so the check does not rest on the dialog's own
  // record of the text.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(WidgetOf(window, 1004))))),
               "Get more wallpapers\u2026");
  EXPECT_EQ(more->Text(), "Get more wallpapers\u2026");
  // The text, the two lists and the trackbar are filled before the screenshot, because the check
  // below wants more than one colour inside each control.
  dialog_->Control(1033)->SetText("Made with Loomcraft\nby Zentrova");
  dialog_->Control(1022)->AddString("Normal");
  dialog_->Control(1022)->SetCurSel(0);
  dialog_->Control(1032)->AddString("Fill");
  dialog_->Control(1032)->SetCurSel(0);
  dialog_->Control(1020)->SetRange(0, 100);
  dialog_->Control(1020)->SetPos(60);
  gtk_widget_queue_draw(GTK_WIDGET(window));
  int draws = 0;
  // The redraw was queued just before, but it is carried out only when the loop is served, so this
  // handler still counts it.
  const gulong h = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
                                            ++*static_cast<int*>(n);
                                            return FALSE;
                                          }),
                                          &draws);
  EXPECT_TRUE(Serve([&] { return draws > 0; }));
  g_signal_handler_disconnect(window, h);
  gdk_display_sync(gdk_display_get_default());

  // The screenshot goes with the test output; every control shows something.
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, whole.width, whole.height);
  ASSERT_NE(shot, nullptr);
  // Written to the working directory; the property puts its path into the test report.
  const std::filesystem::path file = std::filesystem::current_path() / "settings_dialog_111.png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr)) << file;
  RecordProperty("screenshot", file.string());
  // Rows may be padded, so a row's start is found by the stride and not by width times channels.
  // With 3 channels and a stride of 1200, pixel (10, 2) begins at byte 2 * 1200 + 10 * 3 = 2430.
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  for (size_t i = 0; i < 16; ++i) {
    const GtkAllocation& a = boxes[i];
    // A control passes as soon as one pixel differs in red, green or blue from its top left one;
    // an alpha channel is not compared. The boxes serve directly as offsets into the picture, as
    // both are measured from the window's corner.
    bool uniform = true;
    const guchar* first = pixels + a.y * stride + a.x * channels;
    for (int y = a.y; y < a.y + a.height && uniform; ++y)
      for (int x = a.x; x < a.x + a.width && uniform; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        uniform = p[0] == first[0] && p[1] == first[1] && p[2] == first[2];
      }
    EXPECT_FALSE(uniform) << "control " << template_.items[i].id << " draws nothing";
  }
  g_object_unref(shot);
}

TEST_F(DialogUi, UserActionsReachTheHandlerAndCodeReachesNobody) {
  GtkWindow* window = ShowAndWait();
  ASSERT_NE(window, nullptr);
  ui::DialogControl* mute = dialog_->Control(1016);
  ui::DialogControl* priority = dialog_->Control(1022);
  ui::DialogControl* volume = dialog_->Control(1020);
  ASSERT_TRUE(mute && priority && volume);

  // GTK emits its change signals for values set by code as well. Switching the box on and off,
  // choosing an entry and moving the trackbar would each leave an event here if the dialog passed
  // those signals on.
  mute->SetChecked(true);
  mute->SetChecked(false);
  priority->ResetContent();
  for (const char* s : {"High", "Normal", "Low"}) priority->AddString(s);
  priority->SetCurSel(1);
  volume->SetRange(0, 100);
  volume->SetTickFrequency(10);
  volume->SetPos(70);
  dialog_->Control(1017)->SetChecked(true);
  EXPECT_TRUE(events_.empty()) << events_.size() << " events from code";
  EXPECT_TRUE(dialog_->Control(1017)->IsChecked());
  EXPECT_EQ(priority->CurSel(), 1);
  EXPECT_EQ(priority->Count(), 3);
  EXPECT_EQ(priority->ItemText(2), "Low");
  EXPECT_EQ(volume->Pos(), 70);
  // The entries are 0 to 2 and entry 1 was selected, so -1 shows that an index past the end clears
  // the selection instead of leaving it alone.
  priority->SetCurSel(5);  // no such entry: nothing selected
  EXPECT_EQ(priority->CurSel(), -1);
  volume->SetPos(250);  // kept in the range
  EXPECT_EQ(volume->Pos(), 100);
  EXPECT_EQ(dialog_->Control(4242), nullptr);
  EXPECT_TRUE(events_.empty());

  using Kind = ui::DialogEvent::Kind;
  // Demands exactly one event, then empties the list for the next action. A failed ASSERT leaves
  // only this lambda, with the list not emptied, so one failure can make the later calls fail too.
  auto expectOne = [&](Kind kind, int id, int code, const char* what) {
    ASSERT_EQ(events_.size(), 1u) << what;
    EXPECT_EQ(events_[0].kind, kind) << what;
    EXPECT_EQ(events_[0].id, id) << what;
    EXPECT_EQ(events_[0].code, code) << what;
    events_.clear();
  };
  // From here on the GTK widgets are worked directly, as a user's input would. These calls emit
  // their signals before returning, so the loop need not be served between them.
  gtk_button_clicked(GTK_BUTTON(WidgetOf(window, 1016)));
  expectOne(Kind::Command, 1016, ui::kButtonClicked, "check box");
  EXPECT_TRUE(mute->IsChecked());
  gtk_button_clicked(GTK_BUTTON(WidgetOf(window, 1005)));
  expectOne(Kind::Command, 1005, ui::kButtonClicked, "push button");
  // Nothing is selected at this point, so going to entry 2 is a real change and gives one event.
  gtk_combo_box_set_active(GTK_COMBO_BOX(WidgetOf(window, 1022)), 2);
  expectOne(Kind::Command, 1022, ui::kComboSelEndOk, "list entry");
  EXPECT_EQ(priority->CurSel(), 2);
  // The trackbar stands at 100 from the check above; GTK reports a value only when it differs from
  // the old one.
  gtk_range_set_value(GTK_RANGE(WidgetOf(window, 1020)), 40);
  expectOne(Kind::Scroll, 1020, 0, "trackbar");
  EXPECT_EQ(volume->Pos(), 40);

  // The close box and Escape are command 2; the window stays until told.
  gtk_window_close(window);
  Serve([&] { return !events_.empty(); }, 5s);
  expectOne(Kind::Command, ui::kCancelId, ui::kButtonClicked, "close box");
  EXPECT_TRUE(dialog_->IsVisible());
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  // Freeing the event drops a reference to its window, so it needs one of its own.
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  key->key.keyval = GDK_KEY_Escape;
  // An event made by hand has no device until one is set.
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  // Dispatches the key at once, so no serving of the loop is needed.
  gtk_main_do_event(key);
  gdk_event_free(key);
  expectOne(Kind::Command, ui::kCancelId, ui::kButtonClicked, "Escape");

  dialog_->Hide();
  // The window is hidden, not destroyed, so the pointer can still be asked.
  EXPECT_TRUE(Serve([&] { return !gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  EXPECT_FALSE(dialog_->IsVisible());
  ASSERT_NE(ShowAndWait(), nullptr);  // shown again: the same window
  // Neither hiding nor showing the dialog counts as something the user did.
  EXPECT_TRUE(events_.empty());
}

TEST_F(DialogUi, TheLoopSleepsWhileTheDialogIsUp) {
  ASSERT_NE(ShowAndWait(), nullptr);
  // Only GLib's timer wakes the loop. Each turn of the loop either sleeps
  // or finds something due (a tick the load made late, the dialog's own
  // few events); a spinning loop turns thousands of times a second with
  // neither.
  const uint64_t before = loop_.GetStats().waits;
  int ticks = 0;
  // Fires 8 times, about 200 ms in all, and removes itself on the eighth.
  const guint timer = g_timeout_add(
      25, [](gpointer n) -> gboolean { return ++*static_cast<int*>(n) < 8 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
      &ticks);
  const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(10s);
  uint64_t turns = 0;
  // The predicate is asked on each turn, so counting its calls counts the turns.
  loop_.ServeUntil([&] {
    ++turns;
    return ticks >= 8 || std::chrono::steady_clock::now() > deadline;
  });
  // After the eighth tick the source is already gone, and GLib complains about removing one it
  // does not know.
  if (ticks < 8) g_source_remove(timer);
  const uint64_t waits = loop_.GetStats().waits - before;
  EXPECT_EQ(ticks, 8);
  EXPECT_GE(waits, 1u);
  // A turn should be paid for by a sleep or a tick, with 200 to spare: 10 waits and 8 ticks allow
  // 218 turns.
  EXPECT_LE(turns, waits + uint64_t(ticks) + 200u) << "the loop spins";
  // The opposite failure: a loop that does sleep but is woken again at once would pass the check
  // above.
  EXPECT_LT(waits, 1000u) << "the loop wakes without cause";
}

}  // namespace
