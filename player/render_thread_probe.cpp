#include "player/render_thread_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "document/zq_error.h"
#include "platform/gfx/fill_rate.h"
#include "platform/gfx/gl_device.h"
#include "platform/sys/cpu_count.h"
#include "player/frame_driver.h"
#include "player/wallpaper_player.h"
#include "scene/render/current_device.h"
#include "scene/render/frame_stop.h"

namespace player {

namespace {

// The median of the timed frames: the interval is to be kept frame after
// frame, and the least would promise more than the next frames give.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

TrialOutcome TimeTrialFrames(const ThreadProbeTarget& target, std::string* renderer) {
  TrialOutcome result;
  // A stop that came before the trial: nothing is made for it.
  if (FrameStopRequested()) {
    result.kind = TrialOutcome::Kind::GivenUp;
    return result;
  }
  FrameDriver driver;
  const double step = target.intervalSeconds > 0 ? target.intervalSeconds : 0.03;
  double clock = 0;
  driver.SetClock([&clock] { return clock; });
  auto p = std::make_unique<WallpaperPlayer>();
  p->SetQuietLoadFailures(true);
  WallpaperPlayer::DeviceTarget device;
  device.monitors = target.monitors;
  device.windowRect = sys::Rect{0, 0, int32_t(target.width), int32_t(target.height)};
  device.makeDevice = [w = target.width, h = target.height](std::string* error) -> std::unique_ptr<gfx::Device> {
    return gfx::GlDevice::CreateHeadless(w, h, error);
  };
  auto* gl = p->InitDevice(driver, device) ? dynamic_cast<gfx::GlDevice*>(driver.Device()) : nullptr;
  if (gl) *renderer = gl->Renderer();
  if (gl && gfx::IsSoftwareRenderer(*renderer)) {
    try {
      if (target.sceneFile) {
        p->OpenSceneFile(*target.sceneFile);
        p->FinishSceneFileLoad();
      } else {
        p->LoadFromResource(kSceneResourceId);
      }
      p->SetPicturePosition(target.picturePosition);
      std::vector<double> times;
      bool givenUp = false;
      for (int i = 0; i < kProbeWarmFrames + kProbeTimedFrames && !givenUp; ++i) {
        const auto start = std::chrono::steady_clock::now();
        driver.Render3DEnvironment();
        gl->Finish();
        clock += step;
        // A frame given up for a close or a pause took no real time: it
        // times nothing, and the count it tried is not chosen on it.
        givenUp = FrameGivenUp();
        if (i >= kProbeWarmFrames)
          times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      if (givenUp) {
        result.kind = TrialOutcome::Kind::GivenUp;
      } else {
        result.kind = TrialOutcome::Kind::Timed;
        result.frameSeconds = Median(std::move(times));
        // With the scene's programs made and its frames drawn, on the
        // threads of this count.
        result.fillRate = gfx::MeasureFillRate(*gl, target.width, target.height).pixelsPerSecond;
      }
    } catch (const ZQ_Error&) {
      // The player's own load says why.
    } catch (const std::exception&) {
    }
  }
  p.reset();
  driver.DestroyDevice();
  SetCurrentDevice(nullptr);
  return result;
}

ThreadTrials::ThreadTrials(std::vector<uint32_t> candidates, double intervalSeconds)
    : candidates_(std::move(candidates)), interval_(intervalSeconds), times_(candidates_.size()),
      fills_(candidates_.size()) {
  for (size_t i = 0; i < candidates_.size(); ++i) queue_.push_back(i);
}

ThreadTrials::State ThreadTrials::Run(const TrialTimer& timer) {
  if (state_ == State::Done) return state_;
  for (;;) {
    if (queue_.empty() && !PlanMore()) break;
    const size_t i = queue_.front();
    const TrialOutcome t = timer(candidates_[i]);
    if (t.kind == TrialOutcome::Kind::GivenUp) {
      ++givenUp_;
      Summarise();
      return state_;
    }
    if (t.kind == TrialOutcome::Kind::NoDevice) break;
    queue_.pop_front();
    times_[i].push_back(t.frameSeconds);
    if (t.fillRate > 0) fills_[i].push_back(t.fillRate);
    // The first round goes no further than a count that keeps the interval.
    if (firstRound_ && gfx::KeepsInterval({candidates_[i], t.frameSeconds}, interval_)) {
      queue_.clear();
      tried_ = i + 1;
    }
  }
  state_ = State::Done;
  Summarise();
  return state_;
}

bool ThreadTrials::PlanMore() {
  if (firstRound_) {
    firstRound_ = false;
    if (tried_ == 0) tried_ = candidates_.size();
    for (int round = 1; round < kProbeRounds; ++round)
      for (size_t i = 0; i < tried_; ++i) queue_.push_back(i);
    if (!queue_.empty()) return true;
  }
  // One frame kept the interval, perhaps by chance: when no median does,
  // the next count is tried as often as the others.
  for (size_t i = 0; i < tried_; ++i)
    if (!times_[i].empty() && gfx::KeepsInterval({candidates_[i], Median(times_[i])}, interval_)) return false;
  if (tried_ >= candidates_.size()) return false;
  for (int round = 0; round < kProbeRounds; ++round) queue_.push_back(tried_);
  ++tried_;
  return true;
}

void ThreadTrials::Summarise() {
  result_.trials.clear();
  for (size_t i = 0; i < candidates_.size(); ++i)
    if (!times_[i].empty()) result_.trials.push_back({candidates_[i], Median(times_[i])});
  result_.chosen = 0;
  result_.fillRate = 0;
  result_.givenUp = givenUp_;
  if (state_ != State::Done) return;
  result_.chosen = gfx::ChooseRenderThreads(result_.trials, interval_);
  for (size_t i = 0; i < candidates_.size(); ++i)
    if (candidates_[i] == result_.chosen && !fills_[i].empty()) result_.fillRate = Median(fills_[i]);
}

ThreadTrials MakeThreadTrials(const ThreadProbeTarget& target) {
  if (gfx::RenderThreadsSetByUser() || target.width == 0 || target.height == 0) return ThreadTrials({}, 0);
  return ThreadTrials(gfx::RenderThreadCandidates(sys::UsableCpuCount()), target.intervalSeconds);
}

ThreadTrials::State ProbeRenderThreads(const ThreadProbeTarget& target, ThreadTrials& trials,
                                       const TrialTimer& timer) {
  if (trials.GetState() == ThreadTrials::State::Done) return trials.GetState();
  std::string renderer;
  // A test's timer plays nothing: the process's count is left alone.
  const ThreadTrials::State state = trials.Run([&](uint32_t n) {
    if (timer) return timer(n);
    gfx::SetRenderThreads(n);
    return TimeTrialFrames(target, &renderer);
  });
  if (!renderer.empty()) trials.SetRenderer(std::move(renderer));
  if (state == ThreadTrials::State::Done && !timer) gfx::SetRenderThreads(trials.Result().chosen);
  // The trials' display and its threads are not needed any more, nor
  // while a pause lasts.
  gfx::ReleaseUnusedDisplays();
  return state;
}

ThreadProbeResult RunThreadTrials(const std::vector<uint32_t>& candidates, double intervalSeconds,
                                  const TrialTimer& timeFrames) {
  ThreadTrials trials(candidates, intervalSeconds);
  trials.Run(timeFrames);
  return trials.Result();
}

std::string DescribeProbe(const ThreadProbeResult& result) {
  std::string s = "driftpane: " + std::to_string(result.chosen) + " renderer thread" + (result.chosen == 1 ? "" : "s") +
                  " (frame time";
  for (size_t i = 0; i < result.trials.size(); ++i) {
    char b[48];
    std::snprintf(b, sizeof b, "%s %u: %.0f ms", i ? "," : "", result.trials[i].threads,
                  result.trials[i].frameSeconds * 1e3);
    s += b;
  }
  if (result.givenUp) {
    s += "; " + std::to_string(result.givenUp) + (result.givenUp == 1 ? " trial" : " trials") +
         " given up for a pause or a close and played again";
  }
  s += "; LP_NUM_THREADS=N sets the count)";
  return s;
}

}  // namespace player
