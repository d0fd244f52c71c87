// The tray icon's logic on a fake indicator: the menu it is given in each
// language, its check marks from the settings, what each command changes,
// and what the host window's clicks, pause, resume and close do to it. Then
// the real indicator on a private desktop: what the tray watcher and the
// notification server see on the bus, a click in the exported menu, and
// which clicks on the icon map the menu.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/control_socket.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/messages.h"
#include "platform/sys/shell_windows.h"
#include "platform/text.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/tray_icon.h"
#include "player/settings_dialog.h"
#include "player/tray.h"
#include "player/ui_strings.h"
#include "player/wallpaper_app.h"
#include "tests/common/time_limits.h"
#include "tests/common/xvfb.h"
#include "tests/platform/ui/support/tray_desktop.h"
#include "fake_dialog.h"
#include "fake_tray.h"
#include "player_test_util.h"

namespace {

using player::AppOptions;
using player::PlayerSettings;
using player::WallpaperApp;
using playertest::FakeDialog;
using playertest::FakeTray;
using playertest::TempDir;
namespace ctl = player::ctl;
namespace cmd = sys::cmd;
using namespace std::chrono_literals;

// One desktop on which the program can be started several times: the settings file, the loop and
// the shell's windows outlast each app. `dialog` and `tray` point into objects the app owns, so
// they hold until the next Start or until the app closes.
struct TrayRig {
  TempDir dir;
  sys::EventLoop loop;
  sys::ShellWindowModel shell;
  sys::ShellWindow list = 0;
  std::unique_ptr<PlayerSettings> settings;
  std::unique_ptr<WallpaperApp> app;
  FakeDialog* dialog = nullptr;
  FakeTray* tray = nullptr;
  // When false the factory returns null, which is how the app learns that the desktop has no tray.
  // `makeTray`, if set, goes before both this and the fake.
  bool withTray = true;
  // The desktop's tray in place of the fake one.
  AppOptions::TrayFactory makeTray;

  TrayRig() {
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    // The inner calls run first, so the windows are made from the outside in, each as the child of
    // the one before. `list` is the window that holds the desktop icons: whether it is shown is
    // what the "Show desktop icons" mark reflects.
    list = shell.Create(sys::shellclass::ListView, shell.Create(sys::shellclass::DefView, shell.Create("Progman")));
  }
  ~TrayRig() {
    app.reset();
    unsetenv("XDG_CONFIG_HOME");
  }

