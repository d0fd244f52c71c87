// A renderer-thread trial plays the embedded scene's frames; a close or a
// pause that gives those frames up leaves no timing behind, so no count is
// chosen on frames that did no work.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document/resource_modules.h"
#include "player/render_thread_probe.h"
#include "scene/render/frame_stop.h"

namespace {

TEST(ThreadProbe, TrialFramesGivenUpTimeNothing) {
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  player::ThreadProbeTarget target;
  target.width = 64;
  target.height = 36;
  std::string renderer;
  const std::optional<double> played = player::TimeTrialFrames(target, &renderer);
  ASSERT_TRUE(played) << "the trial plays the scene on " << renderer;
  EXPECT_GE(*played, 0.0);

  FrameStop stop;
  stop.RequestStop();
  ScopedFrameStop installed(&stop);
  EXPECT_EQ(player::TimeTrialFrames(target, &renderer), std::nullopt);
}

}  // namespace
