/*
 * Builds the settings dialog from a program resource, fills its controls from the current state
 * and carries out what the user does in it. The window's handler only posts messages to the event
 * loop; SettingsDialogProc later takes them and either refills the controls, handles a command or
 * reads the volume slider. The app owns the window, and the functions look it up there on each
 * call, so most of them do nothing while no dialog exists. Changes go to the settings first, and
 * the player is then given the values read back from them.
 */
#include "player/settings_dialog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/res/program_resources.h"
#include "platform/sys/autostart.h"
#include "platform/sys/browser.h"
#include "platform/sys/event_loop.h"
#include "platform/text.h"
#include "player/ui_strings.h"
#include "player/wallpaper_app.h"

namespace player {

namespace {

// Texts of the dialog's controls by string id; the ids dialog 111 lacks are
// skipped by their null control.
constexpr std::pair<int, uint32_t> kControlTexts[] = {
    {ctl::PriorityLabel, 306}, {ctl::IconSmoothingLabel, 307}, {ctl::NoDialogAtStart, 308},
    {ctl::ShowIcons, 309},     {ctl::IconSmoothing, 310},      {ctl::Autorun, 311},
    {ctl::LanguageLabel, 312}, {ctl::Faq, 314},                {ctl::Hide, 315},
    {ctl::Rights, 319},        {ctl::PicPosLabel, 320},        {ctl::VolumeLabel, 325},
    {ctl::Mute, 326},          {ctl::MoreWallpapers, 313},
};

// The one place where the dialog changes what is heard.
void ApplyVolume(WallpaperApp& app) {
  // Takes both values from the settings, so callers must store a change before calling this.
  PlayerSettings& s = app.Settings();
  app.Player().ApplyVolume(s.SoundVolume(), s.Mute() != 0);
}

void SetChecked(WallpaperApp& app, int id, bool checked) {
  if (ui::DialogControl* c = FindSettingsControl(app, id)) c->SetChecked(checked);
}

// Adds three strings with consecutive ids, so a first string of 316 gives the entries 316, 317 and
// 318. The row index is the setting's value, which ties the order of the strings to the meaning of
// the setting.
void FillList(WallpaperApp& app, int id, uint32_t firstString, int selection) {
  ui::DialogControl* c = FindSettingsControl(app, id);
  if (!c) return;
  // The lists are filled again on each DialogInit; without the reset their entries would pile up.
  c->ResetContent();
  for (uint32_t s = firstString; s < firstString + 3; ++s) c->AddString(LoadLocalizedUtf8(s));
  // An index the list lacks (SleepTime 3) selects nothing.
  c->SetCurSel(selection);
}

// Runs at creation and again before each later showing, so it must stay repeatable. Each control
// is looked up and skipped when absent. The two drop-down lists are filled and selected by the
// LocalizeSettingsDialog call at the end.
void InitControls(WallpaperApp& app) {
  PlayerSettings& s = app.Settings();
  if (ui::DialogControl* c = FindSettingsControl(app, ctl::Credit)) c->SetText(LoadLocalizedUtf8(str::Credit));
  SetChecked(app, ctl::IconSmoothing, s.IconSmoothing() != 0);
  SetChecked(app, ctl::NoDialogAtStart, app.ShowDialog() == 0);
  SetChecked(app, ctl::Mute, s.Mute() != 0);
  if (ui::DialogControl* c = FindSettingsControl(app, ctl::Volume)) {
    c->SetTickFrequency(10);
    c->SetRange(0, 100);
    c->SetPos(s.SoundVolume());
  }
  SetChecked(app, ctl::ShowIcons, app.Desktop().IsIconsVisible());
  SetChecked(app, ctl::Autorun, IsAutorunSet(app));
  LocalizeSettingsDialog(app);
}

// Posted, never run inside the toolkit's signal.
ui::DialogWindow::Handler PostingHandler(sys::EventLoop& loop) {
  // The loop is captured by reference and must outlive the window that holds this handler.
  return [&loop](const ui::DialogEvent& e) {
    if (e.kind == ui::DialogEvent::Kind::Scroll) {
      // The handler reads the position when it runs: one waiting scroll is enough.
      if (!loop.HasPosted(sys::msg::DialogScroll)) loop.Post(sys::msg::DialogScroll, uintptr_t(e.id & 0xFFFF));
      return;
    }
    // Same layout that OnSettingsCommand unpacks: control 1022 with code 1 becomes 0x103FE. The
    // masks keep an oversized id from spilling into the code's half.
    loop.Post(sys::msg::DialogCommand, (uintptr_t(e.code & 0xFFFF) << 16) | uintptr_t(e.id & 0xFFFF));
  };
}

}  // namespace

std::optional<ui::DialogTemplate> LoadSettingsDialogTemplate(std::string* why) {
  const res::ResName type(kDialogResourceType);
  auto bytes = res::FindProgramResource(type, kSettingsDialogId, UiLanguage());
  // The interface language comes first; English is tried when that lookup finds nothing.
  if (!bytes) bytes = res::FindProgramResource(type, kSettingsDialogId, kLangEnglish);
  if (!bytes) {
    if (why) *why = "the program holds no dialog 111";
    return std::nullopt;
  }
  std::string error;
  auto parsed = ui::DialogTemplate::Parse(*bytes, &error);
  if (!parsed && why) *why = "dialog 111 is damaged: " + error;
  return parsed;
}

bool CreateSettingsDialog(WallpaperApp& app, bool force) {
  // A second call never builds another window; it can only show the existing one, refreshed.
  if (app.SettingsDialog()) {
    if (force || app.ShowDialog() != 0) ShowSettingsDialog(app);
    return true;
  }
  std::string why;
  std::optional<ui::DialogTemplate> dialog = LoadSettingsDialogTemplate(&why);
  // Loading and window making share `why`, so the message below names whichever step failed.
  std::unique_ptr<ui::DialogWindow> window = dialog ? app.MakeDialogWindow(*dialog, &why) : nullptr;
  if (!window) {
    // Asked again from the tray, it says nothing new.
    static std::atomic<bool> said{false};
    // The empty check comes first, so a failure without a reason does not use up the single
    // message.
    if (!why.empty() && !said.exchange(true)) std::fprintf(stderr, "driftpane: no settings dialog: %s\n", why.c_str());
    return true;
  }
  window->SetHandler(PostingHandler(app.Loop()));
  // The window must be stored in the app before DialogInit is sent, because SettingsDialogProc
  // returns at once while the app has no dialog.
  ui::DialogWindow& shown = app.SetSettingsDialog(std::move(window));
  SettingsDialogProc(app, sys::Message{sys::msg::DialogInit, 0, 0});
  // Shown last, so the window appears with its controls already set.
  if (force || app.ShowDialog() != 0) shown.Show();
  return true;
}

void ShowSettingsDialog(WallpaperApp& app) {
  ui::DialogWindow* dialog = app.SettingsDialog();
  if (!dialog) {
    CreateSettingsDialog(app, true);
    return;
  }
  SettingsDialogProc(app, sys::Message{sys::msg::DialogInit, 0, 0});
  dialog->Show();
}

void SettingsDialogProc(WallpaperApp& app, const sys::Message& m) {
  // Messages are posted and handled later, so the dialog is looked up again here and not assumed.
  if (!app.SettingsDialog()) return;
  switch (m.id) {
    case sys::msg::DialogInit:
      InitControls(app);
      break;
    case sys::msg::DialogCommand:
      OnSettingsCommand(app, m.wparam);
      break;
    case sys::msg::DialogScroll:
      if (ui::DialogControl* c = FindSettingsControl(app, ctl::Volume)) {
        // The slider is read now, not when the scroll was posted, so one message covers all the
        // movement before it.
        app.Settings().SetSoundVolume(c->Pos());
        ApplyVolume(app);
      }
      break;
    default:
      break;
  }
}

// Handles one control per call. Buttons and boxes act on their id alone, while the two lists also
// need the code that reports an accepted choice.
void OnSettingsCommand(WallpaperApp& app, uintptr_t wparam) {
  ui::DialogWindow* dialog = app.SettingsDialog();
  if (!dialog) return;
  const int id = int(wparam & 0xFFFF);
  const int code = int((wparam >> 16) & 0xFFFF);
  PlayerSettings& s = app.Settings();
  switch (id) {
    case ctl::Hide:
      // Hidden, not destroyed: the dialog is shown again from outside.
      dialog->Hide();
      break;
    case ctl::MoreWallpapers:
      OpenUrlFromString(str::GalleryAddress);
      break;
    case ctl::Faq:
      OpenUrlFromString(str::HelpAddress);
      break;
    case ctl::Autorun: {
      ui::DialogControl* box = FindSettingsControl(app, ctl::Autorun);
      if (!box) break;
      std::string error;
      // The box has already changed when the command arrives, so its state is the user's request:
      // checked sets the entry, unchecked removes it.
      const bool done = box->IsChecked() ? SetAutorun(app, &error) : sys::ClearAutorun(&error);
      if (!done) std::fprintf(stderr, "driftpane: cannot change starting with the session: %s\n", error.c_str());
      // The box tells what the session will do, also when that failed.
      box->SetChecked(IsAutorunSet(app));
      break;
    }
    case ctl::NoDialogAtStart:
      if (ui::DialogControl* box = FindSettingsControl(app, ctl::NoDialogAtStart)) {
        // The box is worded the other way round from the value: checked stores 0. The file is for
        // the next start, while the app's copy is what CreateSettingsDialog and InitControls
        // consult in this run.
        const uint32_t show = box->IsChecked() ? 0 : 1;
        s.WriteShowDialog(show);
        app.SetShowDialog(show);
      }
      break;
    case ctl::Mute:
      // Flips the stored setting and not the box's state, then sets the box from the setting so
      // the two cannot drift apart.
      s.SetMute(s.Mute() == 0 ? 1 : 0);
      ApplyVolume(app);
      SetChecked(app, ctl::Mute, s.Mute() != 0);
      break;
    case ctl::ShowIcons:
      app.Desktop().ToggleIcons();
      // The box follows what the desktop reports after the toggle, not what was asked for.
      SetChecked(app, ctl::ShowIcons, app.Desktop().IsIconsVisible());
      break;
    case ctl::IconSmoothing:
      s.SetIconSmoothing(s.IconSmoothing() == 0 ? 1 : 0);
      break;
    case ctl::Priority:
      // Other codes from the list are ignored. A negative selection is passed over too, since
      // clamping would store it as 0, a real choice.
      if (code == ui::kComboSelEndOk)
        if (ui::DialogControl* list = FindSettingsControl(app, ctl::Priority); list && list->CurSel() >= 0)
          s.SetSleepTime(list->CurSel());  // the frame timer takes it at its next tick
      break;
    case ctl::PicPos:
      if (code == ui::kComboSelEndOk)
        if (ui::DialogControl* list = FindSettingsControl(app, ctl::PicPos); list && list->CurSel() >= 0) {
          s.SetPicPos(list->CurSel());
          // Passes the value read back from the settings, so the player gets the clamped one.
          app.Player().SetPicturePosition(s.PicPos());
        }
      break;
    default:
      break;
  }
}

// Replaces texts and rebuilds both lists without touching the check boxes or the slider. The
// selections come from the settings, because refilling a list loses the one it had.
void LocalizeSettingsDialog(WallpaperApp& app) {
  ui::DialogWindow* dialog = app.SettingsDialog();
  if (!dialog) return;
  dialog->SetTitle(LoadLocalizedUtf8(str::Title));
  for (const auto& [control, string] : kControlTexts)
    if (ui::DialogControl* c = FindSettingsControl(app, control)) c->SetText(LoadLocalizedUtf8(string));
  FillList(app, ctl::Priority, str::PriorityHigh, app.Settings().SleepTime());
  FillList(app, ctl::PicPos, str::PicStretch, app.Settings().PicPos());
}

// Gives one null for both a missing dialog and a missing control, so callers need a single check.
ui::DialogControl* FindSettingsControl(WallpaperApp& app, int id) {
  ui::DialogWindow* dialog = app.SettingsDialog();
  return dialog ? dialog->Control(id) : nullptr;
}

bool SetAutorun(WallpaperApp& app, std::string* error) { return sys::SetAutorun(app.ProgramPath(), error); }

bool IsAutorunSet(WallpaperApp& app) { return sys::IsAutorunSet(app.ProgramPath()); }

// Ends in one of three ways: an empty string is reported once per id, an address that fails the
// check is logged on each try, and the rest go to the browser.
void OpenUrlFromString(uint32_t id) {
  static std::mutex mutex;
  static std::set<uint32_t> said;
  const std::string url = LoadLocalizedUtf8(id);
  if (url.empty()) {
    std::lock_guard lock(mutex);
    // insert().second is true just for the first insertion of an id; the mutex guards this set,
    // which outlives the call.
    if (said.insert(id).second) std::fprintf(stderr, "driftpane: no web address is set for this command\n");
    return;
  }
  if (!sys::IsBrowsableUrl(url)) {
    std::fprintf(stderr, "driftpane: not a web address, not opened: %s\n", plat::ToLogText(plat::FromUtf8(url)).c_str());
    return;
  }
  if (!sys::OpenUrlInBrowser(url)) std::fprintf(stderr, "driftpane: cannot start the browser for %s\n", url.c_str());
}

}  // namespace player
