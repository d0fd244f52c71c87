#pragma once
// The settings dialog (dialog 111): shows and changes the settings, turns
// starting with the session on and off, shows or hides the desktop icons and
// opens the two web pages. It is created once at start, hidden unless
// "Show dialog" is set, hidden again by its "Hide this window" button (and
// Escape, and its close box), and shown again from outside.
//
// What the user does in it reaches the event loop as msg::DialogCommand or
// msg::DialogScroll, which the host window procedure hands to
// SettingsDialogProc; setting its controls from code sends nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sys/messages.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_window.h"

namespace player {

class WallpaperApp;

inline constexpr uint16_t kDialogResourceType = 5;
inline constexpr uint16_t kSettingsDialogId = 111;

// Control ids of dialog 111, and of controls other dialogs have that the
// code still asks for (a null control then: nothing happens).
namespace ctl {
inline constexpr int Hide = 2;
inline constexpr int MoreWallpapers = 1004;
inline constexpr int Faq = 1005;
inline constexpr int Autorun = 1007;
inline constexpr int NoDialogAtStart = 1009;
inline constexpr int IconSmoothingLabel = 1012;  // absent
inline constexpr int Mute = 1016;
inline constexpr int ShowIcons = 1017;
inline constexpr int IconSmoothing = 1018;  // absent
inline constexpr int Volume = 1020;
inline constexpr int Priority = 1022;
inline constexpr int VolumeLabel = 1023;     // absent
inline constexpr int LanguageLabel = 1028;   // absent
inline constexpr int PriorityLabel = 1029;   // absent
inline constexpr int Rights = 1030;          // absent
inline constexpr int PicPosLabel = 1031;
inline constexpr int PicPos = 1032;
inline constexpr int Credit = 1033;
}  // namespace ctl

// Strings the dialog and the tray use.
namespace str {
inline constexpr uint32_t GalleryAddress = 3;
inline constexpr uint32_t HelpAddress = 5;
inline constexpr uint32_t Credit = 6;
inline constexpr uint32_t Title = 300;
inline constexpr uint32_t PriorityHigh = 316;
inline constexpr uint32_t PicStretch = 321;
}  // namespace str

// Dialog 111 in the interface language, else in English; nullopt (with the
// reason) when the program has none that reads.
std::optional<ui::DialogTemplate> LoadSettingsDialogTemplate(std::string* why = nullptr);

// Creates the dialog once, its controls set from the current state, and
// shows it when "Show dialog" is set or `force` is. Without a toolkit there
// is no dialog (said once on stderr when a desktop was asked for). Always
// true: a missing dialog never stops the start.
bool CreateSettingsDialog(WallpaperApp& app, bool force);
// Shows the dialog, every control set again from the current state first (a
// setting changed elsewhere since is shown as it is now); creates it when
// there is none.
void ShowSettingsDialog(WallpaperApp& app);

// msg::DialogInit (every control from the current state), msg::DialogCommand
// and msg::DialogScroll.
void SettingsDialogProc(WallpaperApp& app, const sys::Message& m);
// wparam: the control id in the low word, the notification code in the high.
void OnSettingsCommand(WallpaperApp& app, uintptr_t wparam);
// The title, the control texts and both drop-down lists in the interface
// language, the lists selecting SleepTime and PicPos.
void LocalizeSettingsDialog(WallpaperApp& app);
// The dialog's control; null without the dialog or without the control.
ui::DialogControl* FindSettingsControl(WallpaperApp& app, int id);

// Starting with the session: an entry that runs this program with "-d".
bool SetAutorun(WallpaperApp& app, std::string* error = nullptr);
bool IsAutorunSet(WallpaperApp& app);

// Opens the web address that string `id` holds in the browser. An empty
// string (no address is set) opens nothing and says so once per string;
// only http and https addresses reach the browser.
void OpenUrlFromString(uint32_t id);

}  // namespace player
