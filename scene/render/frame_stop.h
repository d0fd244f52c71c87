#pragma once
// A frame that can be given up. The player installs a FrameStop on its
// drawing thread for the length of each frame; the frame's long loops (the
// objects of a slide, the quads of a batch, the steps of a warm-up) ask
// FrameStopRequested() between items and, once it is true, skip the rest
// of their work, leaving every item either done or untouched. A frame given
// up is not shown. So a close, a pause or a signal that arrives while a
// document's frame is slow takes effect at the next item, not when the
// frame ends.
#include <atomic>
#include <chrono>
#include <functional>

class FrameStop {
 public:
  // Asked at most once per kPollInterval while the frame runs: true when
  // the frame must be given up (the player serves its descriptors there
  // and looks for a close or a pause).
  using Poll = std::function<bool()>;
  static constexpr std::chrono::milliseconds kPollInterval{10};

  void SetPoll(Poll poll) { poll_ = std::move(poll); }
  // Thread-safe.
  void RequestStop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }
  // A new frame: nothing asked yet; the first poll comes one interval on.
  void Restart();
  // The request, or the poll's answer once its interval has passed.
  bool Check();

 private:
  std::atomic<bool> stop_{false};
  Poll poll_;
  std::chrono::steady_clock::time_point next_poll_{};
  bool polling_ = false;
};

// The calling thread's stop for a scope; the previous one comes back after.
class ScopedFrameStop {
 public:
  explicit ScopedFrameStop(FrameStop* stop);
  ~ScopedFrameStop();
  ScopedFrameStop(const ScopedFrameStop&) = delete;
  ScopedFrameStop& operator=(const ScopedFrameStop&) = delete;

 private:
  FrameStop* previous_;
};

// Whether the calling thread's frame is to be given up; false without an
// installed stop.
bool FrameStopRequested();
// Whether it was given up, without polling (the end of the frame asks).
bool FrameGivenUp();
