// The desktop's tray icon: none without a session bus (and no library
// warnings), and on a private session bus with a tray watcher the menu it
// builds: labels, check items, commands posted, marks set from code silent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/res/program_resources.h"
#include "platform/sys/event_loop.h"
#include "platform/ui/menu_template.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/tray_icon.h"
#include "tests/common/time_limits.h"
#include "ui_test_util.h"

// POSIX leaves this declaration to the program. It is handed to the spawn call so that the daemon
// gets this process's environment.
extern char** environ;

using namespace std::chrono_literals;

namespace {

// A private session bus for one test.
class SessionBus {
 public:
  // Starts the daemon with its standard output on a pipe and reads its address from there. When
  // the pipe or the start fails, the address stays empty, which is what the test looks at.
  SessionBus() {
    int fds[2];
    // Neither end of the pipe is inherited as it is; the copy made as descriptor 1 does not carry
    // the flag and stays open in the daemon.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Arrays and not literals, because argv wants writable strings. Without forking, the daemon
    // remains the child that was started, so pid_ is the process to stop.
    char a0[] = "dbus-daemon", a1[] = "--session", a2[] = "--nofork", a3[] = "--print-address=1";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    // After a failed start the value of pid_ cannot be relied on, so it is set back to -1.
    if (posix_spawnp(&pid_, "dbus-daemon", &fa, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // Must be closed before reading: while this process holds a writing end, the read below would
    // not end if the daemon quit without printing anything.
    close(fds[1]);
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
  }
  ~SessionBus() {
    // The test matters: kill with -1 would signal every process this one is allowed to signal. The
    // wait afterwards keeps the daemon from staying behind as a zombie.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Gives each test a toolkit on the shared X server, and keeps the session bus address, which the
// tests replace or remove.
class TrayIconUi : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::XvfbServer& server = uitest::SharedServer();
    if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.Name().c_str(), 1);
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    saved_ = bus ? bus : "";
    // Kept apart from the text, since an empty value and no variable at all look the same in
    // saved_.
    hadBus_ = bus != nullptr;
    std::string why;
    toolkit_ = ui::Toolkit::Open(loop_, &why);
    ASSERT_NE(toolkit_, nullptr) << why;
  }
  void TearDown() override {
    if (toolkit_) toolkit_->Flush();
    // The toolkit is closed while the test's bus address is still in place; the old one comes back
    // after that.
    toolkit_.reset();
    if (hadBus_) setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  bool Serve(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(limit);
    // Wakes the loop so that the deadline is noticed even when nothing else happens.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    loop_.ServeUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    g_source_remove(tick);
    return done();
  }

  sys::EventLoop loop_;
  std::unique_ptr<ui::Toolkit> toolkit_;
  std::string saved_;
  bool hadBus_ = false;
};

// A GTK menu sits in a toplevel window of its own, as that window's only child. So the windows are
// searched for one that holds a menu, and it is the window that must be mapped.
GtkWidget* MappedMenu() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = child;
  }
  g_list_free(tops);
  return found;
}

// In menu order. The widgets still belong to the menu and are valid only as long as it is.
std::vector<GtkWidget*> Children(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return out;
}

TEST_F(TrayIconUi, WithoutASessionBusThereIsNoIndicatorAndNoWarning) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // GTK and GLib print their warnings to standard error, so capturing it shows any that the two
  // calls below cause.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ui::IsTrayAvailable());
  std::string why;
  EXPECT_EQ(ui::CreateTrayIcon(*toolkit_, {}, &why), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(why, "no tray is available");
}

TEST_F(TrayIconUi, OnABusWithATrayTheMenuIsBuiltAndPostsItsCommands) {
  SessionBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  // Set before the first question about a tray, which is to be answered from this bus.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  // No watcher yet: no tray.
  EXPECT_FALSE(ui::IsTrayAvailable());
  // A connection of its own, not the one GLib shares within a process, so the watcher is a
  // separate peer on the bus. The second flag makes it register with the bus daemon, without which
  // it could not ask for a name.
  GDBusConnection* watcher = g_dbus_connection_new_for_address_sync(
      bus.Address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(watcher, nullptr);
  // The watcher only owns the name and exports no object. That alone has to turn IsTrayAvailable
  // from false to true.
  GVariant* owned = g_dbus_connection_call_sync(watcher, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  g_variant_unref(owned);
  EXPECT_TRUE(ui::IsTrayAvailable());

  // An array, because mkdtemp writes the real name over the X's.
  char runtime[] = "/tmp/dp-tray-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);
  const char* oldRun = std::getenv("XDG_RUNTIME_DIR");
  // Copied, as setenv may invalidate what getenv returned. After this oldRun only tells whether
  // the variable was set.
  const std::string savedRun = oldRun ? oldRun : "";
  // Has to precede CreateTrayIcon, whose picture file is looked for in this folder below.
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  std::string why;
  auto picture = res::FindProgramResource(res::ResName(uint16_t(3)), 1);
  ASSERT_TRUE(picture) << "no tray picture among the program's resources";
  std::unique_ptr<ui::TrayIcon> tray = ui::CreateTrayIcon(*toolkit_, *picture, &why);
  ASSERT_NE(tray, nullptr) << why;
  // The picture is a file of the runtime folder, byte for byte.
  {
    std::ifstream in(std::string(runtime) + "/driftpane.png", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, std::string(picture->begin(), picture->end()));
  }
  auto bytes = res::FindProgramResource(res::ResName(uint16_t(4)), 102, 1033);
  ASSERT_TRUE(bytes);
  auto menu = ui::MenuTemplate::Parse(*bytes);
  ASSERT_TRUE(menu);
  // Each path gives positions from the top: {2, 1} is the second entry below "Picture position",
  // which is "Fit". The five paths name two entries of "Icons" and all three picture positions.
  const std::vector<ui::MenuPath> checks = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}};
  tray->SetTitle("Zentrova Wallpaper Manager");
  tray->SetMenu(menu->items[0], checks);
  tray->Add();
  tray->PopupAtPointer();
  // The popup may come up only once the loop runs, so the test waits until it is mapped.
  ASSERT_TRUE(Serve([] { return MappedMenu() != nullptr; }));
  GtkWidget* shown = MappedMenu();
  const std::vector<GtkWidget*> items = Children(shown);
  // The null stands for the separator. No entry at this level is in the list of checks, so none
  // may be a check item.
  const char* labels[] = {"Settings...", "Icons", "Picture position", "Exit", nullptr, "Get more wallpapers"};
  ASSERT_EQ(items.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    if (!labels[i]) {
      EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[i]));
      continue;
    }
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[i])), labels[i]);
    EXPECT_FALSE(GTK_IS_CHECK_MENU_ITEM(items[i])) << labels[i];
  }
  GtkWidget* pictures = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[2]));
  ASSERT_NE(pictures, nullptr);
  const std::vector<GtkWidget*> positions = Children(pictures);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(positions[1])), "Fit");
  for (GtkWidget* w : positions) EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(w));

  // A mark set from code sends nothing; the user's choice posts its id.
  tray->SetChecked({2, 1}, true);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(positions[1])));
  sys::Message m;
  // GTK signals a check item's change for code as well as for the user, so an empty queue shows
  // that the tray icon kept this one to itself.
  EXPECT_FALSE(loop_.PeekMessage(m));
  // Runs the item's handlers before returning, so the command is already queued when the loop is
  // asked.
  gtk_menu_item_activate(GTK_MENU_ITEM(positions[1]));
  ASSERT_TRUE(loop_.PeekMessage(m));
  EXPECT_EQ(m.id, sys::msg::Command);
  EXPECT_EQ(m.wparam, 40015u);
  // The menu is closed first, then the icon leaves the tray and is destroyed, and the toolkit is
  // flushed while the watcher is still connected.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
  tray->Remove();
  tray.reset();
  toolkit_->Flush();
  g_object_unref(watcher);
  if (oldRun) setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  // Last, when the tray icon that used the folder is gone.
  std::filesystem::remove_all(runtime);
}

}  // namespace
