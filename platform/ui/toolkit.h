#pragma once
// The desktop toolkit behind a plain interface. It is opened once and served
// from the program's event loop: its descriptors and timeouts join the loop's
// one ppoll(), so the loop still sleeps until the next timer or event. The
// message box is built on it; the tray icon, its menu, the settings dialog
// and notifications join the same way, each in a header of its own that
// takes the Toolkit.
#include <memory>
#include <string>

namespace sys {
class EventLoop;
}

namespace ui {

class Toolkit {
 public:
  // Opens the toolkit on the default display and attaches it to `loop`,
  // which must outlive it. Null, with the reason in `why`, when the display
  // cannot be reached or a toolkit is open already (one at a time). The
  // toolkit itself is initialised once per process: a display that failed
  // once is not tried again.
  static std::unique_ptr<Toolkit> Open(sys::EventLoop& loop, std::string* why = nullptr);
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  sys::EventLoop& Loop() const { return loop_; }
  // Runs what the toolkit has ready now (a closed window taken off the
  // screen, say) and sends it to the display; never waits.
  void Flush();

 private:
  class Source;
  Toolkit(sys::EventLoop& loop, std::unique_ptr<Source> source);

  sys::EventLoop& loop_;
  std::unique_ptr<Source> source_;
};

}  // namespace ui
