// The renderer-thread trials play the embedded scene's frames; a close or a
// pause that gives those frames up leaves no timing behind, so no count is
// chosen on frames that did no work.
#include <gtest/gtest.h>

#include "document/resource_modules.h"
#include "platform/gfx/render_threads.h"
#include "player/render_thread_probe.h"
#include "scene/render/frame_stop.h"

namespace {

player::ThreadProbeTarget SmallTarget() {
  player::ThreadProbeTarget t;
  t.width = 64;
  t.height = 36;
  return t;
}

TEST(ThreadProbe, TrialFramesGivenUpChooseNothing) {
  ASSERT_TRUE(LoadModule(u"common_res.dll")) << "common_res.dll is not beside the test";
  const player::ThreadProbeResult played = player::ProbeRenderThreads(SmallTarget());
  EXPECT_FALSE(played.trials.empty()) << "the trials play the scene";
  EXPECT_NE(played.chosen, 0u);

  FrameStop stop;
  stop.RequestStop();
  player::ThreadProbeResult givenUp;
  {
    ScopedFrameStop installed(&stop);
    givenUp = player::ProbeRenderThreads(SmallTarget());
  }
  EXPECT_TRUE(givenUp.trials.empty());
  EXPECT_EQ(givenUp.chosen, 0u) << "the driver's default holds";
  gfx::SetRenderThreads(0);
}

}  // namespace
