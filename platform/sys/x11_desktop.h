#pragma once
// The desktop around the host window: the file manager's icon window, the
// icons' visibility, and putting the ordinary wallpaper back on the way out.
#include "platform/sys/x11_display.h"

namespace sys {

class HostWindow;

// A window of type _NET_WM_WINDOW_TYPE_DESKTOP other than `exclude`, the
// file manager's desktop with its icons; 0 when there is none. Looked up in
// the window manager's client list, else among the root's children and their
// children (frames of a reparenting window manager).
XWindowId FindDesktopIconWindow(X11Display& display, XWindowId exclude = 0);

// Showing and hiding the desktop icons. With a file manager's icon window
// its mapping is the visibility (it persists after the program ends); without
// one (or without a display) the visibility is a state kept here, visible at
// first.
class DesktopIcons {
 public:
  explicit DesktopIcons(X11Display* display = nullptr, XWindowId ownWindow = 0)
      : display_(display), own_(ownWindow) {}

  bool IsIconsVisible();
  void ToggleIcons();
  void SetIconsVisible(bool visible);
  // The icon window, cached and looked up again once it is gone; 0: none.
  XWindowId IconWindow();

 private:
  X11Display* display_;
  XWindowId own_;
  XWindowId cached_ = 0;
  bool keptVisible_ = true;
};

// Unmaps the host window (when given) and repaints the root window with its
// background; a wallpaper pixmap published by a wallpaper setter
// (_XROOTPMAP_ID) is made the root's background again first.
void RestoreStaticWallpaper(X11Display& display, HostWindow* host);

}  // namespace sys
