// The water shader in pixels on the headless GL device: with no bump scale,
// no shadows and a white tint it gives the picture back in both
// techniques; with its defaults it moves no pixel further than the bump
// scale, yet moves the picture; without its bump picture nothing shifts;
// the tint and the shadows colour and darken only; a black mask keeps the
// picture where it is black.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/water/water_effect.h"
#include "tests/effects/effect_pixels.h"

namespace {

class WaterPixels : public EffectPixels {};

TEST_F(WaterPixels, TheIdentitySettingsGiveThePictureBack) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    ZQ_WaterFX fx;
    fx.BumpScale().SetValue(0);
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const auto& copy = static_cast<const ZQ_WaterFX&>(static_cast<ZQ_BrushObj&>(*objects[0]).Copy());
    ASSERT_TRUE(copy.Effect());
    ASSERT_TRUE(copy.BumpTexture());
    ExpectSame(Render(layer, objects, 0.35f), Reference(Checker, background != 0), 1);
  }
}

TEST_F(WaterPixels, RipplesMoveNoPixelFurtherThanTheBumpScale) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(256, 128);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_WaterFX fx;
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels still = Reference(Gradient, background != 0);
    const gfx::Pixels a = Render(layer, objects, 0.35f);
    ExpectBoundedMovement(a, still, fx.BumpScale().Result());
    // The surface moves on with the clock.
    const gfx::Pixels b = Render(layer, objects, 0.75f);
    EXPECT_NE(a.rgba, b.rgba);
  }
}

TEST_F(WaterPixels, WithoutItsBumpPictureNothingShifts) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Checker);
  ZQ_WaterFX fx;
  fx.BumpImage().SetKey({u"common_res.dll", 4321});
  fx.Shadows().SetValue(100);
  auto objects = One(fx);
  ExpectSame(Render(layer, objects, 0.35f), Reference(Checker, false), 1);
}

TEST_F(WaterPixels, TheTintColoursAndTheShadowsOnlyDarken) {
  Open(64, 32);
  auto grey = [](uint32_t, uint32_t) { return 0xFF808080u; };
  ZQ_2D_Light layer;
  Prepare(layer, grey);
  ZQ_WaterFX tinted;
  tinted.Colour().SetValue(0x0000FF00u);  // green only
  auto objects = One(tinted);
  const gfx::Pixels px = Render(layer, objects, 0.35f);
  for (uint32_t y = 0; y < height; y += 5)
    for (uint32_t x = 0; x < width; x += 5) {
      ASSERT_EQ(Channel(px.At(x, y), 16), 0) << x << "," << y;
      ASSERT_EQ(Channel(px.At(x, y), 0), 0);
      ASSERT_NEAR(Channel(px.At(x, y), 8), 0x80, 1);
    }

  ZQ_WaterFX shaded;
  shaded.Shadows().SetValue(100);
  auto dark = One(shaded);
  const gfx::Pixels s = Render(layer, dark, 0.35f);
  int darker = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const int g = Channel(s.At(x, y), 8);
      ASSERT_LE(g, 0x81) << x << "," << y;
      darker += g < 0x7E ? 1 : 0;
    }
  EXPECT_GT(darker, 0) << "some slopes face away from the light";
}

TEST_F(WaterPixels, ABlackMaskKeepsThePicture) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Checker);
  ZQ_WaterFX fx;
  fx.BumpScale().SetValue(60);
  fx.Colour().SetValue(0x00FF0000u);
  scope->manager.GetGuidTexture(fx.MaskId().guid) =
      PatternTexture(*device, width, height, [&](uint32_t x, uint32_t) { return x < width / 2 ? 0xFF000000u : 0xFFFFFFFFu; });
  auto objects = One(fx);
  const gfx::Pixels px = Render(layer, objects, 0.35f);
  const gfx::Pixels want = Reference(Checker, false);
  int changed = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      if (x + 1 < width / 2) {
        for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(want.At(x, y), s), 1) << x << "," << y;
      } else if (x > width / 2 && px.At(x, y) != want.At(x, y)) {
        ++changed;
      }
    }
  EXPECT_GT(changed, 0) << "the white half shows the water";
}

}  // namespace
