// Day to night and the heat haze in pixels on the headless GL device: at
// strength 0 and at time-line value 0 both give back what the slide shows
// without them, over the grid and over the captured slide; a full night
// made fully grey comes out grey and one multiplied by black comes out
// black; the haze moves no pixel further than its strength, yet moves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/tint/tint_effects.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effect_pixels.h"

namespace {

class TintPixels : public EffectPixels {
 protected:
  // The grid over the whole picture.
  void CoverPicture(ZQ_FX_Constructor& fx) const {
    const float w = float(width), h = float(height);
    const math::Vec3 corners[4] = {{0, 0, 0}, {0, h, 0}, {w, 0, 0}, {w, h, 0}};
    for (int i = 0; i < 4; ++i) fx.Corners().Corner(i).SetValue(corners[i]);
  }
};

TEST_F(TintPixels, HeatAtStrengthZeroAndNightAtValueZeroAreIdentities) {
  for (bool heat : {true, false}) {
    for (int background : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (heat ? "heat" : "night") << " " << background);
      Open(64, 32);
      ZQ_2D_Light layer;
      Prepare(layer, Checker);
      std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
      if (heat) {
        ZQ_HeatDistortion fx;
        CoverPicture(fx);
        fx.BumpScale().SetValue(40);
        fx.BackgroundUse().SetValue(background);
        objects = One(fx);
      } else {
        ZQ_DayToNight fx;
        CoverPicture(fx);
        fx.MultiplyColour().SetValue(0x00402010u);
        fx.Desaturation().SetValue(100);
        fx.BackgroundUse().SetValue(background);
        fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.0f));
        objects = One(fx);
      }
      ASSERT_TRUE(static_cast<ZQ_BrushObj&>(*objects[0]).Copy().Effect());
      ExpectSame(Render(layer, objects, 0.35f), Reference(Checker, background != 0), 1);
    }
  }
}

TEST_F(TintPixels, AFullNightTurnsThePictureGreyOrBlack) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Gradient);
  ZQ_DayToNight grey;
  CoverPicture(grey);
  grey.MultiplyColour().SetValue(0x00FFFFFFu);
  grey.Desaturation().SetValue(100);
  grey.SoftLightColour().SetHsb(0, 0, 50);  // mid grey: soft light keeps the picture
  auto objects = One(grey);
  const gfx::Pixels px = Render(layer, objects, 0.35f);
  int coloured = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const gfx::Color c = px.At(x, y);
      ASSERT_NEAR(Channel(c, 16), Channel(c, 8), 1) << x << "," << y;
      ASSERT_NEAR(Channel(c, 8), Channel(c, 0), 1) << x << "," << y;
      coloured += Channel(c, 8) > 8 ? 1 : 0;
    }
  EXPECT_GT(coloured, 0) << "grey, not black";

  ZQ_DayToNight black;
  CoverPicture(black);
  auto dark = One(black);
  const gfx::Pixels night = Render(layer, dark, 0.35f);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(night.At(x, y) & 0x00FFFFFFu, 0u) << x << "," << y;
}

TEST_F(TintPixels, TheHazeMovesNoPixelFurtherThanItsStrength) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(256, 128);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_HeatDistortion fx;
    CoverPicture(fx);
    fx.Strength().SetValue(200);  // 0.4: a shift of at most 0.02
    fx.Shimmer().SetValue(100);
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels a = Render(layer, objects, 0.35f);
    ExpectBoundedMovement(a, Reference(Gradient, background != 0), 0.02f);
    const gfx::Pixels b = Render(layer, objects, 1.35f);
    EXPECT_NE(a.rgba, b.rgba) << "the shimmer scrolls";
  }
}

}  // namespace
