#pragma once
// Chooses the software renderer's thread count for this scene on this
// machine: the scene's first frames are played offscreen, at the size the
// player draws, with each candidate count in turn (smallest first), for a
// few rounds, and platform/gfx is told the count to make the player's
// device with. The candidates go up to half the CPUs the process may use
// (its affinity and a cgroup's quota, not the machine's cores). Nothing is
// measured when the user set LP_NUM_THREADS or the driver is not a
// software one. Each trial also measures the renderer's blended fill, from
// which the player sizes the frame's drawn area.
//
// A close or a pause gives the trial under way up: it times nothing, and
// the trials go on from it when they are run again (the player runs them
// again at the resume); nothing is chosen until every trial the rounds
// need has been timed.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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
// Trials of each count tried, and each count's frame time the median of
// its trials: a moment of load elsewhere sways one trial, not the choice.
inline constexpr int kProbeRounds = 3;

// What one trial gave.
struct TrialOutcome {
  enum class Kind {
    Timed,     // frameSeconds (and fillRate when it could be measured)
    GivenUp,   // a close or a pause came meanwhile: nothing timed
    NoDevice,  // no device, not a software renderer, or the scene did not open: the trials end
  };
  Kind kind = Kind::NoDevice;
  double frameSeconds = 0;
  double fillRate = 0;  // blended pixels a second; 0: not measured
};
using TrialTimer = std::function<TrialOutcome(uint32_t threads)>;

struct ThreadProbeResult {
  std::vector<gfx::ThreadTrial> trials;  // each count tried with its median frame time
  uint32_t chosen = 0;  // 0: nothing was chosen (the driver's default holds)
  double fillRate = 0;  // the chosen count's median fill; 0: not measured
  uint32_t givenUp = 0;  // trials given up and played again
  std::string renderer;
};

// The trials over `candidates` (smallest first) in rounds. The first round
// tries the counts in turn up to the first whose frame keeps the interval,
// the next rounds try those counts again; then, as long as no count's
// median keeps the interval and larger counts are left, the next count is
// tried kProbeRounds times. The choice is made on the medians alone
// (gfx::ChooseRenderThreads).
class ThreadTrials {
 public:
  enum class State {
    Running,  // not run yet, or given up: Run goes on from the trial given up
    Done,     // Result() holds the choice (none when a trial had no device)
  };

  ThreadTrials(std::vector<uint32_t> candidates, double intervalSeconds);

  // Plays the trials left with `timer`, until all are timed, one has no
  // device, or one is given up (it is played again by the next Run).
  State Run(const TrialTimer& timer);
  State GetState() const { return state_; }
  // The medians so far and, once done, the choice.
  const ThreadProbeResult& Result() const { return result_; }
  void SetRenderer(std::string renderer) { result_.renderer = std::move(renderer); }

 private:
  // The trials of the next stage of the rounds; false when none is left.
  bool PlanMore();
  void Summarise();

  std::vector<uint32_t> candidates_;
  double interval_;
  std::vector<std::vector<double>> times_, fills_;
  std::deque<size_t> queue_;  // the trials still to play, by candidate index
  bool firstRound_ = true;
  size_t tried_ = 0;  // the counts the rounds go over, from the smallest
  uint32_t givenUp_ = 0;
  State state_ = State::Running;
  ThreadProbeResult result_;
};

// One trial: the median time of the scene's timed frames on a new
// offscreen device with the renderer threads as set now, and the device's
// blended fill rate measured after them. NoDevice when there is no device,
// it is not a software renderer or the scene cannot be opened; GivenUp
// when a frame was given up (a close or a pause came meanwhile, or had
// come before).
TrialOutcome TimeTrialFrames(const ThreadProbeTarget& target, std::string* renderer);

// Runs the trials left of `trials` on the scene's frames (TimeTrialFrames),
// each count set through gfx::SetRenderThreads; done, the choice is handed
// to gfx::SetRenderThreads. Running: a trial was given up; the trials'
// displays are let go meanwhile. A test's `timer` times the trials instead
// and sets no count. Runs before the player's own device exists (no other
// context may live).
ThreadTrials::State ProbeRenderThreads(const ThreadProbeTarget& target, ThreadTrials& trials,
                                       const TrialTimer& timer = {});
// The trials a player of this machine runs: gfx::RenderThreadCandidates of
// the usable CPUs, at the target's interval.
ThreadTrials MakeThreadTrials(const ThreadProbeTarget& target);

// The trials until done or given up, with the result as it stands.
ThreadProbeResult RunThreadTrials(const std::vector<uint32_t>& candidates, double intervalSeconds,
                                  const TrialTimer& timeFrames);
// "driftpane: 2 renderer threads (...)" for the log.
std::string DescribeProbe(const ThreadProbeResult& result);

}  // namespace player
