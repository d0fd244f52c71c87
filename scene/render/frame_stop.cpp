/*
 * Combines a stop flag that stays set until Restart with a rate-limited poll, reached through a
 * thread-local pointer that scopes save and restore.
 */
#include "scene/render/frame_stop.h"

namespace {
thread_local FrameStop* t_frameStop = nullptr;
}  // namespace

void FrameStop::Restart() {
  stop_.store(false);
  next_poll_ = std::chrono::steady_clock::now() + kPollInterval;
}

bool FrameStop::Check() {
  if (stop_.load()) return true;
  // The poll runs callbacks of its own: none of them polls again.
  if (!poll_ || polling_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_poll_) return false;
  next_poll_ = now + kPollInterval;
  polling_ = true;
  const bool stop = poll_();
  polling_ = false;
  if (stop) stop_.store(true);
  // Reads the flag again because RequestStop may have been called while the poll ran.
  return stop_.load();
}

// Passing null hides an outer stop for the scope.
ScopedFrameStop::ScopedFrameStop(FrameStop* stop) : previous_(t_frameStop) { t_frameStop = stop; }

ScopedFrameStop::~ScopedFrameStop() { t_frameStop = previous_; }

bool FrameStopRequested() { return t_frameStop && t_frameStop->Check(); }

bool FrameGivenUp() { return t_frameStop && t_frameStop->StopRequested(); }
