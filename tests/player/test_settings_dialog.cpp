// The settings dialog's logic on a fake window built from the program's
// dialog 111: what each control shows, what each user action changes, and
// that setting a control from code sends nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/autostart.h"
#include "platform/sys/event_loop.h"
#include "platform/text.h"
#include "player/settings_dialog.h"
#include "player/ui_strings.h"
#include "player/wallpaper_app.h"
#include "fake_dialog.h"
#include "fake_tray.h"
#include "player_test_util.h"

namespace {

using player::AppOptions;
using player::PlayerSettings;
using player::WallpaperApp;
using playertest::FakeControl;
using playertest::FakeDialog;
using playertest::TempDir;
namespace ctl = player::ctl;

// One profile in a temporary directory, on which the program can be started several times. Start
// builds new settings and a new app on the same file, so a value seen after a second Start went
// through the file. User actions on the fake dialog are posted to the loop and take effect in
// Pump.
struct DialogRig {
  TempDir dir;
  sys::EventLoop loop;
  std::unique_ptr<PlayerSettings> settings;
  std::unique_ptr<WallpaperApp> app;
  // Not owned: the app holds the dialog. It is replaced at each Start, and references taken from
  // it before then no longer hold.
  FakeDialog* dialog = nullptr;
  // The space in the path makes the autostart entry need quotes.
  std::filesystem::path program = "/opt/drift pane/driftpane";

  // The autostart entry lies under this directory, so the tests write into the temporary profile
  // and not into the user's own.
  DialogRig() { setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1); }
  ~DialogRig() {
    // The app goes first, while the variable still points at the temporary profile and the
    // settings and loop it was given still exist.
    app.reset();
    unsetenv("XDG_CONFIG_HOME");
  }

  // A start of the program on this profile.
  void Start(sys::ShellWindows* shell = nullptr) {
    // The old app refers to the old settings, so it has to go before they are replaced.
    app.reset();
    settings = std::make_unique<PlayerSettings>(dir.path() / "settings.reg");
    AppOptions o;
    o.target.monitors = {playertest::Mon(0, 0, 320, 200)};
    o.target.windowRect = sys::Rect{0, 0, 320, 200};
    o.target.makeDevice = playertest::RecordingFactory(nullptr);
    o.shell = shell;
    o.program = program;
    // The raw pointer is kept before ownership passes to the app, so the test can act as the user
    // on the dialog the app works with.
    o.makeDialog = [this](const ui::DialogTemplate& t, std::string*) {
      auto d = std::make_unique<FakeDialog>(t);
      dialog = d.get();
      return d;
    };
    // With a tray, "Show dialog" decides whether the dialog shows at start.
    o.makeTray = [](sys::EventLoop& l, std::string*) { return std::make_unique<playertest::FakeTray>(l); };
    // Cleared so that the check after InitHostWindow proves this start made a dialog, not an
    // earlier one.
    dialog = nullptr;
    app = std::make_unique<WallpaperApp>(loop, *settings, std::move(o));
    app->Player().SetSceneOpeners(playertest::TestSceneOpeners());
    // Goes through the member app, so messages reach the app of the latest Start. It is set before
    // InitHostWindow, so messages sent during the start are handled too.
    loop.SetHandler([this](const sys::Message& m) { app->HostWindowProc(m); });
    // A failed ASSERT leaves Start, not the test that called it.
    ASSERT_TRUE(app->InitHostWindow());
    ASSERT_NE(dialog, nullptr);
    // With the frame timer gone, no frames run between the dialog's messages.
    loop.KillTimer(sys::kFrameTimerId);
  }
  // Runs what the dialog posted.
  void Pump() {
    // Runs until the queue is empty, so messages posted while one is handled are run as well.
    sys::Message m;
    while (loop.PeekMessage(m)) loop.Dispatch(m);
  }
  // Tells whether a control event is waiting. Ask before Pump, which empties the queue; after
  // controls are set from code it has to be false.
  bool CommandWaits() const {
    return loop.HasPosted(sys::msg::DialogCommand) || loop.HasPosted(sys::msg::DialogScroll);
  }
};