  // A second call is the program's next start: a new app on the same settings file. References to
  // the old fake tray or dialog are dead after it.
  void Start() {
    // The old app goes first because it was built on the settings object replaced on the next
    // line.
    app.reset();
    settings = std::make_unique<PlayerSettings>(dir.path() / "settings.reg");
    AppOptions o;
    o.target.monitors = {playertest::Mon(0, 0, 320, 200)};
    o.target.windowRect = sys::Rect{0, 0, 320, 200};
    o.target.makeDevice = playertest::RecordingFactory(nullptr);
    o.shell = &shell;
    o.program = "/opt/driftpane/driftpane";
    o.makeDialog = [this](const ui::DialogTemplate& t, std::string*) {
      auto d = std::make_unique<FakeDialog>(t);
      dialog = d.get();
      return d;
    };
    o.makeTray = [this](sys::EventLoop& l, std::string* why) -> std::unique_ptr<ui::TrayIcon> {
      // The real indicator, when a test supplies one, is not stored in `tray`, so that pointer
      // stays null and Choose cannot be used.
      if (makeTray) return makeTray(l, why);
      if (!withTray) return nullptr;
      auto t = std::make_unique<FakeTray>(l);
      tray = t.get();
      return t;
    };
    // Cleared before the app is made, so that a factory that is not called, or gives nothing,
    // leaves null and not a pointer into the previous app.
    dialog = nullptr;
    tray = nullptr;
    app = std::make_unique<WallpaperApp>(loop, *settings, std::move(o));
    app->Player().SetSceneOpeners(playertest::TestSceneOpeners());
    loop.SetHandler([this](const sys::Message& m) { app->HostWindowProc(m); });
    // A failed ASSERT leaves just this function, not the test that called it.
    ASSERT_TRUE(app->InitHostWindow());
    loop.KillTimer(sys::kFrameTimerId);
  }
  // Unlike the wait in the exit test, this loop does not look for Quit. A test that ends the
  // program has to read the queue itself.
  void Pump() {
    sys::Message m;
    while (loop.PeekMessage(m)) loop.Dispatch(m);
  }
  // Runs one command as the menu would.
  void Choose(const ui::MenuPath& path) {
    // The fake acts on a path of positions, and what it posts is carried out by Pump. After Choose
    // the command has run to its end.
    tray->Activate(path);
    Pump();
  }
};

// A path gives the position at each level, counted from 0: {2, 1} is the third entry of the menu,
// "Picture position", and in it the second, "Fit". For the last three the second number is also
// the value stored as the picture position.
const ui::MenuPath kShowIcons = {1, 0}, kSmoothing = {1, 1}, kStretch = {2, 0}, kFit = {2, 1}, kFill = {2, 2};

TEST(Tray, AddingGivesTheTitleTheEnglishMenuItsCheckItemsAndTheBalloon) {
  TrayRig rig;
  rig.Start();
  FakeTray& t = *rig.tray;
  EXPECT_EQ(t.title, "Zentrova Wallpaper Manager");
  EXPECT_TRUE(t.active);
  // The fake records a balloon as title and text with a bar between them.
  EXPECT_EQ(t.balloons, (std::vector<std::string>{"Driftpane|Driftpane is running"}));
  ASSERT_EQ(t.popup.items.size(), 6u);
  EXPECT_EQ(t.Label({0}), "Settings...");
  EXPECT_EQ(t.Label({5}), "Get more wallpapers");
  // The check items are those of the icons and the picture position.
  std::vector<ui::MenuPath> items;
  // `checked` has an entry for each item that can carry a mark, set or not, while Checked() lists
  // those that are set. The keys come in path order, so the list can be compared directly.
  for (const auto& [path, on] : t.checked) items.push_back(path);
  EXPECT_EQ(items, (std::vector<ui::MenuPath>{kShowIcons, kSmoothing, kStretch, kFit, kFill}));
  // Fresh settings: Fill, icons shown, no smoothing.
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kFill}));
  EXPECT_TRUE(rig.loop.HasTimer(player::kTrayTimerId));
}

TEST(Tray, TheMenuIsTheInterfaceLanguagesElseEnglish) {
  const struct {
    uint16_t language;
    const char16_t* settings;
    const char16_t* smoothing;
  } cases[] = {
      {player::kLangEnglish, u"Settings...", u"Icon smoothing"},
      {player::kLangGerman, u"Einstellungen", u"Symbol gl\u00e4tten"},
      {player::kLangSpanish, u"Ajustes...", u"Suavizar iconos"},
      {player::kLangFrench, u"Param\u00e8tres", u"Permettre le lissage de l\u2019ic\u00f4ne"},
      {player::kLangRussian, u"Settings...", u"Icon smoothing"},
      {4, u"Settings...", u"Icon smoothing"},
  };
  // Russian and the number 4 have no menu of their own and get the English one, so the loader has
  // to return a menu for them and not an empty result.
  for (const auto& c : cases) {
    const std::optional<ui::MenuItem> popup = player::LoadTrayMenu(c.language);
    ASSERT_TRUE(popup) << c.language;
    // at() throws on a menu that is too short, so a missing entry fails the test and does not read
    // past the end.
    EXPECT_EQ(popup->items.at(0).text, c.settings) << c.language;
    EXPECT_EQ(popup->items.at(1).items.at(1).text, c.smoothing) << c.language;
  }
}

