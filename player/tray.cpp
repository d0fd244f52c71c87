/*
 * Builds the tray menu from a menu resource, keeps its check marks matched to the settings and the
 * desktop, and carries out the commands chosen from it. AddTrayIcon fills the menu and stores its
 * item count in the app; until that count is nonzero, the functions that set marks or open the
 * menu return early. A handled command changes its setting or the desktop first, then the matching
 * dialog control if one is found, and ends in UpdateTrayChecks, which reads the state afresh.
 */
#include "player/tray.h"

#include <string>
#include <vector>

#include "platform/res/program_resources.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/messages.h"
#include "platform/ui/tray_icon.h"
#include "player/settings_dialog.h"
#include "player/ui_strings.h"
#include "player/wallpaper_app.h"

namespace player {

namespace {

std::optional<ui::MenuItem> ParseTrayMenu(uint16_t language) {
  auto bytes = res::FindProgramResource(res::ResName(kMenuResourceType), kTrayMenuId, language);
  if (!bytes) return std::nullopt;
  auto menu = ui::MenuTemplate::Parse(*bytes);
  if (!menu || menu->items.empty() || menu->items[0].kind != ui::MenuItem::Kind::Popup) return std::nullopt;
  return std::move(menu->items[0]);
}

// The items that carry a check mark, as the pop-up has them.
std::vector<ui::MenuPath> CheckItems(const ui::MenuItem& popup) {
  std::vector<ui::MenuPath> paths;
  auto popupAt = [&](int at) -> const ui::MenuItem* {
    // The range is tested before the kind, so a shorter menu or a plain item at this position
    // gives null and adds no paths.
    if (size_t(at) >= popup.items.size() || popup.items[size_t(at)].kind != ui::MenuItem::Kind::Popup) return nullptr;
    return &popup.items[size_t(at)];
  };
  if (const ui::MenuItem* icons = popupAt(traypos::Icons))
    for (int i = 0; i < 2 && size_t(i) < icons->items.size(); ++i) paths.push_back({traypos::Icons, i});
  if (const ui::MenuItem* pic = popupAt(traypos::PicPos))
    for (int i = 0; size_t(i) < pic->items.size(); ++i) paths.push_back({traypos::PicPos, i});
  // Only a pop-up of exactly seven items has mute at position 3; with another count a different
  // item may stand there, so it gets no mark.
  if (popup.items.size() == traypos::kItemsWithMute) paths.push_back({traypos::Mute});
  return paths;
}

void SetDialogCheck(WallpaperApp& app, int id, bool checked) {
  if (ui::DialogControl* c = FindSettingsControl(app, id)) c->SetChecked(checked);
}

void SetPicturePosition(WallpaperApp& app, int32_t position) {
  app.Settings().SetPicPos(position);
  // The player gets the value read back from the settings, so it draws with what was stored.
  app.Player().SetPicturePosition(app.Settings().PicPos());
  if (ui::DialogControl* c = FindSettingsControl(app, ctl::PicPos)) c->SetCurSel(position);
}

}  // namespace

std::span<const uint8_t> LoadTrayIconPicture() {
  auto bytes = res::FindProgramResource(res::ResName(kIconResourceType), kTrayIconId);
  return bytes ? *bytes : std::span<const uint8_t>();
}

std::optional<ui::MenuItem> LoadTrayMenu(uint16_t language) {
  if (auto popup = ParseTrayMenu(language)) return popup;
  return ParseTrayMenu(kLangEnglish);
}

int AddTrayIcon(WallpaperApp& app) {
  ui::TrayIcon* tray = app.MakeTrayIcon();
  // Still 1 without a tray: InitHostWindow takes 0 as a failed start.
  if (!tray) return 1;
  // The count stays set through a pause, so a resume adds the icon again with the menu it already
  // has.
  if (!app.TrayMenuItems()) {
    tray->SetTitle(kTrayTip);
    if (std::optional<ui::MenuItem> popup = LoadTrayMenu(UiLanguage())) {
      const std::vector<ui::MenuPath> checks = CheckItems(*popup);
      tray->SetMenu(*popup, checks);
      app.SetTrayMenuItems(popup->items.size());
    }
  }
  UpdateTrayChecks(app);
  tray->Add();
  tray->Notify(LoadLocalizedUtf8(str::TrayBalloonTitle), LoadLocalizedUtf8(str::TrayBalloon));
  app.Loop().SetTimer(kTrayTimerId, kTrayTimerInterval);
  return 1;
}

void RemoveTrayIcon(WallpaperApp& app) {
  // The icon object itself is kept, so AddTrayIcon can add it again after a pause.
  app.Loop().KillTimer(kTrayTimerId);
  if (ui::TrayIcon* tray = app.Tray()) tray->Remove();
}

void ShowTrayMenu(WallpaperApp& app, intptr_t lparam) {
  if (lparam != kTrayLeftButtonUp && lparam != kTrayRightButtonUp) return;
  ui::TrayIcon* tray = app.Tray();
  if (!tray || !app.TrayMenuItems()) return;
  UpdateTrayChecks(app);
  tray->PopupAtPointer();
}

void UpdateTrayChecks(WallpaperApp& app) {
  ui::TrayIcon* tray = app.Tray();
  if (!tray || !app.TrayMenuItems()) return;
  PlayerSettings& s = app.Settings();
  const int32_t position = s.PicPos();
  // Position 1 gives off, on, off; a value outside 0 to 2 clears all three marks.
  for (int i = 0; i < 3; ++i) tray->SetChecked({traypos::PicPos, i}, i == position);
  if (app.TrayMenuItems() == traypos::kItemsWithMute) tray->SetChecked({traypos::Mute}, s.Mute() != 0);
  tray->SetChecked({traypos::Icons, 0}, app.Desktop().IsIconsVisible());
  tray->SetChecked({traypos::Icons, 1}, s.IconSmoothing() != 0);
}

void OnTrayCommand(WallpaperApp& app, uint32_t id) {
  PlayerSettings& s = app.Settings();
  switch (id) {
    case sys::cmd::Exit:
      // The window goes at once, the dialog and the tray icon with it.
      app.HostWindowProc(sys::Message{sys::msg::Close, 0, 0});
      // HostWindowProc has already run its destroy step and released the tray icon, so there are
      // no marks left to update.
      return;
    case sys::cmd::MoreWallpapers:
      OpenUrlFromString(str::GalleryAddress);
      return;
    case sys::cmd::Settings:
      ShowSettingsDialog(app);
      break;
    case sys::cmd::ToggleIcons:
      app.Desktop().ToggleIcons();
      SetDialogCheck(app, ctl::ShowIcons, app.Desktop().IsIconsVisible());
      break;
    case sys::cmd::ToggleMute:
      // Zero becomes 1 and any other value becomes 0; the stored volume is untouched, so unmuting
      // returns to it.
      s.SetMute(s.Mute() == 0 ? 1 : 0);
      app.Player().ApplyVolume(s.SoundVolume(), s.Mute() != 0);
      SetDialogCheck(app, ctl::Mute, s.Mute() != 0);
      break;
    case sys::cmd::IconSmoothing:
      s.SetIconSmoothing(s.IconSmoothing() == 0 ? 1 : 0);
      SetDialogCheck(app, ctl::IconSmoothing, s.IconSmoothing() != 0);
      break;
    case sys::cmd::PictureStretch:
    case sys::cmd::PictureFit:
    case sys::cmd::PictureFill:
      // The ids must be consecutive in this order: the offset from PictureStretch is the position,
      // 0 for stretch up to 2 for fill.
      SetPicturePosition(app, int32_t(id - sys::cmd::PictureStretch));
      break;
    default:
      return;
  }
  UpdateTrayChecks(app);
}

}  // namespace player
