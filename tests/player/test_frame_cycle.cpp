/*
 * Checks the player's frame path on a device that records its calls, from monitor geometry to
 * recovery after a lost device. A typical test sets up a PlayerRig with a monitor list and a
 * window rectangle, loads a scene and calls Render3DEnvironment, then reads the outcome from
 * LastPasses, the driver's statistics and the recorded calls. Tests that count calls of one frame
 * clear the records just before it, so that creation and loading do not add to the counts. The
 * current player, device and render context are process-wide state, so they are also checked
 * before creation, after a failure and after a reset.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "document/zq_error.h"
#include "player/settings.h"
#include "player_test_util.h"
#include "scene/render/render_context.h"

using player::FramePass;
using player::MakeViewRect;
using playertest::Mon;
using playertest::PlayerRig;

namespace {

// The arguments are left, top, right, bottom, while the vertices run bottom left, top left, bottom
// right, top right. Window y grows downwards, so b is the larger value.
void ExpectView(const QuadVertexSet& q, float l, float t, float r, float b) {
  EXPECT_FLOAT_EQ(q[0].x, l);
  EXPECT_FLOAT_EQ(q[0].y, b);
  EXPECT_FLOAT_EQ(q[1].x, l);
  EXPECT_FLOAT_EQ(q[1].y, t);
  EXPECT_FLOAT_EQ(q[2].x, r);
  EXPECT_FLOAT_EQ(q[2].y, b);
  EXPECT_FLOAT_EQ(q[3].x, r);
  EXPECT_FLOAT_EQ(q[3].y, t);
}

TEST(Monitors, BoundingRectHoldsOriginAndNegativeMonitors) {
  EXPECT_EQ(player::GetMonitorsBoundingRect({}), (sys::Rect{0, 0, 0, 0}));
  // Mon takes four edges, not a size: the left monitor is 1280 wide and 1024 high, and the box
  // starts at its corner.
  EXPECT_EQ(player::GetMonitorsBoundingRect({Mon(-1280, -200, 0, 824), Mon(0, 0, 1920, 1080)}),
            (sys::Rect{-1280, -200, 1920, 1080}));
  // A layout away from the origin still starts there: the host window sits at (0, 0).
  EXPECT_EQ(player::GetMonitorsBoundingRect({Mon(100, 50, 900, 650)}), (sys::Rect{0, 0, 900, 650}));
  // Width and height are taken separately: 1920 comes from the first monitor and 1440 from the
  // second, which is 1280 wide. No single monitor has the resulting size.
  EXPECT_EQ(player::GetLargestMonitorSize({Mon(0, 0, 1920, 1080), Mon(1920, 0, 3200, 1440)}),
            (sys::Rect{0, 0, 1920, 1440}));
}

// Two monitors, the left one at negative x: the bounding box starts there and
// each pass is fitted into its monitor's part of the window.
TEST(FrameRender, TwoMonitorsWithFitDrawTwoClippedPasses) {
  PlayerRig rig;
  // The window is as large as the bounding box, -1280 to 1920 across and 1080 high, but its own
  // coordinates start at 0.
  ASSERT_TRUE(rig.Init({Mon(-1280, 0, 0, 1024), Mon(0, 0, 1920, 1080)}, sys::Rect{0, 0, 3200, 1080}));
  rig.player.LoadFromResource(player::kSceneResourceId);
  rig.player.SetPicturePosition(player::kPicFit);
  // The scene plays in a render context of its own, current on this thread.
  ASSERT_NE(rig.player.SceneContext(), nullptr);
  EXPECT_EQ(RenderContextSlot::Get(), rig.player.SceneContext());
  EXPECT_EQ(rig.player.Bounding(), (sys::Rect{-1280, 0, 1920, 1080}));
  rig.device->ClearRecords();
  ASSERT_TRUE(rig.driver.Render3DEnvironment());

  const auto& passes = rig.player.LastPasses();
  ASSERT_EQ(passes.size(), 2u);
  // Views are in window coordinates, the monitor's edges minus the box's corner: -1280 to 0
  // becomes 0 to 1280, and 0 to 1920 becomes 1280 to 3200.
  ExpectView(passes[0].view, 0, 0, 1280, 1024);
  ExpectView(passes[1].view, 1280, 0, 3200, 1080);
  for (const FramePass& p : passes) {
    EXPECT_TRUE(p.perMonitor);
    // A plane keeps the points where its dot product with (x, y, z, 1) is not negative. Plane 0
    // keeps x >= 0, and plane 1, (-1, 0, 0, w), keeps x <= w.
    EXPECT_EQ(p.clip0, math::Vec4(1, 0, 0, 0));
    EXPECT_EQ(p.clip1.x, -1.0f);
    EXPECT_EQ(p.clip1.y, 0.0f);
    EXPECT_EQ(p.clip1.z, 0.0f);
  }
  // The picture x of each monitor's right edge. The test scene shows an
  // 800 x 600 picture: it fills the width of
  // the 1280 x 1024 monitor and has bars on the 1920 x 1080 one (fitted width
  // 1440 from x = 240).
  EXPECT_FLOAT_EQ(passes[0].clip1.w, 800.0f);
  // About 933.3 in picture units. It lies beyond the picture's 800 because the bar on the right
  // belongs to this monitor too.
  EXPECT_FLOAT_EQ(passes[1].clip1.w, (1920.0f - 240.0f) * 800.0f / 1440.0f);
  // One clear serves both passes; a second one over the whole window would wipe out the monitor
  // drawn first.
  EXPECT_EQ(rig.CountCalls("Clear(1, 0xFF000000, 1.000000)"), 1u);
  // 3 is a bit mask that turns on planes 0 and 1 together, once for each pass.
  EXPECT_EQ(rig.CountCalls("SetRenderState(ClipPlaneEnable, 3)"), 2u);
  EXPECT_EQ(rig.CountCalls("SetRenderState(ClipPlaneEnable, 0)"), 2u);
  EXPECT_EQ(rig.CountCalls("SetClipPlane(0, 1.000000, 0.000000, 0.000000, 0.000000)"), 2u);
  // Clipping is off again after the frame.
  EXPECT_EQ(rig.device->GetRenderState(gfx::RenderState::ClipPlaneEnable), 0u);
  // Alpha is never written.
  EXPECT_EQ(rig.device->GetRenderState(gfx::RenderState::ColorWriteEnable), 7u);
}

// Stretching spans all monitors with a single picture, and with one monitor there is nothing to
// split, so neither case needs clipping.
TEST(FrameRender, StretchOrOneMonitorDrawOneFullWindowPass) {
  struct Case {
    sys::MonitorList monitors;
    int32_t picPos;
  } cases[] = {
      {{Mon(-1280, 0, 0, 1024), Mon(0, 0, 1920, 1080)}, player::kPicStretch},
      {{Mon(0, 0, 3200, 1080)}, player::kPicFit},
      {{Mon(0, 0, 3200, 1080)}, player::kPicFill},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps scene, position and records from carrying over. The window is
    // 3200 x 1080 each time, so one expected view fits the three cases.
    PlayerRig rig;
    ASSERT_TRUE(rig.Init(c.monitors, sys::Rect{0, 0, 3200, 1080}));
    rig.player.LoadFromResource(player::kSceneResourceId);
    rig.player.SetPicturePosition(c.picPos);
    rig.device->ClearRecords();
    ASSERT_TRUE(rig.driver.Render3DEnvironment());
    ASSERT_EQ(rig.player.LastPasses().size(), 1u);
    EXPECT_FALSE(rig.player.LastPasses()[0].perMonitor);
    ExpectView(rig.player.LastPasses()[0].view, 0, 0, 3200, 1080);
    EXPECT_EQ(rig.CountCalls("SetRenderState(ClipPlaneEnable, 3)"), 0u);
  }
}

TEST(FrameRender, NoSceneClearsToBlackAndDrawsNoPass) {
  PlayerRig rig;
  ASSERT_TRUE(rig.Init({Mon(0, 0, 320, 200)}, sys::Rect{0, 0, 320, 200}));
  rig.device->ClearRecords();
  // A frame without a scene still counts as rendered: the result is true and the window is
  // cleared, so no old picture stays.
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  EXPECT_TRUE(rig.player.LastPasses().empty());
  EXPECT_EQ(rig.CountCalls("Clear(1, 0xFF000000, 1.000000)"), 1u);
}

TEST(FrameDriver, CreationRunsCreatedThenResetAndSetsProcessState) {
  PlayerRig rig;
  // Constructing the rig is not enough to make its player current; Init does that.
  EXPECT_EQ(player::CurrentPlayer(), nullptr);
  ASSERT_TRUE(rig.Init({Mon(0, 0, 1920, 1080), Mon(1920, 0, 3200, 1440)}, sys::Rect{0, 0, 3200, 1440}));
  EXPECT_EQ(player::CurrentPlayer(), &rig.player);
  EXPECT_EQ(CurrentDevice(), rig.device);
  // The request follows the largest width and the largest height over both monitors, 1920 and
  // 1440, not the 3200 of the window.
  EXPECT_EQ(GetCaptureSizeRequest().width, 1920u);
  EXPECT_EQ(GetCaptureSizeRequest().height, 1440u);
  EXPECT_EQ(GetCaptureSizeRequest().factor, 2u);
  // Creation itself counts as the first reset, which is why the loss tests below expect 2 after
  // one recovery.
  EXPECT_EQ(rig.driver.GetStats().resets, 1u);
  EXPECT_EQ(rig.driver.GetStats().losses, 0u);
}

TEST(FrameDriver, FailedDeviceCreationLeavesNoCurrentPlayer) {
  player::FrameDriver driver;
  player::WallpaperPlayer p;
  player::WallpaperPlayer::DeviceTarget t;
  t.monitors = {Mon(0, 0, 10, 10)};
  // The factory reports failure by a null device and a text; InitDevice must hand that text on
  // unchanged.
  t.makeDevice = [](std::string* e) -> std::unique_ptr<gfx::Device> {
    *e = "no GL";
    return nullptr;
  };
  std::string why;
  EXPECT_FALSE(p.InitDevice(driver, t, &why));
  EXPECT_EQ(why, "no GL");
  EXPECT_EQ(player::CurrentPlayer(), nullptr);
  // A driver without a device refuses the frame by returning false.
  EXPECT_FALSE(driver.Render3DEnvironment());
}

TEST(FrameDriver, FrameMoveGetsAbsoluteTimeAndPauseStopsIt) {
  player::FrameDriver driver;
  double now = 10.0;
  // The test's own clock makes the times exact; changing now moves the driver's time without
  // waiting.
  driver.SetClock([&] { return now; });
  std::vector<double> times;
  int renders = 0;
  player::FrameDriver::Callbacks callbacks;
  callbacks.frameMove = [&](double t, double) { times.push_back(t); };
  callbacks.frameRender = [&](gfx::Device&, double) { ++renders; };
  driver.SetCallbacks(callbacks);
  ASSERT_TRUE(driver.CreateDevice(playertest::RecordingFactory(nullptr)));
  EXPECT_TRUE(driver.Render3DEnvironment());
  now = 10.5;
  EXPECT_TRUE(driver.Render3DEnvironment());
  driver.Pause(true, true);
  now = 20.0;
  // A paused frame returns false and runs neither callback, so it adds nothing to times or
  // renders.
  EXPECT_FALSE(driver.Render3DEnvironment());
  // Time stood still from 10.5 until this call at 20.0. The next frame, 0.25 later, therefore gets
  // 10.75 and not 20.25.
  driver.Pause(false, false);
  now = 20.25;
  EXPECT_TRUE(driver.Render3DEnvironment());
  EXPECT_EQ(times, (std::vector<double>{10.0, 10.5, 10.75}));  // the pause is skipped
  EXPECT_EQ(renders, 3);
}

// A lost device: the lost callback once, a reset, then the scene is loaded
// again from its start and keeps the user's picture position and volume.
TEST(DeviceLoss, ResetReloadsSceneAndKeepsPicturePosition) {
  PlayerRig rig;
  ASSERT_TRUE(rig.Init({Mon(0, 0, 640, 400), Mon(640, 0, 1280, 400)}, sys::Rect{0, 0, 1280, 400}));
  rig.player.LoadFromResource(player::kSceneResourceId);
  rig.player.SetPicturePosition(player::kPicFit);
  rig.player.ApplyVolume(40, false);
  ASSERT_TRUE(rig.driver.Render3DEnvironment());
  EXPECT_EQ(rig.player.SceneLoads(), 1u);

  rig.device->SimulateLoss();
  // One call does the whole recovery: loss, reset, reload and a drawn frame.
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  EXPECT_EQ(rig.driver.GetStats().losses, 1u);
  EXPECT_EQ(rig.driver.GetStats().resets, 2u);
  EXPECT_EQ(rig.player.SceneLoads(), 2u);
  EXPECT_TRUE(rig.player.HasScene());
  EXPECT_EQ(rig.player.ResourceId(), player::kSceneResourceId);
  EXPECT_EQ(rig.player.PicturePosition(), player::kPicFit);
  EXPECT_EQ(rig.player.Volume(), 40);
  EXPECT_FALSE(rig.player.Muted());
  // Two passes show that the fit position is in effect again on both monitors, not merely
  // remembered.
  EXPECT_EQ(rig.player.LastPasses().size(), 2u);
  EXPECT_EQ(CurrentDevice(), rig.device);
}

TEST(DeviceLoss, ResetWaitsUntilRenderTargetsAreReleased) {
  PlayerRig rig;
  ASSERT_TRUE(rig.Init({Mon(0, 0, 64, 64)}, sys::Rect{0, 0, 64, 64}));
  rig.player.LoadFromResource(player::kSceneResourceId);
  // The test holds this render target itself, so the player cannot release it, and the reset has
  // to wait.
  auto target = rig.device->CreateTexture(16, 16, 1, gfx::UsageRenderTarget, gfx::Format::A8R8G8B8);
  ASSERT_TRUE(target);
  rig.device->SimulateLoss();
  EXPECT_FALSE(rig.driver.Render3DEnvironment());
  EXPECT_FALSE(rig.driver.Render3DEnvironment());
  EXPECT_EQ(rig.driver.GetStats().losses, 1u);  // told once, not every frame
  EXPECT_EQ(rig.driver.GetStats().resets, 1u);
  // Dropping the last reference is what lets the next frame reset the device and load the scene
  // again.
  target.reset();
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  EXPECT_EQ(rig.driver.GetStats().resets, 2u);
  EXPECT_EQ(rig.player.SceneLoads(), 2u);
}

TEST(DeviceLoss, ReloadThatThrowsShowsBlackInsteadOfDying) {
  PlayerRig rig;
  ASSERT_TRUE(rig.Init({Mon(0, 0, 64, 64)}, sys::Rect{0, 0, 64, 64}));
  int opened = 0;
  player::SceneOpeners openers = playertest::TestSceneOpeners();
  openers.fromResource = [&](int32_t) {
    // The first opening succeeds and the one after the reset throws, so the failure falls inside a
    // frame and not in LoadFromResource.
    if (++opened > 1) ThrowWrongFormat();
    return playertest::OpenTestScene();
  };
  rig.player.SetSceneOpeners(openers);
  rig.player.LoadFromResource(player::kSceneResourceId);
  rig.device->SimulateLoss();
  // Capturing starts before the frame because the reload prints its error during that call.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot open file: Wrong file format."), std::string::npos) << err;
  EXPECT_FALSE(rig.player.HasScene());
  EXPECT_EQ(rig.player.SceneContext(), nullptr);
  EXPECT_EQ(RenderContextSlot::Get(), nullptr);  // never a dangling context
  EXPECT_TRUE(rig.player.LastPasses().empty());
  // The records were not cleared in this test, so earlier clears may count too; hence at least
  // one.
  EXPECT_GE(rig.CountCalls("Clear(1, 0xFF000000, 1.000000)"), 1u);
  // Later frames go on, black.
  EXPECT_TRUE(rig.driver.Render3DEnvironment());
}

TEST(ViewRect, CornersInStripOrder) {
  // Four different edges reveal any swapped corner or axis.
  const QuadVertexSet q = MakeViewRect(10, 20, 30, 40);
  ExpectView(q, 10, 20, 30, 40);
  EXPECT_FLOAT_EQ(q[0].v, 1.0f);  // texture coordinates stay the set's own
  EXPECT_FLOAT_EQ(q[3].u, 1.0f);
}

}  // namespace