TEST(Tray, PicturePositionFromTheMenuReachesTheSettingsThePlayerTheDialogAndTheChecks) {
  TrayRig rig;
  rig.Start();
  FakeTray& t = *rig.tray;
  // Fill is the starting value, so choosing Fit changes all four places looked at below, and none
  // can pass by having held the right value before.
  EXPECT_EQ(rig.app->Settings().PicPos(), 2);
  EXPECT_EQ(t.checked[kFill], true);
  EXPECT_EQ(t.checked[kFit], false);
  rig.Choose(kFit);
  EXPECT_EQ(rig.app->Settings().PicPos(), 1);
  EXPECT_EQ(rig.app->Player().PicturePosition(), 1);
  EXPECT_EQ(rig.dialog->At(ctl::PicPos).sel, 1);
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kFit}));
  rig.Choose(kStretch);
  EXPECT_EQ(rig.app->Settings().PicPos(), 0);
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kStretch}));
  // Written: the next start reads it.
  rig.Start();
  // The tray is asked through the rig again: `t` belonged to the app that the second start
  // destroyed.
  EXPECT_EQ(rig.tray->Checked(), (std::vector<ui::MenuPath>{kShowIcons, kStretch}));
  EXPECT_EQ(rig.app->Player().PicturePosition(), 0);
}

TEST(Tray, IconsSmoothingAndMuteCommands) {
  TrayRig rig;
  // Hidden before the start, so the first mark has to come from the shell's window and not from a
  // default.
  rig.shell.Show(rig.list, false);
  rig.Start();
  FakeTray& t = *rig.tray;
  WallpaperApp& app = *rig.app;
  EXPECT_FALSE(t.checked[kShowIcons]);
  EXPECT_FALSE(rig.dialog->At(ctl::ShowIcons).checked);
  rig.Choose(kShowIcons);
  EXPECT_TRUE(rig.shell.IsShown(rig.list));
  EXPECT_TRUE(t.checked[kShowIcons]);
  EXPECT_TRUE(rig.dialog->At(ctl::ShowIcons).checked);

  // Smoothing flips only itself: the sound stays.
  const int32_t mute = app.Settings().Mute();
  const bool muted = app.Player().Muted();
  const int32_t volume = app.Player().Volume();
  rig.Choose(kSmoothing);
  EXPECT_EQ(app.Settings().IconSmoothing(), 1);
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kSmoothing, kFill}));
  rig.Choose(kSmoothing);
  EXPECT_EQ(app.Settings().IconSmoothing(), 0);
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kFill}));
  EXPECT_EQ(app.Settings().Mute(), mute);
  EXPECT_EQ(app.Player().Muted(), muted);
  EXPECT_EQ(app.Player().Volume(), volume);

  // Mute has no item in menu 102, but its command works.
  ASSERT_EQ(mute, 1);
  // Called directly, since without a menu entry there is no path to choose. Mute is known to be 1
  // at this point, so the first call must clear it and the second set it again.
  player::OnTrayCommand(app, cmd::ToggleMute);
  EXPECT_EQ(app.Settings().Mute(), 0);
  EXPECT_FALSE(app.Player().Muted());
  EXPECT_FALSE(rig.dialog->At(ctl::Mute).checked);
  player::OnTrayCommand(app, cmd::ToggleMute);
  EXPECT_EQ(app.Settings().Mute(), 1);
  EXPECT_TRUE(app.Player().Muted());
  EXPECT_TRUE(rig.dialog->At(ctl::Mute).checked);
  // No mark belongs to mute, so setting the marks again after its command must leave them as they
  // were.
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kFill}));
}

TEST(Tray, UnknownIdsChangeNothing) {
  TrayRig rig;
  rig.Start();
  WallpaperApp& app = *rig.app;
  const std::string before = playertest::ReadAll(rig.dir.path() / "settings.reg");
  const auto checks = rig.tray->checked;
  // The last id is a valid command with a higher bit set. Cut to 16 bits it would be PictureFit
  // and change the position from 2 to 1, so the whole number has to be compared.
  for (uint32_t id : {0u, 1u, 40000u, 40002u, 40007u, 40011u, 40013u, 40017u, 0x10000u + cmd::PictureFit}) {
    player::OnTrayCommand(app, id);
    rig.Pump();
  }
  // The settings file is compared as text, which also catches a value written for a command that
  // should have been ignored.
  EXPECT_EQ(playertest::ReadAll(rig.dir.path() / "settings.reg"), before);
  EXPECT_EQ(rig.tray->checked, checks);
  EXPECT_FALSE(app.IsDestroyed());
  EXPECT_EQ(app.Player().PicturePosition(), 2);
}

