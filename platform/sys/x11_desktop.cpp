/*
 * Presents the file manager's desktop window as a small tree of shell windows held in a model. The
 * shell window calls first run Sync, which looks up the icon window and rebuilds the tree when it
 * has changed. Visibility of the list view is then read from and applied to the real X window if
 * there is one, while other windows live in the model alone. Requests on other clients' windows
 * run inside TrapErrors, because such a window can vanish between two calls.
 */
#include "platform/sys/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/sys/host_window.h"

namespace sys {

namespace {

// Up to `max` 32-bit items of a property of the given type.
std::vector<unsigned long> ReadLongs(X11Display& x, Window w, const char* property, Atom type, long max) {
  // Stays empty when the property is missing, has another type or format, or the window is gone;
  // callers treat these alike.
  std::vector<unsigned long> out;
  x.TrapErrors([&] {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.Native(), w, static_cast<Atom>(x.Atom(property)), 0, max, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      if (actual == type && format == 32) {
        // Xlib hands 32-bit items out as longs.
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
      }
      XFree(data);
    }
  });
  return out;
}

bool IsDesktopType(X11Display& x, Window w) {
  const unsigned long desktop = x.Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  for (unsigned long a : ReadLongs(x, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32)) {
    if (a == desktop) return true;
  }
  return false;
}

std::vector<Window> Children(X11Display& x, Window w) {
  std::vector<Window> out;
  x.TrapErrors([&] {
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x.Native(), w, &root, &parent, &kids, &n) && kids != nullptr) {
      out.assign(kids, kids + n);
      XFree(kids);
    }
  });
  return out;
}

bool WindowExists(X11Display& x, Window w) {
  XWindowAttributes attrs;
  bool ok = false;
  const int err = x.TrapErrors([&] { ok = XGetWindowAttributes(x.Native(), w, &attrs) != 0; });
  return ok && err == 0;
}

}  // namespace

XWindowId FindDesktopIconWindow(X11Display& x, XWindowId exclude) {
  for (unsigned long w : ReadLongs(x, x.Root(), "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
    if (w != exclude && IsDesktopType(x, w)) return w;
  }
  for (Window top : Children(x, x.Root())) {
    if (top != exclude && IsDesktopType(x, top)) return top;
    for (Window inner : Children(x, top)) {
      if (inner != exclude && IsDesktopType(x, inner)) return inner;
    }
  }
  return 0;
}

XWindowId X11ShellWindows::IconWindow() {
  if (display_ == nullptr) return 0;
  // A window that still exists is kept without a new search. A failed search stores 0, so the next
  // call searches again.
  if (cached_ != 0 && WindowExists(*display_, cached_)) return cached_;
  cached_ = FindDesktopIconWindow(*display_, own_);
  return cached_;
}

void X11ShellWindows::Sync() {
  const XWindowId icons = IconWindow();
  // Without built_, a first call that finds no icon window would match the initial bound_ of 0 and
  // leave the tree unmade.
  if (built_ && icons == bound_) return;
  // Destroying the top window takes its two descendants along, and the new ones get fresh handles.
  if (built_) model_.Destroy(progman_);
  progman_ = model_.Create(shellclass::Progman);
  const ShellWindow defView = model_.Create(shellclass::DefView, progman_);
  list_view_ = model_.Create(shellclass::ListView, defView, kept_visible_);
  bound_ = icons;
  built_ = true;
}

ShellWindow X11ShellWindows::NextTopLevel(ShellWindow after, std::string_view cls) {
  Sync();
  return model_.NextTopLevel(after, cls);
}

ShellWindow X11ShellWindows::FindChild(ShellWindow parent, std::string_view cls) {
  Sync();
  return model_.FindChild(parent, cls);
}

bool X11ShellWindows::IsWindow(ShellWindow w) {
  Sync();
  return model_.IsWindow(w);
}

bool X11ShellWindows::IsVisible(ShellWindow w) {
  Sync();
  if (w != list_view_ || bound_ == 0) return model_.IsVisible(w);
  XWindowAttributes attrs;
  bool ok = false;
  display_->TrapErrors([&] { ok = XGetWindowAttributes(display_->Native(), bound_, &attrs) != 0; });
  // A window mapped under an unmapped ancestor is IsUnviewable, which counts as visible here. If
  // the query fails, the last state asked for through Show answers.
  return ok ? attrs.map_state != IsUnmapped : kept_visible_;
}

void X11ShellWindows::Show(ShellWindow w, bool visible) {
  Sync();
  model_.Show(w, visible);
  if (w != list_view_) return;
  // Remembered even when a real window is bound, since Sync gives this state to the next list view
  // it makes.
  kept_visible_ = visible;
  if (bound_ == 0) return;
  display_->TrapErrors([&] {
    if (visible) {
      XMapWindow(display_->Native(), bound_);
    } else {
      XUnmapWindow(display_->Native(), bound_);
    }
  });
  display_->Flush();
}

void RestoreStaticWallpaper(X11Display& x, HostWindow* host) {
  if (host) host->Hide();
  const Window root = x.Root();
  for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    auto pixmap = ReadLongs(x, root, property, XA_PIXMAP, 1);
    // An unusable property moves on to the next name; the first pixmap accepted without an error
    // ends the loop.
    if (pixmap.empty() || pixmap[0] == 0) continue;
    // A stale or foreign pixmap only costs a trapped error.
    if (x.TrapErrors([&] { XSetWindowBackgroundPixmap(x.Native(), root, pixmap[0]); }) == 0) break;
  }
  // Zero width and height reach to the window's edges, so the whole root is repainted.
  XClearArea(x.Native(), root, 0, 0, 0, 0, True);
  x.Sync();
}

}  // namespace sys
