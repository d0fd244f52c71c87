#pragma once
// The connection to the X server: atoms, the monitor list from XRandR, the
// event stream handed to listeners from the event loop, and trapping of
// protocol errors (Xlib's default handler would end the process).
//
// Xlib's own headers are kept out of this one (their macros clash with other
// code); the handles are Xlib's types: _XDisplay* is Display*.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/event_loop.h"
#include "platform/sys/monitor.h"

struct _XDisplay;
union _XEvent;

namespace sys {

using XWindowId = unsigned long;
using XAtomId = unsigned long;

class X11Display {
 public:
  using EventListener = std::function<void(const _XEvent&)>;

  // `name` null: $DISPLAY. Null result (with a reason) when no server answers.
  static std::unique_ptr<X11Display> Open(const char* name = nullptr, std::string* error = nullptr);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  _XDisplay* Native() const { return display_; }
  int Screen() const { return screen_; }
  XWindowId Root() const { return root_; }
  int ConnectionFd() const;
  XAtomId Atom(const char* name);

  // XRandR monitors (XRRGetMonitors), primary flagged; without RandR 1.5 or
  // without any monitor, one monitor of the screen's size.
  MonitorList QueryMonitors();

  // Listeners see every event, in order, from ProcessEvents. One added while
  // an event is handed out sees the next event on; one removed sees no more.
  uint64_t AddListener(EventListener listener);
  void RemoveListener(uint64_t id);
  // Watches the connection in `loop` (which must outlive the attachment);
  // events are handed out from there.
  void Attach(EventLoop& loop);
  void Detach();
  void ProcessEvents();

  void Flush();
  void Sync();
  // Runs `fn` with protocol errors collected instead of reported; returns the
  // first error code seen (0: none).
  int TrapErrors(const std::function<void()>& fn);

 private:
  X11Display() = default;

  _XDisplay* display_ = nullptr;
  int screen_ = 0;
  XWindowId root_ = 0;
  EventLoop* loop_ = nullptr;
  EventLoop::WatchId watch_ = 0;
  uint64_t nextListener_ = 1;
  // Shared, so a listener removed while events are handed out lives until it
  // returns; removed entries are dropped once no event is being handed out.
  struct Listener {
    uint64_t id;
    std::shared_ptr<EventListener> fn;
  };
  std::vector<Listener> listeners_;
  int dispatching_ = 0;
  bool compact_ = false;
  std::vector<std::pair<std::string, XAtomId>> atoms_;
};

}  // namespace sys