TEST(Tray, OnlyButtonUpOpensTheMenuWithItsChecksSetAgain) {
  TrayRig rig;
  rig.Start();
  FakeTray& t = *rig.tray;
  for (intptr_t n : {512, 513, 515, 516, 518, 0, 1025}) {
    rig.loop.Post(sys::msg::TrayCallback, 0, n);
    rig.Pump();
  }
  EXPECT_EQ(t.popups, 0);
  // Icons hidden outside the program: the next menu shows it.
  rig.shell.Show(rig.list, false);
  // The marks are read anew before the menu opens. The shell tells the app nothing when something
  // else hides the icons, so a mark remembered from the last command would be out of date.
  rig.loop.Post(sys::msg::TrayCallback, 0, player::kTrayLeftButtonUp);
  rig.Pump();
  EXPECT_EQ(t.popups, 1);
  EXPECT_FALSE(t.checked[kShowIcons]);
  rig.shell.Show(rig.list, true);
  rig.loop.Post(sys::msg::TrayCallback, 0, player::kTrayRightButtonUp);
  rig.Pump();
  EXPECT_EQ(t.popups, 2);
  EXPECT_TRUE(t.checked[kShowIcons]);
  // A tray host that opens the menu itself: the timer keeps the checks.
  rig.shell.Show(rig.list, false);
  // The timer's message is posted by hand, so the test need not wait for its period. It refreshes
  // the marks and must not open a menu, hence the unchanged count below.
  rig.loop.Post(sys::msg::Timer, player::kTrayTimerId);
  rig.Pump();
  EXPECT_FALSE(t.checked[kShowIcons]);
  EXPECT_EQ(t.popups, 2);
}

TEST(Tray, ADialogChangeSetsTheChecksAgain) {
  TrayRig rig;
  rig.Start();
  rig.dialog->Choose(ctl::PicPos, 0);
  // Icons are shown on a fresh start, so one click hides them. Stretch is then the one mark left.
  rig.dialog->Click(ctl::ShowIcons);
  rig.Pump();
  EXPECT_EQ(rig.tray->Checked(), (std::vector<ui::MenuPath>{kStretch}));
}

TEST(Tray, PauseTakesTheIconOutResumePutsItBackAndCloseEndsIt) {
  TrayRig rig;
  rig.Start();
  FakeTray& t = *rig.tray;
  rig.loop.Post(sys::msg::Pause);
  rig.Pump();
  // `t` may be used across the pause: the tray object stays and just becomes inactive.
  EXPECT_FALSE(t.active);
  EXPECT_FALSE(rig.loop.HasTimer(player::kTrayTimerId));
  rig.loop.Post(sys::msg::Resume);
  rig.Pump();
  EXPECT_TRUE(t.active);
  EXPECT_EQ(t.adds, 2);
  // Putting the icon back adds it a second time and says so with a second balloon, but the menu
  // given at the start is kept and not built again.
  EXPECT_EQ(t.menus, 1);
  EXPECT_EQ(t.balloons.size(), 2u);
  EXPECT_TRUE(rig.loop.HasTimer(player::kTrayTimerId));

  // Exit from the menu with the dialog open: all of it goes, status 0.
  player::ShowSettingsDialog(*rig.app);
  ASSERT_TRUE(rig.dialog->visible);
  // Position 3 is "Exit". Activating it queues the command, which the loop below then carries out.
  t.Activate({3});
  sys::Message m;
  bool quit = false;
  // Stops at Quit without dispatching it. The app has let go of its tray and dialog by then, so
  // `t` and `rig.dialog` must not be used after this loop; the checks ask the app.
  while (!quit && rig.loop.PeekMessage(m)) {
    quit = m.id == sys::msg::Quit;
    if (!quit) rig.loop.Dispatch(m);
  }
  EXPECT_TRUE(quit);
  EXPECT_TRUE(rig.app->IsDestroyed());
  EXPECT_EQ(rig.app->Tray(), nullptr);
  EXPECT_EQ(rig.app->SettingsDialog(), nullptr);
  EXPECT_FALSE(rig.loop.HasTimer(player::kTrayTimerId));
  EXPECT_EQ(rig.app->ExitCode(), 0);
}

