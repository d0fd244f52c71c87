// Frame time and CPU time per frame of the player headless: one monitor at
// 1920x1080, and two monitors side by side (3840x1080, picture position Fit,
// one clipped pass per monitor). CPU time is the whole process's, so the
// software rasteriser's threads count too.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/budget_check.h"
#include "bench/least_times.h"
#include "platform/gfx/gl_device.h"
#include "player/frame_driver.h"
#include "player/settings.h"
#include "player/wallpaper_player.h"
#include "scene/render/current_device.h"
#include "scene/slides/slide_show.h"

namespace {

// Sets up a player on a headless device, then times one rendered frame per iteration. The surface
// is the monitors' bounding box moved to the origin: rects 0..1920 and 1920..3840 give w = 3840, h
// = 1080.
void RunFrames(benchmark::State& state, const sys::MonitorList& monitors, int32_t picPos) {
  const sys::Rect box = player::GetMonitorsBoundingRect(monitors);
  const uint32_t w = uint32_t(box.Width()), h = uint32_t(box.Height());
  player::FrameDriver driver;
  auto p = std::make_unique<player::WallpaperPlayer>();
  player::WallpaperPlayer::DeviceTarget target;
  target.monitors = monitors;
  target.windowRect = sys::Rect{0, 0, int32_t(w), int32_t(h)};
  target.makeDevice = [w, h](std::string* error) -> std::unique_ptr<gfx::Device> {
    return gfx::GlDevice::CreateHeadless(w, h, error);
  };
  std::string why;
  if (!p->InitDevice(driver, target, &why)) {
    state.SkipWithError(("no headless GL device: " + why).c_str());
    return;
  }
  p->LoadFromResource(player::kSceneResourceId);
  p->SetPicturePosition(picPos);
  auto* gl = dynamic_cast<gfx::GlDevice*>(driver.Device());
  // The clock starts on entering this loop, so creating the device and loading the scene stay out
  // of the times.
  for (auto _ : state) {
    driver.Render3DEnvironment();
    if (gl) gl->Finish();
  }
  // One item is one frame, so the reported items per second are frames per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Read before the player is released below; it describes the last frame only.
  state.counters["passes"] = double(p->LastPasses().size());
  if (p->Root()) bench::RowMeetsBudget(state, *p->Root()->DocResManager());
  // The order matters: the player goes while its device still exists, then the device, then the
  // global pointer, so the next benchmark starts with no stale device.
  p.reset();
  driver.DestroyDevice();
  SetCurrentDevice(nullptr);
}

void BM_Frame1920x1080(benchmark::State& state) {
  RunFrames(state, {sys::Monitor{sys::Rect{0, 0, 1920, 1080}, "", true}}, player::kPicFill);
}

void BM_Frame3840x1080TwoMonitors(benchmark::State& state) {
  // Rects hold edges, not sizes: the second monitor spans 1920 to 3840, thus 1920 wide.
  RunFrames(state,
            {sys::Monitor{sys::Rect{0, 0, 1920, 1080}, "", true}, sys::Monitor{sys::Rect{1920, 0, 3840, 1080}, "", false}},
            player::kPicFit);
}

BENCHMARK(BM_Frame1920x1080)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Frame3840x1080TwoMonitors)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Asked after the run, since the rows' budget checks happen inside it; the result becomes the
  // exit code.
  return bench::BudgetStatus();
}
