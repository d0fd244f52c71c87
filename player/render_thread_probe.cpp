#include "player/render_thread_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "document/zq_error.h"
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

std::optional<double> TimeTrialFrames(const ThreadProbeTarget& target, std::string* renderer) {
  FrameDriver driver;
  const double step = target.intervalSeconds > 0 ? target.intervalSeconds : 0.03;
  double clock = 0;
  driver.SetClock([&clock] { return clock; });
  std::optional<double> result;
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
      if (!givenUp) result = Median(std::move(times));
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

ThreadProbeResult RunThreadTrials(const std::vector<uint32_t>& candidates, double intervalSeconds,
                                  const TrialTimer& timeFrames) {
  ThreadProbeResult r;
  std::vector<std::vector<double>> times(candidates.size());
  size_t tried = candidates.size();
  bool failed = false;
  for (int round = 0; round < kProbeRounds && !failed; ++round) {
    for (size_t i = 0; i < tried; ++i) {
      const std::optional<double> t = timeFrames(candidates[i]);
      if (!t) {
        failed = true;
        break;
      }
      times[i].push_back(*t);
      if (round == 0 && gfx::KeepsInterval({candidates[i], *t}, intervalSeconds)) {
        tried = i + 1;
        break;
      }
    }
  }
  for (size_t i = 0; i < candidates.size(); ++i)
    if (!times[i].empty()) r.trials.push_back({candidates[i], Median(times[i])});
  r.chosen = gfx::ChooseRenderThreads(r.trials, intervalSeconds);
  return r;
}

ThreadProbeResult ProbeRenderThreads(const ThreadProbeTarget& target) {
  if (gfx::RenderThreadsSetByUser() || target.width == 0 || target.height == 0) return {};
  std::string renderer;
  ThreadProbeResult r = RunThreadTrials(gfx::RenderThreadCandidates(sys::UsableCpuCount()), target.intervalSeconds,
                                        [&](uint32_t n) {
                                          gfx::SetRenderThreads(n);
                                          return TimeTrialFrames(target, &renderer);
                                        });
  r.renderer = renderer;
  gfx::SetRenderThreads(r.chosen);
  // The trials' display and its threads are not needed any more.
  gfx::ReleaseUnusedDisplays();
  return r;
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
  s += "; LP_NUM_THREADS=N sets the count)";
  return s;
}

}  // namespace player
