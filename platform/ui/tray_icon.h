#pragma once
// The program's tray icon: an indicator in the desktop's tray with a title,
// a menu and a balloon. Activating a menu item posts msg::Command with the
// item's id to the event loop (never runs it inside the toolkit's signal:
// Exit would destroy the menu under it). Setting a check mark from code
// sends nothing.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/menu_template.h"

namespace ui {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The hosts show the title where a tip would be.
  virtual void SetTitle(std::string_view title) = 0;
  // The menu: the items of `popup`; those at `checkItems` are check items.
  virtual void SetMenu(const MenuItem& popup, std::span<const MenuPath> checkItems) = 0;
  // A check item's mark; other paths are ignored.
  virtual void SetChecked(const MenuPath& path, bool checked) = 0;
  // Shown in the tray (active) or taken out of it (passive).
  virtual void Add() = 0;
  virtual void Remove() = 0;
  // Opens the menu where the pointer is.
  virtual void PopupAtPointer() = 0;
  // One balloon; a desktop without notifications only loses it.
  virtual void Notify(std::string_view summary, std::string_view body) = 0;
};

}  // namespace ui

namespace sys {
class EventLoop;
}

namespace ui {

class Toolkit;

// A StatusNotifier watcher on the session bus, or an XEmbed tray on a
// session with a bus.
bool IsTrayAvailable();
// The desktop's tray icon on the toolkit (which must outlive it), its
// picture `iconPng` written once into the private runtime folder; null, with
// the reason, when no tray is available. Without a session bus nothing is
// tried.
std::unique_ptr<TrayIcon> CreateTrayIcon(Toolkit& toolkit, std::span<const uint8_t> iconPng,
                                         std::string* why = nullptr);

}  // namespace ui
