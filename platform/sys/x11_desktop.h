#pragma once
// The desktop around the host window: the file manager's icon window, the
// shell windows that show the icons' visibility, and putting the ordinary
// wallpaper back on the way out.
#include "platform/sys/shell_windows.h"
#include "platform/sys/x11_display.h"

namespace sys {

class HostWindow;

// A window of type _NET_WM_WINDOW_TYPE_DESKTOP other than `exclude`, the
// file manager's desktop with its icons; 0 when there is none. Looked up in
// the window manager's client list, else among the root's children and their
// children (frames of a reparenting window manager).
XWindowId FindDesktopIconWindow(X11Display& display, XWindowId exclude = 0);

// The X11 desktop as shell windows. When a file manager shows its icons in a
// window of its own (FindDesktopIconWindow, our host window excluded), that
// window is the icon list view: a "SysListView32", first child of the
// "SHELLDLL_DefView" child of "Progman", visible while it is mapped (which
// persists after the program ends). Without one (or without a display) the
// list view is kept here, visible at first. When the icon window goes or
// another comes, the three windows are made again, so handles cached by
// their users stop being windows.
class X11ShellWindows final : public ShellWindows {
 public:
  explicit X11ShellWindows(X11Display* display = nullptr, XWindowId ownWindow = 0)
      : display_(display), own_(ownWindow) {}

  ShellWindow NextTopLevel(ShellWindow after, std::string_view cls) override;
  ShellWindow FindChild(ShellWindow parent, std::string_view cls) override;
  bool IsWindow(ShellWindow w) override;
  bool IsVisible(ShellWindow w) override;
  void Show(ShellWindow w, bool visible) override;

  // The file manager's icon window, cached and looked up again once it is
  // gone; 0: none.
  XWindowId IconWindow();

 private:
  // Makes the model follow the display: the windows exist and stand for the
  // current icon window.
  void Sync();

  X11Display* display_;
  XWindowId own_;
  XWindowId cached_ = 0;
  ShellWindowModel model_;
  bool built_ = false;
  XWindowId bound_ = 0;  // the icon window the list view stands for; 0: kept here
  ShellWindow progman_ = 0;
  ShellWindow list_view_ = 0;
  bool kept_visible_ = true;
};

// Unmaps the host window (when given) and repaints the root window with its
// background; a wallpaper pixmap published by a wallpaper setter
// (_XROOTPMAP_ID) is made the root's background again first.
void RestoreStaticWallpaper(X11Display& display, HostWindow* host);

}  // namespace sys
