// The centred distortions in pixels on the headless GL device: at zero
// strength each gives the picture back in both techniques; the rotation
// turns a marked spot about the centre by a quarter turn; the lens pulls
// the picture outward or inward; the rings move no pixel further than
// their amplitude; the bend curves the line through the centre alike on
// both sides and leaves the centre where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/centred/centred_effects.h"
#include "tests/effects/distortion_pixels.h"

namespace {

class CentredPixels : public DistortionPixels {};

TEST_F(CentredPixels, AtZeroStrengthEachGivesThePictureBack) {
  {
    SCOPED_TRACE("expand");
    ExpectIdentity<ZQ_ExpandFX>([](ZQ_ExpandFX& fx) { fx.Expansion().SetValue(0); });
  }
  {
    SCOPED_TRACE("radial wave");
    ExpectIdentity<ZQ_RadialWaveFX>([](ZQ_RadialWaveFX& fx) { fx.WaveAmplitude().SetValue(0); });
  }
  {
    SCOPED_TRACE("rotation");
    ExpectIdentity<ZQ_RotationFX>([](ZQ_RotationFX& fx) {
      fx.Speed().SetValue(0);  // the angle stays 0, whatever the ellipse
      fx.EllipseRatio().SetValue(2500);
      fx.EllipseAngle().SetValue(30);
    });
  }
  {
    SCOPED_TRACE("bend");
    ExpectIdentity<ZQ_BendFX>([](ZQ_BendFX& fx) { fx.Curvature().SetValue(50); });
  }
}

TEST_F(CentredPixels, AQuarterTurnMovesASpotRightOfTheCentreAboveOrBelowIt) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 32);
    // A white 3 x 3 spot 8 px right of the centre (32, 16) on black.
    auto spot = [](uint32_t x, uint32_t y) {
      return (x >= 39 && x <= 41 && y >= 15 && y <= 17) ? 0xFFFFFFFFu : 0xFF000000u;
    };
    ZQ_2D_Light layer;
    Prepare(layer, spot);
    ZQ_RotationFX fx;
    CoverPicture(fx);
    fx.EllipseRatio().SetValue(1000);
    fx.BackgroundUse().SetValue(background);
    // One step of 0.2 s at 7.854 rad/s: pi / 2.
    fx.Speed().SetValue(1571);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.2f);
    EXPECT_NEAR(CopyIn<ZQ_RotationFX>(objects).RotationAngle(), 1.5708f, 1e-3f);
    // The spot's centre of brightness near the centre (the turned picture
    // reaches past the picture's edges, which mirror it back there).
    double sum = 0, sx = 0, sy = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 16; x < 48; ++x) {
        const double b = Channel(px.At(x, y), 8);
        sum += b;
        sx += b * x;
        sy += b * y;
      }
    ASSERT_GT(sum, 255.0 * 4) << "the spot is still there";
    const double cx = sx / sum, cy = sy / sum;
    EXPECT_NEAR(cx, 32.0, 1.5) << "above or below the centre";
    EXPECT_NEAR(std::fabs(cy - 16.0), 8.0, 1.5) << cy;
    EXPECT_EQ(Channel(px.At(40, 16), 8), 0) << "no longer where it was";
  }
}

TEST_F(CentredPixels, TheLensPullsThePictureOutwardOrInward) {
  for (bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "expand" : "contract");
    Open(128, 64);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_ExpandFX fx;
    CoverPicture(fx);
    fx.Mode().SetValue(expand ? 0 : 1);
    fx.Expansion().SetValue(100);    // 0.5
    fx.Contraction().SetValue(100);  // 0.5
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.1f);
    const gfx::Pixels still = Reference(Gradient, false);
    // Along the row through the centre: magnified, a pixel shows what lay
    // nearer the centre; shrunk, what lay further out.
    for (uint32_t x : {40u, 50u, 78u, 88u}) {
      SCOPED_TRACE(x);
      const float from = SourceX(px.At(x, 32)), was = SourceX(still.At(x, 32));
      const float out = (float(x) < 64.0f ? was - from : from - was);
      if (expand) {
        EXPECT_LT(out, -1.0f);
      } else {
        EXPECT_GT(out, 1.0f);
      }
    }
    EXPECT_NEAR(SourceX(px.At(64, 32)), SourceX(still.At(64, 32)), 1.0f) << "the centre stays";
  }
}

TEST_F(CentredPixels, RingsMoveNoPixelFurtherThanTheirAmplitude) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(256, 128);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_RadialWaveFX fx;
    CoverPicture(fx);
    fx.WaveAmplitude().SetValue(100);  // 0.025 of the width: 6.4 px
    fx.WaveLength().SetValue(490);     // 0.05 of the width
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.15f);
    const gfx::Pixels still = Reference(Gradient, background != 0);
    float worst = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const float dx = SourceX(px.At(x, y)) - SourceX(still.At(x, y));
        const float dy = SourceY(px.At(x, y)) - SourceY(still.At(x, y));
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
      }
    // Round rings push as far down as across: 0.025 of the width.
    EXPECT_LE(worst, 0.025f * float(width) + 1.5f);
    EXPECT_GE(worst, 3.0f) << "the rings moved the picture";
  }
}

TEST_F(CentredPixels, TheBendCurvesTheCentreLineAlikeOnBothSides) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(128, 64);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_BendFX fx;
    CoverPicture(fx);
    fx.Mode().SetValue(1);       // +bend
    fx.Bend().SetValue(150);     // 0.3 rad at one texture scale out
    fx.Curvature().SetValue(25);  // 0.5
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.1f);
    const gfx::Pixels still = Reference(Gradient, background != 0);
    const float left = SourceY(px.At(8, 32)) - SourceY(still.At(8, 32));
    const float right = SourceY(px.At(119, 32)) - SourceY(still.At(119, 32));
    EXPECT_LT(left, -3.0f);
    EXPECT_NEAR(left, right, 1.5f) << "alike on both sides";
    EXPECT_NEAR(SourceY(px.At(64, 32)), SourceY(still.At(64, 32)), 1.0f) << "the centre stays";
    EXPECT_NEAR(SourceX(px.At(64, 32)), SourceX(still.At(64, 32)), 1.0f);
  }
}

}  // namespace
