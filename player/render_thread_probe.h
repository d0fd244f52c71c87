#pragma once
// Chooses the software renderer's thread count for this scene on this
// machine: the scene's first frames are played offscreen, at the size the
// player draws, with each candidate count in turn (smallest first, stopping
// at the first that keeps the frame interval), for a few rounds, and
// platform/gfx is told the count to make the player's device with. The
// candidates go up to half the CPUs the process may use (its affinity and
// a cgroup's quota, not the machine's cores). Nothing is measured when the
// user set LP_NUM_THREADS or the driver is not a software one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/render_threads.h"
#include "platform/sys/monitor.h"

namespace player {

struct ThreadProbeTarget {
  sys::MonitorList monitors;
  uint32_t width = 0, height = 0;  // the window (or offscreen frame)
  int32_t picturePosition = 2;
  std::optional<std::filesystem::path> sceneFile;  // none: the embedded scene
  double intervalSeconds = 0;  // the frame timer's; 0 for frames back to back
};

// Frames played per count: the first ones make the programs the scene
// needs, the rest are timed.
inline constexpr int kProbeWarmFrames = 2;
inline constexpr int kProbeTimedFrames = 3;
// Rounds of trials, each count once a round in turn, and each count's frame
// time the median of its rounds: a moment of load elsewhere sways one round,
// not the choice.
inline constexpr int kProbeRounds = 3;

struct ThreadProbeResult {
  std::vector<gfx::ThreadTrial> trials;
  uint32_t chosen = 0;  // 0: nothing was chosen (the driver's default holds)
  std::string renderer;
};

// Measures, chooses and hands the choice to gfx::SetRenderThreads. Runs
// before the player's own device exists (no other context may live).
ThreadProbeResult ProbeRenderThreads(const ThreadProbeTarget& target);

// One trial: the median time of the scene's timed frames on a new
// offscreen device with the renderer threads as set now; none when there is
// no device, it is not a software renderer, the scene cannot be opened or a
// frame was given up (a close or a pause came meanwhile).
std::optional<double> TimeTrialFrames(const ThreadProbeTarget& target, std::string* renderer);

// The rounds over `candidates` (smallest first) with `timeFrames` giving
// one trial's frame time for a count (none: no device, stop), and the
// choice from the counts' medians. The first round stops at the first count
// that keeps the interval; the later ones try the counts it tried.
using TrialTimer = std::function<std::optional<double>(uint32_t threads)>;
ThreadProbeResult RunThreadTrials(const std::vector<uint32_t>& candidates, double intervalSeconds,
                                  const TrialTimer& timeFrames);
// "driftpane: 2 renderer threads (...)" for the log.
std::string DescribeProbe(const ThreadProbeResult& result);

}  // namespace player
