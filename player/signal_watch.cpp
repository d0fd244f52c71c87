/*
 * Turns SIGINT and SIGTERM into Close messages by blocking their normal delivery and reading them
 * from a descriptor the event loop watches. If blocking or opening fails, the constructor returns
 * early, and the destructor undoes just the steps that succeeded.
 */
#include "player/signal_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>

namespace player {

// The whole sigset_t is copied into the 128 bytes of oldMask_.
static_assert(sizeof(sigset_t) <= 128);

SignalWatch::SignalWatch(sys::EventLoop& loop) : loop_(loop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigset_t old;
  if (pthread_sigmask(SIG_BLOCK, &set, &old) != 0) return;
  std::memcpy(oldMask_, &old, sizeof old);
  restoreMask_ = true;
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) return;
  watch_ = loop_.WatchFd(fd_, POLLIN, [this](short) {
    signalfd_siginfo info;
    // The descriptor is non-blocking, so the loop ends when nothing is pending.
    while (read(fd_, &info, sizeof info) == ssize_t(sizeof info)) {
      ++received_;
      loop_.Post(sys::msg::Close);
    }
  });
}

SignalWatch::~SignalWatch() {
  // Unwatched before closing, so the loop never polls a closed descriptor.
  if (watch_) loop_.Unwatch(watch_);
  if (fd_ >= 0) {
    // Take what is still pending: unblocked, it would end the process the
    // default way on the way out.
    signalfd_siginfo info;
    while (read(fd_, &info, sizeof info) == ssize_t(sizeof info)) ++received_;
    close(fd_);
  }
  if (restoreMask_) {
    sigset_t old;
    std::memcpy(&old, oldMask_, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
}

}  // namespace player
