#pragma once
// The host window the scene is drawn into: on the desktop a window of type
// _NET_WM_WINDOW_TYPE_DESKTOP kept below everything, on every workspace and
// out of the taskbar and pager, covering all monitors; for previewing an
// ordinary window. Its class is "KVXManager" either way.
//
// The graphics layer creates its window surface on NativeDisplay() and
// Native().
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys/event_loop.h"
#include "platform/sys/monitor.h"
#include "platform/sys/x11_display.h"

namespace sys {

inline constexpr std::string_view kHostWindowClass = "KVXManager";

struct HostWindowOptions {
  Rect area;                    // root-window coordinates; empty: the monitors' bounding box
  bool desktop = true;          // false: an ordinary window for previewing
  std::string title = std::string(kHostWindowClass);
  unsigned long visualId = 0;   // a visual the graphics layer asks for; 0: the screen's default
};

class HostWindow {
 public:
  // Created hidden; Show maps it. The display must outlive the window.
  static std::unique_ptr<HostWindow> Create(X11Display& display, const HostWindowOptions& options,
                                            std::string* error = nullptr);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  XWindowId Native() const { return window_; }
  _XDisplay* NativeDisplay() const { return display_.Native(); }
  X11Display& Connection() const { return display_; }
  bool IsDesktop() const { return desktop_; }
  // The window's visual, for matching a surface configuration to it.
  unsigned long VisualId() const { return visualId_; }

  void Show();
  void Hide();
  bool IsShown() const { return shown_; }
  // Below its siblings, so a file manager's icon window stays above it.
  void LowerToBottom();
  // The last size the server reported (configure events), else the created one.
  Rect Area() const { return area_; }
  void SetArea(const Rect& area);

  // Turns this window's events into messages of `loop`: exposure -> Paint,
  // the window manager's close request -> Close. The display must be
  // attached to the same loop.
  void Attach(EventLoop& loop);

 private:
  HostWindow(X11Display& display) : display_(display) {}
  void OnEvent(const _XEvent& e);

  X11Display& display_;
  XWindowId window_ = 0;
  unsigned long colormap_ = 0;
  unsigned long visualId_ = 0;
  bool desktop_ = true;
  bool shown_ = false;
  Rect area_;
  EventLoop* loop_ = nullptr;
  uint64_t listener_ = 0;
};

}  // namespace sys
