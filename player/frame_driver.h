#pragma once
// The frame driver: owns the drawing device and runs one frame at a time
// through the player's callbacks, in the order the engine was written for:
// device created, then reset (also after every loss), frame move with the
// absolute time in seconds, frame render, present. A lost device is noticed
// before a frame (or by Present): the lost callback runs once, then the
// device is reset and the reset callback runs before the next frame is drawn.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/device.h"

namespace player {

class FrameDriver {
 public:
  using DeviceFactory = std::function<std::unique_ptr<gfx::Device>(std::string* error)>;
  using Clock = std::function<double()>;  // seconds, never decreasing

  struct Callbacks {
    std::function<void(gfx::Device&)> deviceCreated;
    std::function<void(gfx::Device&)> deviceReset;
    std::function<void()> deviceLost;
    std::function<void(double time, double elapsed)> frameMove;
    std::function<void(gfx::Device&, double time)> frameRender;
  };

  struct Stats {
    uint64_t frames = 0;   // frames rendered and presented
    uint64_t losses = 0;   // lost callbacks run
    uint64_t resets = 0;   // reset callbacks run (the first one at creation included)
    uint64_t skipped = 0;  // frames not drawn: paused, no device, or reset refused
    uint64_t givenUp = 0;  // frames stopped part way (the thread's FrameStop) and not shown
  };

  FrameDriver();
  ~FrameDriver();
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  void SetCallbacks(Callbacks callbacks);
  // Replaces the steady clock (headless runs as fast as possible use a clock
  // that advances by the frame interval).
  void SetClock(Clock clock);

  // Makes the device and runs the created and reset callbacks. False with a
  // message when the factory fails.
  bool CreateDevice(const DeviceFactory& factory, std::string* error = nullptr);
  // Runs the lost callback and destroys the device.
  void DestroyDevice();
  gfx::Device* Device() const { return device_.get(); }

  // One frame. False when nothing was drawn, or when the thread's frame
  // stop gave it up part way (it is not presented: the last frame stays).
  bool Render3DEnvironment();

  // Paused time stands still (the absolute time skips the pause); paused
  // rendering draws no frames.
  void Pause(bool pauseTime, bool pauseRendering);
  bool IsTimePaused() const { return timePaused_; }
  bool IsRenderingPaused() const { return renderingPaused_; }

  // Absolute time of the next frame move.
  double Time() const;
  const Stats& GetStats() const { return stats_; }

 private:
  double Now() const;
  // True when the device is usable (reset after a loss when needed).
  bool Recover();

  Callbacks callbacks_;
  Clock clock_;
  std::unique_ptr<gfx::Device> device_;
  bool lostNotified_ = false;
  bool timePaused_ = false;
  bool renderingPaused_ = false;
  double pausedAt_ = 0;
  double pausedTotal_ = 0;
  double lastTime_ = 0;
  bool haveLastTime_ = false;
  Stats stats_;
};

}  // namespace player
