// The Tarnwing distortions in pixels on the headless GL device: at zero
// strength each gives the picture back in both techniques; each moves no
// pixel further than its push; frames just before and just after Shift
// wraps from 1 to 0 look alike, frames a quarter period apart do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effects/tarnwing/tarnwing_effects.h"
#include "tests/effects/distortion_pixels.h"

namespace {

constexpr float kTwoPi = 6.2831853f;

class TarnwingPixels : public DistortionPixels {
 protected:
  // A frame of a new object whose clock stands at `shift` turns of 2 pi
  // (the speed is 40 per second, one step of less than 0.2 s).
  template <class FX>
  gfx::Pixels FrameAt(ZQ_2D_Light& layer, const FX& fx, float shift) {
    FX copy(fx);
    copy.Speed().SetValue(400);
    auto objects = One(copy);
    gfx::Pixels px = Render(layer, objects, shift * kTwoPi / 40.0f);
    EXPECT_NEAR(TarnwingShift(CopyIn<FX>(objects).EffectClock()), shift - std::floor(shift), 1e-4f);
    return px;
  }

  // The largest channel difference of two outputs.
  static int Difference(const gfx::Pixels& a, const gfx::Pixels& b) {
    int worst = 0;
    for (uint32_t y = 0; y < a.height; ++y)
      for (uint32_t x = 0; x < a.width; ++x)
        for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a.At(x, y), s) - Channel(b.At(x, y), s)));
    return worst;
  }

  // The largest distance, in pixels, between where the gradient says a
  // pixel came from in the two outputs.
  float Movement(const gfx::Pixels& a, const gfx::Pixels& b) const {
    float worst = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const float dx = SourceX(a.At(x, y)) - SourceX(b.At(x, y));
        const float dy = SourceY(a.At(x, y)) - SourceY(b.At(x, y));
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
      }
    return worst;
  }

  void Linear(ZQ_TarnwingLinear& fx) {
    CoverPicture(fx);
    fx.Angle().SetValue(30);
    fx.DirectionSpeed().SetValue(25);  // 0.05 of the height
  }
  void Radial(ZQ_TarnwingRadial& fx) {
    CoverPicture(fx);
    fx.Amplitude().SetValue(8);  // 0.04 across
    fx.Horizontal().SetValue(1);
  }
  void Vortical(ZQ_TarnwingVortical& fx) {
    CoverPicture(fx);
    fx.Amplitude().SetValue(100);  // 0.5 rad
    fx.EllipseDeform().SetValue(500);
    fx.EllipseAngle().SetValue(30);
  }

  // Shift 0.999 and 0.001 look alike; 0.25 does not; nothing moves
  // further than `reach` pixels.
  template <class FX>
  void ExpectSeamlessWrap(const FX& fx, float reach) {
    Open(128, 64);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    const gfx::Pixels before = FrameAt(layer, fx, 0.999f);
    const gfx::Pixels after = FrameAt(layer, fx, 1.001f);
    const gfx::Pixels quarter = FrameAt(layer, fx, 0.25f);
    EXPECT_LE(Difference(before, after), 2);
    EXPECT_GT(Difference(before, quarter), 2) << "the effect moves with the clock";
    const gfx::Pixels still = Reference(Gradient, false);
    const float moved = std::max(Movement(before, still), Movement(quarter, still));
    EXPECT_LE(moved, reach + 1.5f);
    EXPECT_GE(moved, 2.0f) << "the picture moved";
  }
};

TEST_F(TarnwingPixels, AtZeroStrengthEachGivesThePictureBack) {
  {
    SCOPED_TRACE("linear");
    ExpectIdentity<ZQ_TarnwingLinear>([](ZQ_TarnwingLinear& fx) { fx.Angle().SetValue(30); });
  }
  {
    SCOPED_TRACE("radial");
    ExpectIdentity<ZQ_TarnwingRadial>([](ZQ_TarnwingRadial& fx) { fx.Horizontal().SetValue(1); });
  }
  {
    SCOPED_TRACE("vortical");
    ExpectIdentity<ZQ_TarnwingVortical>([](ZQ_TarnwingVortical& fx) {
      fx.EllipseDeform().SetValue(500);
      fx.EllipseAngle().SetValue(30);
    });
  }
}

TEST_F(TarnwingPixels, TheWrapOfTheShiftShowsNoJump) {
  {
    SCOPED_TRACE("linear");
    Open(128, 64);
    ZQ_TarnwingLinear fx;
    Linear(fx);
    ExpectSeamlessWrap(fx, 0.05f * 64.0f);
  }
  {
    SCOPED_TRACE("radial");
    Open(128, 64);
    ZQ_TarnwingRadial fx;
    Radial(fx);
    ExpectSeamlessWrap(fx, 0.04f * 128.0f);
  }
  {
    SCOPED_TRACE("vortical");
    Open(128, 64);
    ZQ_TarnwingVortical fx;
    Vortical(fx);
    // Half a radian about the centre: no point is more than half the
    // picture's width away from it.
    ExpectSeamlessWrap(fx, 2.0f * std::sin(0.25f) * 64.0f);
  }
}

}  // namespace
