/*
 * Runs frames on a device it owns: check or recover the device, move the scene, draw, present. The
 * clock feeds a pausable time that both scene callbacks receive. lostNotified_ ties the loss paths
 * together, so one loss is announced once, whether a frame check, Present or destruction meets it.
 */
#include "player/frame_driver.h"

#include <chrono>

#include "scene/render/frame_stop.h"

namespace player {

FrameDriver::FrameDriver() {
  const auto start = std::chrono::steady_clock::now();
  clock_ = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

// May run the lost callback, so whatever that callback captures must outlive the driver.
FrameDriver::~FrameDriver() { DestroyDevice(); }

void FrameDriver::SetCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

void FrameDriver::SetClock(Clock clock) {
  if (clock) clock_ = std::move(clock);
}

bool FrameDriver::CreateDevice(const DeviceFactory& factory, std::string* error) {
  DestroyDevice();
  std::string why;
  device_ = factory ? factory(&why) : nullptr;
  if (!device_) {
    if (error) *error = why.empty() ? "no drawing device" : why;
    return false;
  }
  lostNotified_ = false;
  if (callbacks_.deviceCreated) callbacks_.deviceCreated(*device_);
  ++stats_.resets;
  if (callbacks_.deviceReset) callbacks_.deviceReset(*device_);
  return true;
}

void FrameDriver::DestroyDevice() {
  if (!device_) return;
  // Skipped when this loss was already announced. Otherwise the callback runs while the device
  // still exists, so resources can be released before it.
  if (!lostNotified_ && callbacks_.deviceLost) {
    ++stats_.losses;
    callbacks_.deviceLost();
  }
  device_.reset();
}

double FrameDriver::Now() const { return clock_(); }

// Pause at 10 s and this stays at 10; resume at 14 and pausedTotal_ becomes 4, so clock time 15
// gives 11.
double FrameDriver::Time() const {
  const double now = timePaused_ ? pausedAt_ : Now();
  return now - pausedTotal_;
}

void FrameDriver::Pause(bool pauseTime, bool pauseRendering) {
  if (pauseTime && !timePaused_) {
    pausedAt_ = Now();
    timePaused_ = true;
  } else if (!pauseTime && timePaused_) {
    pausedTotal_ += Now() - pausedAt_;
    timePaused_ = false;
  }
  renderingPaused_ = pauseRendering;
}

bool FrameDriver::Recover() {
  if (device_->TestCooperativeLevel() == gfx::DeviceStatus::Ok) return true;
  if (!lostNotified_) {
    lostNotified_ = true;
    ++stats_.losses;
    if (callbacks_.deviceLost) callbacks_.deviceLost();
  }
  // Refused while the scene still holds render targets; tried again next frame.
  if (!device_->Reset()) return false;
  lostNotified_ = false;
  ++stats_.resets;
  if (callbacks_.deviceReset) callbacks_.deviceReset(*device_);
  return device_->TestCooperativeLevel() == gfx::DeviceStatus::Ok;
}

bool FrameDriver::Render3DEnvironment() {
  if (!device_ || renderingPaused_ || !Recover()) {
    ++stats_.skipped;
    return false;
  }
  const double t = Time();
  // The first frame has no predecessor and gets 0. A replaced clock may step back, hence the clamp
  // below.
  const double elapsed = haveLastTime_ ? t - lastTime_ : 0.0;
  lastTime_ = t;
  haveLastTime_ = true;
  if (callbacks_.frameMove) callbacks_.frameMove(t, elapsed < 0 ? 0.0 : elapsed);
  if (callbacks_.frameRender && !FrameGivenUp()) callbacks_.frameRender(*device_, t);
  // Asked again because either callback may have run into the stop; after a stop in frameMove,
  // drawing is skipped too.
  if (FrameGivenUp()) {
    ++stats_.givenUp;
    return false;
  }
  if (device_->Present() != gfx::DeviceStatus::Ok && !lostNotified_) {
    // Lost while presenting: release now, reset before the next frame.
    lostNotified_ = true;
    ++stats_.losses;
    if (callbacks_.deviceLost) callbacks_.deviceLost();
  }
  ++stats_.frames;
  return true;
}

}  // namespace player
