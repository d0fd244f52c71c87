// Background effects against the frame's drawn area, on the recording
// device: an effect over the whole picture takes what a pass of its program
// costs over a screen of the target it is drawn into for each draw, one that
// reads the background its take too, a grid effect as much over the box of
// its corner points; an effect past the area draws nothing that frame and
// takes no background, and the next frame has the whole area again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/light/light_effects.h"
#include "effects/tint/tint_effects.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/pass_budget.h"
#include "scene/render/view_state.h"
#include "scene/resman/document_budget.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

class EffectDrawnArea : public ::testing::Test {
 protected:
  EffectDrawnArea() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    // A screen is the 1280 x 720 output.
    scope.context.SetupView(0, 0, 1280, 720, 1280, 720, 1280, 720, kPictureFit, false);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1280, 720));
  }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }

  // One frame of the effects in their order: the draws of each.
  std::vector<size_t> Frame(const std::vector<std::unique_ptr<ZQ_ABObj>>& objects) {
    Budget().StartFrame();
    for (const auto& o : objects) o->Update(0.1);
    std::vector<size_t> draws;
    for (const auto& o : objects) {
      device.ClearRecords();
      o->Draw(layer);
      draws.push_back(device.Draws().size());
    }
    return draws;
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

// A light blend over the whole picture that screens the background.
std::unique_ptr<ZQ_ABObj> ScreenLight() {
  ZQ_LightFX_II fx;
  fx.BlendMode().SetValue(1);
  return fx.CreateRenderObject();
}

// Day to night on the grid over the given box (the "Main" technique).
std::unique_ptr<ZQ_ABObj> NightBox(float right, float bottom) {
  ZQ_DayToNight fx;
  fx.Corners().Corner(0).Store({0, 0, 0});
  fx.Corners().Corner(1).Store({0, bottom, 0});
  fx.Corners().Corner(2).Store({right, 0, 0});
  fx.Corners().Corner(3).Store({right, bottom, 0});
  return fx.CreateRenderObject();
}

TEST_F(EffectDrawnArea, AnEffectOverThePictureTakesItsTakeAndAScreenAndPastTheAreaNone) {
  std::vector<std::unique_ptr<ZQ_ABObj>> effects;
  for (int i = 0; i < 3; ++i) effects.push_back(ScreenLight());
  // Room for two: each its take and its pass.
  const double each = kEffectTakeCost + kEffectPassCost;
  Budget().SetDrawnLimit(2.0 * each + 0.5);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const std::vector<size_t> draws = Frame(effects);
    EXPECT_EQ(draws, (std::vector<size_t>{1, 1, 0}));
    EXPECT_EQ(effects[0]->NeedsBackground(), 1);
    EXPECT_EQ(effects[2]->NeedsBackground(), 0) << "an effect that does not draw takes no background";
    EXPECT_DOUBLE_EQ(Budget().DrawnLimit() - Budget().DrawnLeft(), 2.0 * each + 0.5);
  }
}

TEST_F(EffectDrawnArea, IntoTheCaptureAnEffectTakesItsPixels) {
  auto effect = ScreenLight();
  Budget().SetDrawnLimit(100.0);
  Budget().StartFrame();
  // Drawn into a capture at twice the screen: the take and the pass.
  Budget().SetTargetScale(4.0);
  effect->Update(0.1);
  EXPECT_DOUBLE_EQ(Budget().DrawnLimit() - Budget().DrawnLeft(), 4.0 * kEffectTakeCost + 4.0 * kEffectPassCost);
}

TEST_F(EffectDrawnArea, AGridEffectTakesTheBoxOfItsCornerPoints) {
  std::vector<std::unique_ptr<ZQ_ABObj>> effects;
  for (int i = 0; i < 5; ++i) effects.push_back(NightBox(640, 360));
  // A quarter of the screen each and a quad's own cost, at a pass's cost:
  // four of them.
  const double quad = DocumentBudget::kQuadPixels / (1280.0 * 720.0);
  Budget().SetDrawnLimit(kEffectPassCost * (1.0 + 4.0 * quad));
  EXPECT_EQ(Frame(effects), (std::vector<size_t>{1, 1, 1, 1, 0}));
  // Corner points far outside the picture cover the screen, once.
  std::vector<std::unique_ptr<ZQ_ABObj>> huge;
  for (int i = 0; i < 3; ++i) huge.push_back(NightBox(2147483647.0f, 2147483647.0f));
  Budget().SetDrawnLimit(2.0 * kEffectPassCost * (1.0 + quad));
  EXPECT_EQ(Frame(huge), (std::vector<size_t>{1, 1, 0}));
}

}  // namespace
