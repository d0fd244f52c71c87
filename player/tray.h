#pragma once
// The tray icon and its menu (menu 102, the pop-up at its position 0): the
// program's only always-visible control. Its commands reach the host window
// as msg::Command and go to OnTrayCommand; a click on the icon arrives as
// msg::TrayCallback and goes to ShowTrayMenu.
//
// A tray host may open the menu itself, without telling the program, so the
// check marks are set again after every command, after the dialog changes a
// setting they show, and once a second for icons shown or hidden outside.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ui/menu_template.h"

namespace player {

class WallpaperApp;

inline constexpr uint16_t kMenuResourceType = 4;
inline constexpr uint16_t kTrayMenuId = 102;
inline constexpr uint32_t kTrayTimerId = 2;
inline constexpr std::chrono::milliseconds kTrayTimerInterval{1000};
inline constexpr char kTrayTip[] = "Zentrova Wallpaper Manager";

// Tray notifications that open the menu: left and right button up.
inline constexpr intptr_t kTrayLeftButtonUp = 514;
inline constexpr intptr_t kTrayRightButtonUp = 517;

namespace str {
inline constexpr uint32_t TrayBalloon = 301;
inline constexpr uint32_t TrayBalloonTitle = 302;
}  // namespace str

// Positions in the pop-up.
namespace traypos {
inline constexpr int Icons = 1;
inline constexpr int PicPos = 2;
// A pop-up of seven items has the mute command here.
inline constexpr int Mute = 3;
inline constexpr size_t kItemsWithMute = 7;
}  // namespace traypos

inline constexpr uint16_t kIconResourceType = 3;
inline constexpr uint16_t kTrayIconId = 1;
// The tray icon's PNG picture among the program's resources; empty without.
std::span<const uint8_t> LoadTrayIconPicture();

// The pop-up of menu 102 in `language`, else in English; nullopt when the
// program holds neither (or it is damaged).
std::optional<ui::MenuItem> LoadTrayMenu(uint16_t language);

// Puts the icon in the tray (made on first use: its title, the menu in the
// interface language, the check marks) and shows the balloon. Without a
// tray it does nothing. Returns 1.
int AddTrayIcon(WallpaperApp& app);
void RemoveTrayIcon(WallpaperApp& app);
// lparam: the tray notification; only button up opens the menu.
void ShowTrayMenu(WallpaperApp& app, intptr_t lparam);
// Any id without an action does nothing.
void OnTrayCommand(WallpaperApp& app, uint32_t id);
// The check marks from the current state: the picture position, the
// desktop icons, icon smoothing (and mute on a pop-up of seven items).
void UpdateTrayChecks(WallpaperApp& app);

}  // namespace player
