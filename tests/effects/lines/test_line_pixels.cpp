// The line distortions in pixels on the headless GL device: at zero
// strength both give the picture back in both techniques; the stretch
// doubles or halves distances from the line and moves nothing along it;
// the tilt squeezes the picture towards the line and, with depth, widens
// the near side along it while it narrows the far side.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/lines/line_effects.h"
#include "tests/effects/distortion_pixels.h"

namespace {

class LinePixels : public DistortionPixels {};

TEST_F(LinePixels, AtZeroStrengthBothGiveThePictureBack) {
  {
    SCOPED_TRACE("perspective");
    ExpectIdentity<ZQ_PerspectiveFX>([](ZQ_PerspectiveFX& fx) {
      fx.Depth().SetValue(5);
      fx.LineDirection().SetValue(30);
      fx.Mode().SetValue(3);
    });
  }
  {
    SCOPED_TRACE("stretch");
    ExpectIdentity<ZQ_StretchFX>([](ZQ_StretchFX& fx) {
      fx.LineDirection().SetValue(30);
      fx.Mode().SetValue(3);
    });
  }
}

TEST_F(LinePixels, TheStretchScalesDistancesFromTheLineOnly) {
  const struct {
    int mode;
    unsigned stretch, squeeze;
    uint32_t row;
    float from;  // the row it shows
  } cases[] = {{1, 100, 0, 8, 20.0f}, {1, 100, 0, 56, 44.0f}, {0, 0, 50, 24, 16.0f}, {0, 0, 50, 40, 48.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
    Open(128, 64);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_StretchFX fx;  // the line across the picture's middle
    CoverPicture(fx);
    fx.Mode().SetValue(c.mode);
    fx.Stretch().SetValue(c.stretch);
    fx.Squeeze().SetValue(c.squeeze);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.1f);
    const gfx::Pixels still = Reference(Gradient, false);
    for (uint32_t x : {10u, 64u, 120u}) {
      EXPECT_NEAR(SourceY(px.At(x, c.row)), c.from, 1.5f) << x;
      EXPECT_NEAR(SourceX(px.At(x, c.row)), SourceX(still.At(x, c.row)), 1.0f) << x;
    }
  }
}

TEST_F(LinePixels, TheTiltSqueezesTowardsTheLineAndWidensTheNearSide) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(128, 64);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_PerspectiveFX flat;  // one radian forward: across the line x 0.54
    CoverPicture(flat);
    flat.ForwardTilt().SetValue(500);
    flat.BackgroundUse().SetValue(background);
    auto objects = One(flat);
    const gfx::Pixels px = Render(layer, objects, 0.1f);
    const float shrink = std::fabs(std::cos(1.0f));
    EXPECT_NEAR(SourceY(px.At(64, 22)), 32.0f - 10.0f / shrink, 1.5f);
    EXPECT_NEAR(SourceY(px.At(64, 42)), 32.0f + 10.0f / shrink, 1.5f);

    ZQ_PerspectiveFX deep(flat);
    deep.Depth().SetValue(1);
    auto deepObjects = One(deep);
    const gfx::Pixels dp = Render(layer, deepObjects, 0.1f);
    // Left of the centre, one row shows what lay further out along the
    // line (narrowed), the other what lay nearer (widened).
    const float above = SourceX(dp.At(16, 16)), below = SourceX(dp.At(16, 48));
    const float plain = SourceX(px.At(16, 16));
    EXPECT_GT(std::fabs(above - below), 4.0f);
    EXPECT_LT(std::min(above, below), plain - 1.0f);
    EXPECT_GT(std::max(above, below), plain + 1.0f);
  }
}

}  // namespace