TEST(SettingsDialog, AFreshProfileShowsEveryControlWithItsValueAndText) {
  DialogRig rig;
  ASSERT_FALSE(std::filesystem::exists(rig.dir.path() / "settings.reg"));
  rig.Start();
  // The key is in the file after start.
  EXPECT_NE(playertest::ReadAll(rig.dir.path() / "settings.reg").find("[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]"),
            std::string::npos);
  FakeDialog& d = *rig.dialog;
  EXPECT_TRUE(d.visible);
  EXPECT_FALSE(rig.CommandWaits());
  EXPECT_EQ(d.title, "Settings");
  const std::map<int, std::string> texts = {
      {ctl::Credit, "Made with Loomcraft\nby Zentrova"},
      {ctl::NoDialogAtStart, "Don\u2019t show this at startup"},
      {ctl::ShowIcons, "Show desktop icons"},
      {ctl::Autorun, "Autorun on session startup"},
      {ctl::Faq, "Open FAQ"},
      {ctl::Hide, "Hide this window"},
      {ctl::PicPosLabel, "Picture position:"},
      {ctl::Mute, "Mute sound"},
      {ctl::MoreWallpapers, "Get more wallpapers\u2026"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(d.At(id).text, text) << id;
  EXPECT_FALSE(d.At(ctl::NoDialogAtStart).checked);
  EXPECT_TRUE(d.At(ctl::Mute).checked);
  EXPECT_TRUE(d.At(ctl::ShowIcons).checked);  // the icons kept here start visible
  EXPECT_FALSE(d.At(ctl::Autorun).checked);
  const FakeControl& volume = d.At(ctl::Volume);
  EXPECT_EQ(volume.min, 0);
  EXPECT_EQ(volume.max, 100);
  EXPECT_EQ(volume.tick, 10);
  EXPECT_EQ(volume.pos, 100);
  EXPECT_EQ(d.At(ctl::Priority).items, (std::vector<std::string>{"High", "Normal", "Low"}));
  // The list's index is the SleepTime value itself: High 0, Normal 1, Low 2. A fresh profile has
  // 1, so Normal is selected.
  EXPECT_EQ(d.At(ctl::Priority).sel, 1);
  EXPECT_EQ(d.At(ctl::PicPos).items, (std::vector<std::string>{"Stretch", "Fit", "Fill"}));
  // Here too the index is the stored value: the default PicPos 2 is Fill.
  EXPECT_EQ(d.At(ctl::PicPos).sel, 2);
  // Controls dialog 111 lacks are skipped.
  for (int absent : {ctl::IconSmoothing, ctl::IconSmoothingLabel, ctl::LanguageLabel, ctl::Rights, 1018, 4242})
    EXPECT_EQ(player::FindSettingsControl(*rig.app, absent), nullptr) << absent;
}

TEST(SettingsDialog, ChangesReachTheSettingsThePlayerAndTheNextStart) {
  DialogRig rig;
  rig.Start();
  FakeDialog& d = *rig.dialog;
  WallpaperApp& app = *rig.app;

  d.Click(ctl::Mute);
  // The click has only posted a command; the setting and the player change when it is run here.
  rig.Pump();
  EXPECT_EQ(app.Settings().Mute(), 0);
  EXPECT_FALSE(app.Player().Muted());
  d.Slide(ctl::Volume, 40);
  // The same position a second time has to leave the value as it is.
  d.Slide(ctl::Volume, 40);
  rig.Pump();
  EXPECT_EQ(app.Settings().SoundVolume(), 40);
  EXPECT_EQ(app.Player().Volume(), 40);

  d.Choose(ctl::Priority, 2);  // Low
  d.Choose(ctl::PicPos, 1);    // Fit
  rig.Pump();
  EXPECT_EQ(app.Settings().SleepTime(), 2);
  EXPECT_EQ(player::FrameTimerInterval(app.Settings().SleepTime()), std::chrono::milliseconds(60));
  EXPECT_EQ(app.Settings().PicPos(), 1);
  EXPECT_EQ(app.Player().PicturePosition(), 1);
  // Another code than "selection ended" changes nothing.
  d.At(ctl::PicPos).sel = 0;
  // The list now stands at 0, but an event with code 1 is not acted on, so the setting stays at 1.
  d.handler(ui::DialogEvent{ui::DialogEvent::Kind::Command, ctl::PicPos, 1});
  rig.Pump();
  EXPECT_EQ(app.Settings().PicPos(), 1);

  // The box is the reverse of the setting: ticked stores 0 in Show dialog, unticked stores 1.
  d.Click(ctl::NoDialogAtStart);
  rig.Pump();
  EXPECT_EQ(app.Settings().ReadShowDialog(), 0u);

  // The next start reads it all back; the dialog is made but not shown.
  rig.Start();
  // From here on the test uses rig.dialog and rig.app: d and app refer to objects the second Start
  // has destroyed.
  EXPECT_FALSE(rig.dialog->visible);
  EXPECT_EQ(rig.app->Player().Volume(), 40);
  EXPECT_FALSE(rig.app->Player().Muted());
  EXPECT_EQ(rig.app->Player().PicturePosition(), 1);
  EXPECT_TRUE(rig.dialog->At(ctl::NoDialogAtStart).checked);
  EXPECT_EQ(rig.dialog->At(ctl::Priority).sel, 2);
  rig.dialog->Click(ctl::NoDialogAtStart);
  rig.Pump();
  EXPECT_EQ(rig.app->Settings().ReadShowDialog(), 1u);
  rig.Start();
  EXPECT_TRUE(rig.dialog->visible);
}

TEST(SettingsDialog, AutorunWritesAndDeletesTheEntryAndShowsOnlyAnExactOne) {
  DialogRig rig;
  rig.Start();
  FakeDialog& d = *rig.dialog;
  // Asked for after the rig has set XDG_CONFIG_HOME, since the path follows from it.
  const std::filesystem::path entry = sys::AutostartEntryPath();
  d.Click(ctl::Autorun);
  rig.Pump();
  ASSERT_TRUE(std::filesystem::exists(entry));
  // The quotes enclose the path alone, so the space in it does not split it and -d stays an
  // argument of its own.
  EXPECT_NE(playertest::ReadAll(entry).find("Exec=\"/opt/drift pane/driftpane\" -d\n"), std::string::npos)
      << playertest::ReadAll(entry);
  EXPECT_TRUE(d.At(ctl::Autorun).checked);
  d.Click(ctl::Autorun);
  rig.Pump();
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(d.At(ctl::Autorun).checked);

  // The path and -d inside one quoted argument is another program.
  playertest::WriteAll(entry, "[Desktop Entry]\nType=Application\nExec=\"/opt/drift pane/driftpane -d\"\n");
  // Showing the dialog reads the entry again, so a file edited outside is seen without a restart.
  player::ShowSettingsDialog(*rig.app);
  EXPECT_FALSE(d.At(ctl::Autorun).checked);
  playertest::WriteAll(entry, "[Desktop Entry]\nType=Application\nExec=\"/opt/drift pane/driftpane\" -d\n");
  player::ShowSettingsDialog(*rig.app);
  EXPECT_TRUE(d.At(ctl::Autorun).checked);
  // Ticking and unticking the box from code has posted nothing; a command here would have
  // rewritten or deleted the entry just read.
  EXPECT_FALSE(rig.CommandWaits());
}

TEST(SettingsDialog, ShowingSetsEveryControlAgainAndHidingKeepsTheDialog) {
  sys::ShellWindowModel shell;
  // The innermost call runs first: Progman is made, then the view inside it, then the list that
  // holds the icons. The app finds the icons through this chain.
  const sys::ShellWindow icons =
      shell.Create(sys::shellclass::ListView, shell.Create(sys::shellclass::DefView, shell.Create("Progman")));
  DialogRig rig;
  rig.Start(&shell);
  FakeDialog& d = *rig.dialog;
  d.Click(ctl::ShowIcons);
  rig.Pump();
  EXPECT_FALSE(shell.IsShown(icons));
  EXPECT_FALSE(d.At(ctl::ShowIcons).checked);

  // The first pass sends the cancel id, the second the Hide button's; both have to hide the dialog
  // and leave it usable.
  for (bool escape : {true, false}) {
    // Escape and the close box both come as the cancel command.
    d.handler(ui::DialogEvent{ui::DialogEvent::Kind::Command, escape ? ui::kCancelId : ctl::Hide, 0});
    rig.Pump();
    EXPECT_FALSE(d.visible);
    // Still the same object: hiding does not destroy it, so showing it again needs no new dialog.
    EXPECT_EQ(rig.app->SettingsDialog(), &d);
    player::ShowSettingsDialog(*rig.app);
    EXPECT_TRUE(d.visible);
  }

  // Changed elsewhere meanwhile: shown as it is now, without commands.
  shell.Show(icons, true);
  // These setters change the settings alone; the dialog learns of them when it is next shown.
  rig.app->Settings().SetMute(1);
  rig.app->Settings().SetSleepTime(3);  // kept by the clamp, no entry of the list
  rig.app->Settings().SetPicPos(0);
  rig.app->Settings().SetSoundVolume(70);
  // Hidden directly, without a command, so the app's handler plays no part in what the next
  // showing displays.
  d.Hide();
  player::ShowSettingsDialog(*rig.app);
  EXPECT_TRUE(d.At(ctl::ShowIcons).checked);
  EXPECT_TRUE(d.At(ctl::Mute).checked);
  // SleepTime 3 is allowed but the list ends at index 2, so nothing is selected and the stored 3
  // is left alone.
  EXPECT_EQ(d.At(ctl::Priority).sel, -1);
  EXPECT_EQ(d.At(ctl::PicPos).sel, 0);
  EXPECT_EQ(d.At(ctl::Volume).pos, 70);
  EXPECT_FALSE(rig.CommandWaits());
  // A choice made from the empty selection is stored like any other: index 0 is High.
  d.Choose(ctl::Priority, 0);
  rig.Pump();
  EXPECT_EQ(rig.app->Settings().SleepTime(), 0);

  // The web buttons without addresses, and unknown ids, do nothing.
  for (int id : {ctl::MoreWallpapers, ctl::Faq, 4242}) d.handler(ui::DialogEvent{ui::DialogEvent::Kind::Command, id, 0});
  rig.Pump();
  EXPECT_TRUE(d.visible);

  // The host window's end takes the dialog with it.
  rig.loop.Send(sys::Message{sys::msg::Close, 0, 0});
  // The app has let go of the dialog, so d must not be used after this point; lookups of its
  // controls give null instead.
  EXPECT_EQ(rig.app->SettingsDialog(), nullptr);
  EXPECT_EQ(player::FindSettingsControl(*rig.app, ctl::Mute), nullptr);
}

// A desktop start whose display cannot be reached: one line says there is
// no dialog, and the wallpaper plays.
TEST(SettingsDialog, WithoutAToolkitThereIsNoDialogAndTheStartGoesOn) {
  TempDir dir;
  sys::EventLoop loop;
  PlayerSettings settings(dir.path() / "settings.reg");
  // makeDialog is left unset, unlike in the rig, so the start tries the program's own dialog,
  // which needs a display.
  AppOptions o;
  o.desktop = true;
  o.target.monitors = {playertest::Mon(0, 0, 320, 200)};
  o.target.windowRect = sys::Rect{0, 0, 320, 200};
  o.target.makeDevice = playertest::RecordingFactory(nullptr);
  const char* display = std::getenv("DISPLAY");
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  WallpaperApp app(loop, settings, std::move(o));
  app.Player().SetSceneOpeners(playertest::TestSceneOpeners());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(app.InitHostWindow());
  const std::string err = testing::internal::GetCapturedStderr();
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  const size_t said = err.find("driftpane: no settings dialog: ");
  EXPECT_NE(said, std::string::npos) << err;
  // Searching on from just past the first hit proves the message is there once, not repeated.
  EXPECT_EQ(err.find("driftpane: no settings dialog", said + 1), std::string::npos) << err;
  EXPECT_EQ(app.SettingsDialog(), nullptr);
  // The rest of the start went through: the frame timer runs and the scene is loaded.
  EXPECT_TRUE(loop.HasTimer(sys::kFrameTimerId));
  EXPECT_TRUE(app.Player().HasScene());
  testing::internal::CaptureStderr();
  player::ShowSettingsDialog(app);  // nothing to show, nothing more to say
  // Without a dialog there is no box to read, so the command leaves Mute at its default of 1.
  player::OnSettingsCommand(app, ctl::Mute);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(settings.Mute(), 1);
}

}  // namespace
