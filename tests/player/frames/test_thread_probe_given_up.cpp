// A renderer-thread trial plays the embedded scene's frames and measures
// the renderer's fill; a close or a pause that gives those frames up (or
// came before) leaves no timing behind, so no count is chosen on frames
// that did no work.
#include <gtest/gtest.h>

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
  const player::TrialOutcome played = player::TimeTrialFrames(target, &renderer);
  ASSERT_EQ(played.kind, player::TrialOutcome::Kind::Timed) << "the trial plays the scene on " << renderer;
  EXPECT_GE(played.frameSeconds, 0.0);
  EXPECT_GT(played.fillRate, 0.0) << "and measures the renderer's fill";

  FrameStop stop;
  stop.RequestStop();
  ScopedFrameStop installed(&stop);
  const player::TrialOutcome stopped = player::TimeTrialFrames(target, &renderer);
  EXPECT_EQ(stopped.kind, player::TrialOutcome::Kind::GivenUp);
  EXPECT_EQ(stopped.frameSeconds, 0.0);
}

}  // namespace
