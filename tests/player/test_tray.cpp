// The tray icon's logic on a fake indicator: the menu it is given in each
// language, its check marks from the settings, what each command changes,
// and what the host window's clicks, pause, resume and close do to it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/control_socket.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/messages.h"
#include "platform/sys/shell_windows.h"
#include "platform/text.h"
#include "platform/ui/tray_icon.h"
#include "player/settings_dialog.h"
#include "player/tray.h"
#include "player/ui_strings.h"
#include "player/wallpaper_app.h"
#include "tests/common/time_limits.h"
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

struct TrayRig {
  TempDir dir;
  sys::EventLoop loop;
  sys::ShellWindowModel shell;
  sys::ShellWindow list = 0;
  std::unique_ptr<PlayerSettings> settings;
  std::unique_ptr<WallpaperApp> app;
  FakeDialog* dialog = nullptr;
  FakeTray* tray = nullptr;
  bool withTray = true;

  TrayRig() {
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    list = shell.Create(sys::shellclass::ListView, shell.Create(sys::shellclass::DefView, shell.Create("Progman")));
  }
  ~TrayRig() {
    app.reset();
    unsetenv("XDG_CONFIG_HOME");
  }

  void Start() {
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
    o.makeTray = [this](sys::EventLoop& l, std::string*) -> std::unique_ptr<ui::TrayIcon> {
      if (!withTray) return nullptr;
      auto t = std::make_unique<FakeTray>(l);
      tray = t.get();
      return t;
    };
    dialog = nullptr;
    tray = nullptr;
    app = std::make_unique<WallpaperApp>(loop, *settings, std::move(o));
    app->Player().SetSceneOpeners(playertest::TestSceneOpeners());
    loop.SetHandler([this](const sys::Message& m) { app->HostWindowProc(m); });
    ASSERT_TRUE(app->InitHostWindow());
    loop.KillTimer(sys::kFrameTimerId);
  }
  void Pump() {
    sys::Message m;
    while (loop.PeekMessage(m)) loop.Dispatch(m);
  }
  // Runs one command as the menu would.
  void Choose(const ui::MenuPath& path) {
    tray->Activate(path);
    Pump();
  }
};

const ui::MenuPath kShowIcons = {1, 0}, kSmoothing = {1, 1}, kStretch = {2, 0}, kFit = {2, 1}, kFill = {2, 2};

TEST(Tray, AddingGivesTheTitleTheEnglishMenuItsCheckItemsAndTheBalloon) {
  TrayRig rig;
  rig.Start();
  FakeTray& t = *rig.tray;
  EXPECT_EQ(t.title, "Zentrova Wallpaper Manager");
  EXPECT_TRUE(t.active);
  EXPECT_EQ(t.balloons, (std::vector<std::string>{"Driftpane|Driftpane is running"}));
  ASSERT_EQ(t.popup.items.size(), 6u);
  EXPECT_EQ(t.Label({0}), "Settings...");
  EXPECT_EQ(t.Label({5}), "Get more wallpapers");
  // The check items are those of the icons and the picture position.
  std::vector<ui::MenuPath> items;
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
  for (const auto& c : cases) {
    const std::optional<ui::MenuItem> popup = player::LoadTrayMenu(c.language);
    ASSERT_TRUE(popup) << c.language;
    EXPECT_EQ(popup->items.at(0).text, c.settings) << c.language;
    EXPECT_EQ(popup->items.at(1).items.at(1).text, c.smoothing) << c.language;
  }
}

TEST(Tray, PicturePositionFromTheMenuReachesTheSettingsThePlayerTheDialogAndTheChecks) {
  TrayRig rig;
  rig.Start();
  FakeTray& t = *rig.tray;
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
  EXPECT_EQ(rig.tray->Checked(), (std::vector<ui::MenuPath>{kShowIcons, kStretch}));
  EXPECT_EQ(rig.app->Player().PicturePosition(), 0);
}

