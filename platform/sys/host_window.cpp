/*
 * Creates one X11 window, unmapped at first, and turns its events into loop messages. Create
 * settles area, visual and colormap, makes the window, sets the properties a window manager reads
 * and publishes the size. Attach registers a listener on the display, through which OnEvent posts
 * Paint and Close and keeps area_ current. SetArea stores the clamped rectangle at once; the next
 * ConfigureNotify replaces it with what the server reports.
 */
#include "platform/sys/host_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/sys/x11_window_size.h"

namespace sys {

namespace {

constexpr int32_t kMaxWindowSize = 32767;

// X refuses a window with a zero side, so each becomes at least 1 while the top left corner stays.
// A 0 x 40000 area at (10, 20) becomes {10, 20, 11, 32787}.
Rect ClampArea(Rect r) {
  const int32_t w = std::clamp(r.Width(), 1, kMaxWindowSize);
  const int32_t h = std::clamp(r.Height(), 1, kMaxWindowSize);
  return Rect{r.left, r.top, r.left + w, r.top + h};
}

// Xlib reads format-32 data as an array of C longs, even where long has 64 bits, so the ids are
// copied into Atom before the cast.
void SetAtomList(X11Display& x, Window w, const char* property, const std::vector<XAtomId>& atoms) {
  std::vector<Atom> values(atoms.begin(), atoms.end());
  XChangeProperty(x.Native(), w, x.Atom(property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void SetCardinal(X11Display& x, Window w, const char* property, unsigned long value) {
  XChangeProperty(x.Native(), w, x.Atom(property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

void SetUtf8(X11Display& x, Window w, const char* property, const std::string& text) {
  XChangeProperty(x.Native(), w, x.Atom(property), x.Atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Create(X11Display& x, const HostWindowOptions& options, std::string* error) {
  Display* d = x.Native();
  std::unique_ptr<HostWindow> host(new HostWindow(x));
  host->desktop_ = options.desktop;

  Rect area = options.area;
  // An empty or inverted area takes the monitors' box; a preview gets at most 1280 x 720 at the
  // origin. An all-zero box ends up as 1 x 1 in ClampArea.
  if (area.Width() <= 0 || area.Height() <= 0) {
    area = BoundingRect(x.QueryMonitors());
    if (!options.desktop) area = Rect{0, 0, std::min(area.Width(), 1280), std::min(area.Height(), 720)};
  }
  area = ClampArea(area);
  host->area_ = area;

  Visual* visual = DefaultVisual(d, x.Screen());
  int depth = DefaultDepth(d, x.Screen());
  if (options.visualId != 0) {
    XVisualInfo want{};
    want.visualid = options.visualId;
    want.screen = x.Screen();
    int n = 0;
    XVisualInfo* found = XGetVisualInfo(d, VisualIDMask | VisualScreenMask, &want, &n);
    if (found == nullptr || n == 0) {
      if (error) *error = "the requested X visual does not exist";
      if (found) XFree(found);
      return nullptr;
    }
    visual = found[0].visual;
    depth = found[0].depth;
    XFree(found);
  }
  host->visualId_ = XVisualIDFromVisual(visual);
  host->colormap_ = XCreateColormap(d, x.Root(), visual, AllocNone);

  XSetWindowAttributes attrs{};
  attrs.background_pixel = BlackPixel(d, x.Screen());
  // With a depth or visual unlike the root's, a border or colormap inherited from the parent makes
  // XCreateWindow fail with BadMatch, so both are set explicitly.
  attrs.border_pixel = 0;
  attrs.colormap = host->colormap_;
  attrs.event_mask = ExposureMask | StructureNotifyMask;
  const unsigned long mask = CWBackPixel | CWBorderPixel | CWColormap | CWEventMask;
  int failure = x.TrapErrors([&] {
    host->window_ = XCreateWindow(d, x.Root(), area.left, area.top, static_cast<unsigned>(area.Width()),
                                  static_cast<unsigned>(area.Height()), 0, depth, InputOutput, visual, mask, &attrs);
  });
  // XCreateWindow returns an id before the server has judged the request, so the trapped error
  // decides. The id is cleared so that the destructor, run by this return, does not destroy a
  // window that never existed.
  if (failure != 0 || host->window_ == 0) {
    host->window_ = 0;
    if (error) *error = "cannot create the host window";
    return nullptr;
  }
  const Window w = host->window_;

  XClassHint hint{};
  std::string cls(kHostWindowClass);
  hint.res_name = cls.data();
  hint.res_class = cls.data();
  XSetClassHint(d, w, &hint);
  XStoreName(d, w, options.title.c_str());
  SetUtf8(x, w, "_NET_WM_NAME", options.title);
  SetCardinal(x, w, "_NET_WM_PID", static_cast<unsigned long>(getpid()));

  XSizeHints size{};
  size.flags = USPosition | USSize;
  size.x = area.left;
  size.y = area.top;
  size.width = area.Width();
  size.height = area.Height();
  if (options.desktop) {
    // A fixed size: the window is the desktop, not something to resize.
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = area.Width();
    size.min_height = size.max_height = area.Height();
  }
  XSetWMNormalHints(d, w, &size);

  Atom deleteWindow = static_cast<Atom>(x.Atom("WM_DELETE_WINDOW"));
  XSetWMProtocols(d, w, &deleteWindow, 1);

  if (options.desktop) {
    SetAtomList(x, w, "_NET_WM_WINDOW_TYPE", {x.Atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
    // Writing the state property directly works only while the window is unmapped; afterwards a
    // client has to ask the window manager by message.
    SetAtomList(x, w, "_NET_WM_STATE",
                {x.Atom("_NET_WM_STATE_BELOW"), x.Atom("_NET_WM_STATE_STICKY"),
                 x.Atom("_NET_WM_STATE_SKIP_TASKBAR"), x.Atom("_NET_WM_STATE_SKIP_PAGER")});
    SetCardinal(x, w, "_NET_WM_DESKTOP", 0xFFFFFFFFul);  // every workspace
  } else {
    SetAtomList(x, w, "_NET_WM_WINDOW_TYPE", {x.Atom("_NET_WM_WINDOW_TYPE_NORMAL")});
  }
  x11::PublishConfiguredSize(d, w, area.Width(), area.Height());
  x.Flush();
  return host;
}

HostWindow::~HostWindow() {
  // First, because the listener's lambda holds `this`.
  if (listener_) display_.RemoveListener(listener_);
  Display* d = display_.Native();
  if (window_) {
    x11::ForgetConfiguredSize(d, window_);
    XDestroyWindow(d, window_);
  }
  if (colormap_) XFreeColormap(d, colormap_);
  XFlush(d);
}

void HostWindow::Show() {
  XMapWindow(display_.Native(), window_);
  // A new window starts on top of its siblings and mapping does not change that, so the desktop
  // window is lowered too.
  if (desktop_) XLowerWindow(display_.Native(), window_);
  display_.Flush();
  shown_ = true;
}

void HostWindow::Hide() {
  XUnmapWindow(display_.Native(), window_);
  display_.Flush();
  shown_ = false;
}

void HostWindow::LowerToBottom() {
  XLowerWindow(display_.Native(), window_);
  display_.Flush();
}

void HostWindow::SetArea(const Rect& area) {
  area_ = ClampArea(area);
  XMoveResizeWindow(display_.Native(), window_, area_.left, area_.top, static_cast<unsigned>(area_.Width()),
                    static_cast<unsigned>(area_.Height()));
  display_.Flush();
}

void HostWindow::Attach(EventLoop& loop) {
  loop_ = &loop;
  // A second Attach only switches the loop; another listener would post each message twice.
  if (listener_ == 0) listener_ = display_.AddListener([this](const XEvent& e) { OnEvent(e); });
}

void HostWindow::OnEvent(const XEvent& e) {
  if (e.xany.window != window_ || loop_ == nullptr) return;
  switch (e.type) {
    case Expose:
      // count tells how many Expose events still follow: a burst counting 2, 1, 0 posts one Paint,
      // at the end.
      if (e.xexpose.count == 0) loop_->Post(msg::Paint);
      break;
    case ConfigureNotify:
      area_ = Rect{e.xconfigure.x, e.xconfigure.y, e.xconfigure.x + e.xconfigure.width,
                   e.xconfigure.y + e.xconfigure.height};
      x11::PublishConfiguredSize(display_.Native(), window_, e.xconfigure.width, e.xconfigure.height);
      break;
    case ClientMessage:
      // data.l[0] names a protocol only in a format-32 WM_PROTOCOLS message, so both are checked
      // before it is read.
      if (e.xclient.format == 32 && static_cast<XAtomId>(e.xclient.message_type) == display_.Atom("WM_PROTOCOLS") &&
          static_cast<XAtomId>(e.xclient.data.l[0]) == display_.Atom("WM_DELETE_WINDOW"))
        loop_->Post(msg::Close);
      break;
    default:
      break;
  }
}

}  // namespace sys
