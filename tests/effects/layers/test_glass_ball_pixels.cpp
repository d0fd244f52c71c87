// The glass ball in pixels on the headless GL device: a stripe at the
// capture's centre shows in the ball at its own width, since near the centre
// the bump map's refraction cancels the magnifier; outside the ball the
// gradient shows, and around the glass it meets the background seamlessly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effects/layers/glass_ball.h"
#include "tests/effects/effect_pixels.h"

namespace {

class GlassBallPixels : public EffectPixels {
 protected:
  void SetUp() override { ZQ_GlassBallLight::ResetSharedMotion(); }
  void TearDown() override {
    ZQ_GlassBallLight::ResetSharedMotion();
    EffectPixels::TearDown();
  }
};

// Black with a white 20-pixel stripe at the centre of a 1280-pixel width.
gfx::Color Stripe(uint32_t x, uint32_t) { return x >= 630 && x < 650 ? 0xFFFFFFFFu : 0xFF000000u; }

TEST_F(GlassBallPixels, AStripeAtTheCentreKeepsItsWidthInTheBallOverTheGradient) {
  Open(1280, 720);
  ZQ_GlassBallLight layer;
  layer.GetMotion().SetValue(ZQ_GlassBallLight::kStill);
  layer.ShowHighlightA().SetValue(0);
  layer.ShowHighlightB().SetValue(0);
  layer.GradientTop().SetValue(0x000000FFu);     // red
  layer.GradientBottom().SetValue(0x00FF0000u);  // blue
  Prepare(layer, Stripe);
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  const gfx::Pixels px = Render(layer, none, 0.0f);
  ASSERT_EQ(device->TakeGlError(), 0u);

  // The stripe in the ball's middle row: one run of bright pixels.
  const uint32_t y = 360;
  int first = -1, last = -1;
  for (uint32_t x = 300; x < 980; ++x) {
    if (Channel(px.At(x, y), 8) > 127) {
      if (first < 0) first = int(x);
      last = int(x);
    }
  }
  ASSERT_GE(first, 0) << "the stripe shows in the ball";
  const int wide = last - first + 1;
  EXPECT_NEAR(wide, 20, 2) << "not magnified near the centre";
  EXPECT_NEAR((first + last + 1) / 2.0, 640.0, 1.5);
  for (int x = first; x <= last; ++x) EXPECT_GT(Channel(px.At(uint32_t(x), y), 8), 100) << x;

  // Column 50 lies outside the ball: the gradient from red down to blue.
  int worst = 0;
  for (uint32_t row = 0; row < 720; row += 7) {
    const float t = std::clamp(float(row) / 720.0f * 256.0f - 0.5f, 0.0f, 255.0f);
    const gfx::Color c = px.At(50, row);
    worst = std::max(worst, std::abs(Channel(c, 16) - int(255.0f - t)));
    worst = std::max(worst, std::abs(Channel(c, 0) - int(t)));
    EXPECT_EQ(Channel(c, 8), 0) << row;
  }
  EXPECT_LE(worst, 4);

  // The corners of the ball's quad, outside the glass, show the background
  // where the background quad has it: no seam at the quad's edges, and the
  // top row does not blend with the bottom one.
  int seam = 0;
  for (uint32_t row = 0; row < 80; row += 3) {
    for (uint32_t x : {280u, 1000u}) {
      for (int s : {0, 16}) seam = std::max(seam, std::abs(Channel(px.At(x, row), s) - Channel(px.At(50, row), s)));
    }
  }
  EXPECT_LE(seam, 4);
}

}  // namespace
