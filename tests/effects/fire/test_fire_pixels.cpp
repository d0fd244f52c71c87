// The fire in pixels on the headless GL device: flames over the lower half
// of the picture change pixels there, towards red and yellow, and none of
// the upper half, whether or not the fire asks for the slide drawn so far;
// they flicker with the clock; faded out by its time line it changes
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/fire/fire_effect.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effect_pixels.h"

namespace {

class FirePixels : public EffectPixels {
 protected:
  // Flames over the lower half, bright and dense enough to show.
  ZQ_FireFX LowerHalfFire() const {
    ZQ_FireFX fx;
    const float w = float(width), h = float(height);
    const math::Vec3 corners[4] = {{0, h / 2, 0}, {0, h, 0}, {w, h / 2, 0}, {w, h, 0}};
    for (int i = 0; i < 4; ++i) fx.Corners().Corner(i).SetValue(corners[i]);
    fx.Brightness().SetValue(50);  // 1.0
    fx.Density().SetValue(130);    // 0.3
    return fx;
  }
};

TEST_F(FirePixels, FlamesChangeTheLowerHalfTowardsRedAndLeaveTheUpperHalf) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    ZQ_FireFX fx = LowerHalfFire();
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    ASSERT_TRUE(static_cast<ZQ_BrushObj&>(*objects[0]).Copy().Effect());
    const gfx::Pixels px = Render(layer, objects, 0.35f);
    const gfx::Pixels want = Reference(Checker, background != 0);
    int changed = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::Color got = px.At(x, y), was = want.At(x, y);
        if (y < height / 2) {
          for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(got, s), Channel(was, s), 1) << x << "," << y;
          continue;
        }
        if (got != was) ++changed;
        // Red and yellow over the picture: red never falls, blue never rises.
        EXPECT_GE(Channel(got, 16) + 1, Channel(was, 16)) << x << "," << y;
        EXPECT_LE(Channel(got, 0), Channel(was, 0) + 1) << x << "," << y;
      }
    }
    EXPECT_GT(changed, int(width * height / 8)) << "the flames show";
  }
}

TEST_F(FirePixels, FlamesFlickerWithTheClockAndAFireFadedOutChangesNothing) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Checker);
  auto objects = One(LowerHalfFire());
  const gfx::Pixels a = Render(layer, objects, 0.15f);
  const gfx::Pixels b = Render(layer, objects, 0.55f);
  EXPECT_NE(a.rgba, b.rgba);

  ZQ_FireFX out = LowerHalfFire();
  out.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.0f));
  auto faded = One(out);
  ExpectSame(Render(layer, faded, 0.35f), Reference(Checker, false), 1);
}

}  // namespace
