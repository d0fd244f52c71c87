#pragma once
// SIGINT and SIGTERM as Close messages of the event loop, so a terminated
// player leaves the way it does when closed (scene stopped, wallpaper back).
#include <cstdint>

#include "platform/sys/event_loop.h"

namespace player {

class SignalWatch {
 public:
  // Blocks both signals in the calling thread (threads started afterwards
  // inherit that) and reads them from a signal descriptor in `loop`, which
  // must outlive the watch.
  explicit SignalWatch(sys::EventLoop& loop);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool Active() const { return fd_ >= 0; }
  uint64_t Received() const { return received_; }

 private:
  sys::EventLoop& loop_;
  int fd_ = -1;
  sys::EventLoop::WatchId watch_ = 0;
  uint64_t received_ = 0;
  bool restoreMask_ = false;
  unsigned char oldMask_[128] = {};  // sigset_t, kept opaque here
};

}  // namespace player