TEST(Tray, IconsSmoothingAndMuteCommands) {
  TrayRig rig;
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
  player::OnTrayCommand(app, cmd::ToggleMute);
  EXPECT_EQ(app.Settings().Mute(), 0);
  EXPECT_FALSE(app.Player().Muted());
  EXPECT_FALSE(rig.dialog->At(ctl::Mute).checked);
  player::OnTrayCommand(app, cmd::ToggleMute);
  EXPECT_EQ(app.Settings().Mute(), 1);
  EXPECT_TRUE(app.Player().Muted());
  EXPECT_TRUE(rig.dialog->At(ctl::Mute).checked);
  EXPECT_EQ(t.Checked(), (std::vector<ui::MenuPath>{kShowIcons, kFill}));
}

TEST(Tray, UnknownIdsChangeNothing) {
  TrayRig rig;
  rig.Start();
  WallpaperApp& app = *rig.app;
  const std::string before = playertest::ReadAll(rig.dir.path() / "settings.reg");
  const auto checks = rig.tray->checked;
  for (uint32_t id : {0u, 1u, 40000u, 40002u, 40007u, 40011u, 40013u, 40017u, 0x10000u + cmd::PictureFit}) {
    player::OnTrayCommand(app, id);
    rig.Pump();
  }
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
  rig.loop.Post(sys::msg::Timer, player::kTrayTimerId);
  rig.Pump();
  EXPECT_FALSE(t.checked[kShowIcons]);
  EXPECT_EQ(t.popups, 2);
}

TEST(Tray, ADialogChangeSetsTheChecksAgain) {
  TrayRig rig;
  rig.Start();
  rig.dialog->Choose(ctl::PicPos, 0);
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
  EXPECT_FALSE(t.active);
  EXPECT_FALSE(rig.loop.HasTimer(player::kTrayTimerId));
  rig.loop.Post(sys::msg::Resume);
  rig.Pump();
  EXPECT_TRUE(t.active);
  EXPECT_EQ(t.adds, 2);
  EXPECT_EQ(t.menus, 1);
  EXPECT_EQ(t.balloons.size(), 2u);
  EXPECT_TRUE(rig.loop.HasTimer(player::kTrayTimerId));

  // Exit from the menu with the dialog open: all of it goes, status 0.
  player::ShowSettingsDialog(*rig.app);
  ASSERT_TRUE(rig.dialog->visible);
  t.Activate({3});
  sys::Message m;
  bool quit = false;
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
    PlayerSettings s(rig.dir.path() / "settings.reg");
    s.CreateKey();
    s.WriteShowDialog(0);
  }
  testing::internal::CaptureStderr();
  rig.Start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "driftpane: no tray is available; driftpane --settings opens the settings dialog\n");
  EXPECT_EQ(rig.app->Tray(), nullptr);
  ASSERT_NE(rig.dialog, nullptr);
  EXPECT_TRUE(rig.dialog->visible);
  EXPECT_EQ(rig.app->ShowDialog(), 0u);
  EXPECT_TRUE(rig.dialog->At(ctl::NoDialogAtStart).checked);
  EXPECT_FALSE(rig.loop.HasTimer(player::kTrayTimerId));

  // Tray commands still work, and pause and resume say nothing more.
  testing::internal::CaptureStderr();
  player::OnTrayCommand(*rig.app, cmd::PictureFit);
  rig.loop.Post(sys::msg::Pause);
  rig.loop.Post(sys::msg::Resume);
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
  rig.withTray = false;
  const std::filesystem::path runtime = rig.dir.path() / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  rig.Start();
  rig.dialog->Click(ctl::Hide);
  rig.Pump();
  ASSERT_FALSE(rig.dialog->visible);
  std::string why;
  auto server = sys::ControlServer::Open(rig.loop, "DriftpaneTrayTest", &why);
  ASSERT_NE(server, nullptr) << why;
  std::atomic<int> result{-1};
  std::thread sender([&] {
    result = int(sys::SendControlCommand("DriftpaneTrayTest", sys::ControlCommand::Settings, 10s));
    rig.loop.Post(sys::msg::Null);
  });
  const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(20s);
  // The socket is served here; the command it posts runs in Pump.
  rig.loop.ServeUntil([&] { return result >= 0 || std::chrono::steady_clock::now() > deadline; });
  sender.join();
  rig.Pump();
  EXPECT_EQ(result, int(sys::ControlResult::Delivered));
  EXPECT_TRUE(rig.dialog->visible);
  server.reset();
  if (saved) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