TEST(Tray, SettingsShowsTheHiddenDialog) {
  TrayRig rig;
  rig.Start();
  rig.dialog->Click(ctl::Hide);
  rig.Pump();
  ASSERT_FALSE(rig.dialog->visible);
  rig.Choose({0});
  EXPECT_TRUE(rig.dialog->visible);
}

}  // namespace

namespace {

TEST(Tray, WithoutATrayTheDialogIsShownAnywayAndTheWayBackIsToldOnce) {
  TrayRig rig;
  rig.withTray = false;
  {
    // Written through a settings object of its own, in a scope that ends before Start opens the
    // same file.
    PlayerSettings s(rig.dir.path() / "settings.reg");
    s.CreateKey();
    s.WriteShowDialog(0);
  }
  testing::internal::CaptureStderr();
  rig.Start();
  const std::string err = testing::internal::GetCapturedStderr();
  // The whole output is compared, so a second line of any kind would fail as well.
  EXPECT_EQ(err, "driftpane: no tray is available; driftpane --settings opens the settings dialog\n");
  EXPECT_EQ(rig.app->Tray(), nullptr);
  ASSERT_NE(rig.dialog, nullptr);
  EXPECT_TRUE(rig.dialog->visible);
  // Showing the dialog is an exception for this start: the stored choice stays 0 and the check box
  // still says so. Once there is a tray the choice counts again, as the end of the test shows.
  EXPECT_EQ(rig.app->ShowDialog(), 0u);
  EXPECT_TRUE(rig.dialog->At(ctl::NoDialogAtStart).checked);
  EXPECT_FALSE(rig.loop.HasTimer(player::kTrayTimerId));

  // Tray commands still work, and pause and resume say nothing more.
  testing::internal::CaptureStderr();
  player::OnTrayCommand(*rig.app, cmd::PictureFit);
  rig.loop.Post(sys::msg::Pause);
  rig.loop.Post(sys::msg::Resume);
  // A click message can still come without a tray and must pass without effect. So must the pause
  // and resume before it, which have no icon to take out or put back.
  rig.loop.Post(sys::msg::TrayCallback, 0, player::kTrayLeftButtonUp);
  rig.Pump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rig.app->Settings().PicPos(), 1);

  // With a tray and "Show dialog" 0 the dialog stays hidden.
  rig.withTray = true;
  rig.Start();
  EXPECT_FALSE(rig.dialog->visible);
}

