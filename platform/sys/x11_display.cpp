/*
 * Owns one Xlib connection: it opens it, caches atoms, reads the monitor layout and passes X
 * events to registered listeners. Attach registers ProcessEvents with an event loop, and Detach
 * takes it out again. X errors arrive later than the requests that caused them, at one
 * process-wide handler, which records them for a trap in progress on the same thread or else
 * prints them and carries on.
 */
#include "platform/sys/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace sys {

namespace {

// Xlib's error handler is process-wide; a trap in progress collects errors.
thread_local int* g_trap = nullptr;

int OnXError(Display* display, XErrorEvent* e) {
  if (g_trap != nullptr) {
    // Only the first error of a trap is kept: codes 3 and then 9 leave 3.
    if (*g_trap == 0) *g_trap = e->error_code;
    return 0;
  }
  char text[256] = {};
  XGetErrorText(display, e->error_code, text, sizeof text);
  std::fprintf(stderr, "driftpane: X error: %s (request %d.%d, resource 0x%lx)\n", text, e->request_code,
               e->minor_code, e->resourceid);
  return 0;
}

void InstallErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(OnXError); });
}

}  // namespace

std::unique_ptr<X11Display> X11Display::Open(const char* name, std::string* error) {
  InstallErrorHandler();
  Display* d = XOpenDisplay(name);
  if (d == nullptr) {
    if (error) {
      // With a null name Xlib takes the display from DISPLAY, so the message shows that instead.
      const char* shown = name ? name : std::getenv("DISPLAY");
      *error = std::string("cannot open X display ") + (shown ? shown : "(DISPLAY is not set)");
    }
    return nullptr;
  }
  std::unique_ptr<X11Display> x(new X11Display());
  x->display_ = d;
  x->screen_ = DefaultScreen(d);
  x->root_ = RootWindow(d, x->screen_);
  return x;
}

X11Display::~X11Display() {
  // The loop has to let go of the descriptor before XCloseDisplay closes it.
  Detach();
  if (display_) XCloseDisplay(display_);
}

int X11Display::ConnectionFd() const { return ConnectionNumber(display_); }

XAtomId X11Display::Atom(const char* name) {
  for (const auto& [n, a] : atoms_) {
    if (n == name) return a;
  }
  // False creates the atom if the server lacks it. Atoms last as long as the server runs, so the
  // cached value stays good for this connection.
  const XAtomId a = XInternAtom(display_, name, False);
  atoms_.emplace_back(name, a);
  return a;
}

MonitorList X11Display::QueryMonitors() {
  MonitorList list;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5: version 1.4 falls through to the whole-screen entry below, 1.5
  // and 2.0 pass.
  if (XRRQueryExtension(display_, &eventBase, &errorBase) && XRRQueryVersion(display_, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
      const XRRMonitorInfo& m = info[i];
      if (m.width <= 0 || m.height <= 0) continue;
      Monitor mon;
      // The rectangle holds edges, not sizes: a monitor 1920 wide at x 1920 ends at 3840.
      mon.rect = Rect{m.x, m.y, m.x + m.width, m.y + m.height};
      mon.primary = m.primary != 0;
      if (m.name != 0) {
        char* n = XGetAtomName(display_, m.name);
        if (n) {
          mon.name = n;
          XFree(n);
        }
      }
      list.push_back(std::move(mon));
    }
    if (info) XRRFreeMonitors(info);
  }
  // Callers get at least one monitor, even without RandR.
  if (list.empty()) {
    Monitor whole;
    whole.rect = Rect{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    whole.primary = true;
    list.push_back(whole);
  }
  return list;
}

uint64_t X11Display::AddListener(EventListener listener) {
  const uint64_t id = nextListener_++;
  listeners_.push_back(Listener{id, std::make_shared<EventListener>(std::move(listener))});
  return id;
}

void X11Display::RemoveListener(uint64_t id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->id != id) continue;
    // Erasing now would shift the entries ProcessEvents is indexing, so only the function is
    // dropped and the entry goes after the dispatch.
    if (dispatching_ > 0) {
      it->fn.reset();
      compact_ = true;
    } else {
      listeners_.erase(it);
    }
    return;
  }
}

void X11Display::Attach(EventLoop& loop) {
  Detach();
  loop_ = &loop;
  // Xlib reads ahead, so queued events must be served before sleeping, and
  // requests must be flushed before the loop waits.
  watch_ = loop.WatchFd(
      ConnectionFd(), POLLIN, [this](short) { ProcessEvents(); },
      [this] { return XEventsQueued(display_, QueuedAfterFlush) > 0; });
}

void X11Display::Detach() {
  if (loop_ && watch_) loop_->Unwatch(watch_);
  loop_ = nullptr;
  watch_ = 0;
}

void X11Display::ProcessEvents() {
  while (XPending(display_) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    // A listener may add or remove listeners: entries keep their places
    // meanwhile, and the one running is held until it returns.
    ++dispatching_;
    // The count is taken first, so a listener added during this event starts with the next one.
    // Indexing survives the vector growing.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
      const std::shared_ptr<EventListener> fn = listeners_[i].fn;
      if (fn) (*fn)(e);
    }
    // If a listener calls ProcessEvents itself, the depth reaches 2 and only the outermost call
    // compacts.
    if (--dispatching_ == 0 && compact_) {
      compact_ = false;
      std::erase_if(listeners_, [](const Listener& l) { return !l.fn; });
    }
  }
}

void X11Display::Flush() { XFlush(display_); }

void X11Display::Sync() { XSync(display_, False); }

int X11Display::TrapErrors(const std::function<void()>& fn) {
  // Brings in errors of earlier requests before the trap starts; the second sync brings in those
  // of fn before it ends.
  XSync(display_, False);
  int code = 0;
  // Restoring the outer trap lets traps nest, with inner errors going to the inner one only.
  int* previous = g_trap;
  g_trap = &code;
  fn();
  XSync(display_, False);
  g_trap = previous;
  return code;
}

}  // namespace sys
