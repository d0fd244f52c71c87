#pragma once
// The size a window's configure events last reported, kept beside the window
// in Xlib's own table of per-window data: a lookup in the client, no request
// to the server. The host window writes it as the events arrive; the GL
// window surface reads it at each Present instead of asking the server for
// the surface's size (two round trips a frame).
//
// Header only, with Xlib's headers: include it after the project's own.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace sys::x11 {

inline XContext ConfiguredSizeContext() {
  // Named, so every part of the process finds the same table.
  static const XContext context = XStringToContext("driftpane-configured-size");
  return context;
}

inline void PublishConfiguredSize(Display* display, Window window, int width, int height) {
  const uintptr_t packed = (uintptr_t(uint16_t(width)) << 16) | uint16_t(height);
  XSaveContext(display, window, ConfiguredSizeContext(), reinterpret_cast<XPointer>(packed));
}

inline void ForgetConfiguredSize(Display* display, Window window) {
  XDeleteContext(display, window, ConfiguredSizeContext());
}

// False for a window nobody published (one not made by the host window).
inline bool FindConfiguredSize(Display* display, Window window, int* width, int* height) {
  XPointer data = nullptr;
  if (XFindContext(display, window, ConfiguredSizeContext(), &data) != 0) return false;
  const uintptr_t packed = reinterpret_cast<uintptr_t>(data);
  *width = int((packed >> 16) & 0xFFFF);
  *height = int(packed & 0xFFFF);
  return true;
}

}  // namespace sys::x11