// "driftpane --settings": the running instance's control socket turns it
// into the settings command, which shows the hidden dialog.
TEST(Tray, TheSettingsControlCommandShowsTheHiddenDialog) {
  TrayRig rig;
  // Without a tray the control command is the way back to a hidden dialog, which is the case tried
  // here.
  rig.withTray = false;
  const std::filesystem::path runtime = rig.dir.path() / "run";
  std::filesystem::create_directories(runtime);
  // A runtime directory is meant for its owner alone, so the rights are set outright and do not
  // depend on the umask.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because the pointer from getenv may not survive the setenv below. Afterwards
  // `saved` just tells whether the variable was set at all.
  const std::string savedRuntime = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  rig.Start();
  rig.dialog->Click(ctl::Hide);
  rig.Pump();
  ASSERT_FALSE(rig.dialog->visible);
  std::string why;
  // The test's own name keeps the command away from a driftpane that may be running on this
  // machine.
  auto server = sys::ControlServer::Open(rig.loop, "DriftpaneTrayTest", &why);
  ASSERT_NE(server, nullptr) << why;
  // -1 means that no answer has come yet. The wait below ends on the first result from 0 up.
  std::atomic<int> result{-1};
  // Sending waits for the answer, and the answer comes from the loop on the test's thread. On one
  // thread the two would wait for each other until the 10 s were over.
  std::thread sender([&] {
    result = int(sys::SendControlCommand("DriftpaneTrayTest", sys::ControlCommand::Settings, 10s));
    // Wakes the loop once the result is stored, so that the condition is looked at again.
    rig.loop.Post(sys::msg::Null);
  });
  // Longer than the sender's own 10 s, so that a failed send is normally reported as a result and
  // not as a wait cut short.
  const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(20s);
  // The socket is served here; the command it posts runs in Pump.
  rig.loop.ServeUntil([&] { return result >= 0 || std::chrono::steady_clock::now() > deadline; });
  sender.join();
  // Delivered means that the command was passed on, not that it was carried out. The dialog
  // appears when the posted message runs here.
  rig.Pump();
  EXPECT_EQ(result, int(sys::ControlResult::Delivered));
  EXPECT_TRUE(rig.dialog->visible);
  server.reset();
  if (saved) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

namespace {

// Wakes the loop once at the limit: the safety net of a wait that is
// otherwise woken by what it waits for.
class Alarm {
 public:
  // The thread keeps a reference to the loop, so the loop must outlive the alarm. The destructor's
  // join sees to it that nothing is posted afterwards.
  Alarm(sys::EventLoop& loop, std::chrono::milliseconds limit)
      : thread_([this, &loop, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          // The condition covers wake-ups without cause, and also a cancel that comes before the
          // thread has begun to wait. wait_for gives false just when the limit passed without a
          // cancel.
          if (!changed_.wait_for(lock, limit, [this] { return cancelled_; })) {
            rang_ = true;
            loop.Post(sys::msg::Null);
          }
        }) {}
  // The flag is set under the lock, so the thread cannot miss it between its test and its sleep. A
  // wait that ends early thus costs no more time than the join.
  ~Alarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool Rang() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rang_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false, rang_ = false;
  // Declared last because the thread starts in the initialiser list and uses the mutex, the
  // condition and both flags at once; they have to exist by then.
  std::thread thread_;
};

// The tray on a desktop: the real indicator on a private session bus with a
// tray watcher and a notification server, its menu on a private X server.
// Both are the test program's own: the toolkit opens one display, and the
// library one session bus, per process.
class TrayOnADesktop : public ::testing::Test {
 protected:
  // Started by the first test that asks and then shared by the later ones in this process.
  static testsupport::XvfbServer& Server() {
    static testsupport::XvfbServer server("640x400x24", testsupport::XvfbServer::Use::AlwaysOwn);
    return server;
  }
  static traytest::TrayDesktop& Desk() {
    static traytest::TrayDesktop desk;
    return desk;
  }

  // A tool that is not installed skips the test; one that is there but does not start fails it.
  // The environment is set before the toolkit opens, and the app is not started here, so that a
  // test can first count what the desktop already holds.
  void SetUp() override {
    if (Server().Missing()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(Server().Name().empty()) << "Xvfb did not start";
    if (Desk().Address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(Desk().Running()) << "the tray watcher did not start";
    Keep("DISPLAY", Server().Name());
    Keep("DBUS_SESSION_BUS_ADDRESS", Desk().Address());
    const std::filesystem::path runtime = rig_.dir.path() / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    Keep("XDG_RUNTIME_DIR", runtime.string());
    std::string why;
    toolkit_ = ui::Toolkit::Open(rig_.loop, &why);
    // The toolkit is started once per process: a test before this one that
    // had it fail on purpose (no display) leaves it failed.
    if (!toolkit_ && traytest::DisplayOpens(Server().Name()))
      GTEST_SKIP() << "the toolkit failed earlier in this process (" << why << "); run this test alone, as ctest does";
    ASSERT_NE(toolkit_, nullptr) << why;
    rig_.makeTray = [this](sys::EventLoop&, std::string* why) {
      return ui::CreateTrayIcon(*toolkit_, player::LoadTrayIconPicture(), why);
    };
    // The desktop outlives the test, while the loop does not, so TearDown has to take this
    // callback away again. The empty message makes a waiting loop look at its condition once more.
    Desk().OnChange([loop = &rig_.loop] { loop->Post(sys::msg::Null); });
  }
  // Also runs after a skip or a failure in SetUp, when there may be no toolkit. The app goes
  // before the toolkit because its tray was made from it, and the environment is put back last,
  // after everything that ran under it.
  void TearDown() override {
    Desk().OnChange({});
    rig_.app.reset();
    if (toolkit_) toolkit_->Flush();
    toolkit_.reset();
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Keep(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // A variable that was not set is kept as nullopt and removed again at the end. A name should
    // be kept once per test: the values go back in the order stored, so a second entry would bring
    // back the test's own value.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  // Runs the program's loop until `done`: the desktop's answers and the
  // toolkit wake it.
  bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // The condition is tested before the first wait, so one that already holds needs no message.
    // After that it is tested once per message, which is why whatever it waits for has to post
    // one.
    Alarm alarm(rig_.loop, testsupport::TimeLimit(limit));
    sys::Message m;
    while (!done() && !alarm.Rang() && rig_.loop.GetMessage(m)) rig_.loop.Dispatch(m);
    // Asked again and not derived from the alarm: the condition may have come true just as the
    // limit passed.
    return done();
  }
  // The loop runs while the answer is on its way, because the item asked for lives in this same
  // process and must be served to reply.
  std::shared_ptr<const traytest::Reply> Answer(std::shared_ptr<const traytest::Reply> reply) {
    EXPECT_TRUE(Await([&] { return reply->Done(); })) << "no answer";
    EXPECT_TRUE(reply->Ok()) << reply->Error();
    return reply;
  }
  std::string Property(const traytest::Item& item, const std::string& name) {
    return Answer(Desk().Property(item, name))->Text();
  }
  traytest::MenuEntry Menu(const traytest::Item& item, const std::string& path) {
    return Answer(Desk().Layout(item, path))->Menu();
  }

  TrayRig rig_;
  std::unique_ptr<ui::Toolkit> toolkit_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(TrayOnADesktop, TheItemItsBalloonsItsMenuAndAClickGoThroughTheBus) {
  // Earlier tests in the process leave their items and balloons with the shared desktop, so what
  // is new is told by the difference.
  const size_t items = Desk().Items().size(), balloons = Desk().Notifications().size();
  rig_.Start();
  ASSERT_NE(rig_.app->Tray(), nullptr);
  ASSERT_TRUE(Await([&] { return Desk().Items().size() > items && Desk().Notifications().size() > balloons; }));
  const traytest::Item item = Desk().Items().back();
  EXPECT_EQ(Property(item, "Title"), "Zentrova Wallpaper Manager");
  EXPECT_EQ(Property(item, "Status"), "Active");
  std::vector<traytest::Notification> said = Desk().Notifications();
  ASSERT_EQ(said.size(), balloons + 1);
  EXPECT_EQ(said.back().app, "Driftpane");
  EXPECT_EQ(said.back().summary, "Driftpane");
  EXPECT_EQ(said.back().body, "Driftpane is running");
  EXPECT_EQ(said.back().timeout, -1);
  // The icon lies in the runtime directory that SetUp made for this test.
  EXPECT_EQ(said.back().icon, (rig_.dir.path() / "run" / "driftpane.png").string());

  // Pause takes the item out of the tray without a word; resume puts it back
  // with one more balloon.
  rig_.loop.Post(sys::msg::Pause);
  rig_.Pump();
  EXPECT_EQ(Property(item, "Status"), "Passive");
  rig_.loop.Post(sys::msg::Resume);
  rig_.Pump();
  EXPECT_EQ(Property(item, "Status"), "Active");
  EXPECT_TRUE(Await([&] { return Desk().Notifications().size() == balloons + 2; }));
  EXPECT_EQ(Desk().Notifications().back().body, "Driftpane is running");
  // A second registration on resume would give items + 2.
  EXPECT_EQ(Desk().Items().size(), items + 1) << "one item, taken out and put back";

  // The exported menu: labels, the separator, check items and their marks
  // (fresh settings: icons shown, no smoothing, Fill).
  const std::string menuPath = Property(item, "Menu");
  ASSERT_FALSE(menuPath.empty());
  traytest::MenuEntry menu = Menu(item, menuPath);
  ASSERT_EQ(menu.children.size(), 6u);
  const char* labels[] = {"Settings...", "Icons", "Picture position", "Exit", "", "Get more wallpapers"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(menu.children[i].label, labels[i]) << i;
  EXPECT_EQ(menu.children[4].type, "separator");
  EXPECT_EQ(menu.children[0].toggleType, "");
  auto marks = [](const traytest::MenuEntry& m) {
    std::map<std::string, int32_t> out;
    for (const char* l : {"Show desktop icons", "Icon smoothing", "Stretch", "Fit", "Fill"}) {
      const traytest::MenuEntry* e = m.Find(l);
      // A missing entry is reported and passed over, so the others are still looked at. The map
      // then lacks its key and the comparison fails too.
      EXPECT_NE(e, nullptr) << l;
      if (!e) continue;
      EXPECT_EQ(e->toggleType, "checkmark") << l;
      out[l] = e->toggleState;
    }
    return out;
  };
  using Marks = std::map<std::string, int32_t>;
  EXPECT_EQ(marks(menu),
            (Marks{{"Show desktop icons", 1}, {"Icon smoothing", 0}, {"Stretch", 0}, {"Fit", 0}, {"Fill", 1}}));

  // A click on "Fit" in the tray host's menu.
  const traytest::MenuEntry* fit = menu.Find("Fit");
  ASSERT_NE(fit, nullptr);
  // The id comes from the layout just read, as a tray host would take it. The reply says that the
  // click arrived; the command itself runs through the loop, so the setting is waited for.
  Answer(Desk().Event(item, menuPath, fit->id, "clicked"));
  EXPECT_TRUE(Await([&] { return rig_.app->Settings().PicPos() == 1; }));
  EXPECT_EQ(rig_.app->Player().PicturePosition(), 1);
  EXPECT_EQ(rig_.dialog->At(ctl::PicPos).sel, 1);
  // The marks are in the layout as it was read, so it is fetched again. `fit` pointed into the old
  // one and must not be used from here on.
  menu = Menu(item, menuPath);
  EXPECT_EQ(marks(menu),
            (Marks{{"Show desktop icons", 1}, {"Icon smoothing", 0}, {"Stretch", 0}, {"Fit", 1}, {"Fill", 0}}));
}

TEST_F(TrayOnADesktop, OnlyButtonUpMapsTheMenu) {
  rig_.Start();
  ASSERT_NE(rig_.app->Tray(), nullptr);
  for (intptr_t n : {512, 513, 515, 516, 518}) {
    rig_.loop.Post(sys::msg::TrayCallback, 0, n);
    rig_.Pump();
    // Sends out what the toolkit still holds back, so that a menu opened by mistake would be
    // mapped by the time the server is asked.
    toolkit_->Flush();
    EXPECT_FALSE(traytest::AMenuIsMapped()) << n;
  }
  for (intptr_t n : {player::kTrayLeftButtonUp, player::kTrayRightButtonUp}) {
    // Opening the menu must also be silent: a complaint from the toolkit on stderr fails the test
    // even when the menu appears.
    testing::internal::CaptureStderr();
    rig_.loop.Post(sys::msg::TrayCallback, 0, n);
    rig_.Pump();
    toolkit_->Flush();
    EXPECT_TRUE(traytest::AMenuIsMapped()) << n;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << n;
    // Closed before the next round, or the menu of the left button would pass for that of the
    // right one.
    traytest::CloseMenus();
    toolkit_->Flush();
    EXPECT_FALSE(traytest::AMenuIsMapped()) << n;
  }
}

}  // namespace
