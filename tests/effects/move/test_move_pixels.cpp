// The move and waterfall shaders in pixels on the headless GL device: at
// rest both give the picture back in both techniques; the move shifts the
// picture by its "Direction", mirrored at the edge; the waterfall's noise
// bends and its waves tint only the grid region, with or without the
// captured slide.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/move/move_effects.h"
#include "tests/effects/effect_pixels.h"

namespace {

class MovePixels : public EffectPixels {
 protected:
  // The waterfall's grid over the left half of the picture.
  void LeftHalf(ZQ_WaterfallFX& fx) {
    const float w = float(width) / 2, h = float(height);
    fx.Corners().Corner(0).SetValue({0, 0, 0});
    fx.Corners().Corner(1).SetValue({0, h, 0});
    fx.Corners().Corner(2).SetValue({w, 0, 0});
    fx.Corners().Corner(3).SetValue({w, h, 0});
  }

  // Light enough everywhere to pass a threshold of one half, and not flat.
  static gfx::Color Bright(uint32_t x, uint32_t y) {
    return 0xFF000000u | (0xC0u + ((x * 2) & 0x3F)) << 16 | (0xC0u + (y & 0x3F)) << 8 | 0xE0u;
  }

  const FileLinkKey kNoiseKey{u"noise.dll", 3};
};

TEST_F(MovePixels, AtRestBothTechniquesGiveThePictureBack) {
  for (int background : {0, 1}) {
    for (bool waterfall : {false, true}) {
      SCOPED_TRACE(testing::Message() << "background " << background << (waterfall ? " waterfall" : " move"));
      Open(64, 32);
      ZQ_2D_Light layer;
      Prepare(layer, Checker);
      std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
      if (waterfall) {
        // No noise amplitude and no waves.
        ZQ_WaterfallFX fx;
        fx.BackgroundUse().SetValue(background);
        LeftHalf(fx);
        objects = One(fx);
      } else {
        ZQ_MoveFX fx;
        fx.DirectionSpeed().SetValue(0);
        fx.BackgroundUse().SetValue(background);
        objects = One(fx);
      }
      ASSERT_TRUE(static_cast<ZQ_BrushObj&>(*objects[0]).Copy().Effect());
      // The waterfall at rest draws nothing, so it takes no capture either.
      ExpectSame(Render(layer, objects, 0.15f), Reference(Checker, background != 0 && !waterfall), 1);
    }
  }
}

TEST_F(MovePixels, TheMoveShiftsThePictureAlongItsDirection) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 16);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_MoveFX fx;  // mode 0, angle 0: "Direction" (-0.125, 0)
    fx.DirectionSpeed().SetValue(625);
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.15f);
    const gfx::Pixels still = Reference(Gradient, background != 0);
    // Column x shows the picture's column x - 8: the content moved 8 px
    // right, the left edge mirrored.
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::Color want = still.At(x >= 8 ? x - 8 : 8 - x, y);
        for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(want, s), 1) << x << "," << y;
      }
  }
}

TEST_F(MovePixels, AWaveTintsOnlyTheGridRegion) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Bright);
    ZQ_WaterfallFX fx;
    fx.WaveCount().SetValue(1);
    fx.BaseColour().SetValue(0x000000FFu);  // red
    fx.Threshold().SetValue(500);            // 0.5
    fx.Speed().SetValue(250);                // 5: clock 0.5 at 0.1 s, the wave at its peak
    fx.BackgroundUse().SetValue(background);
    LeftHalf(fx);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.1f);
    const gfx::Pixels still = Reference(Bright, background != 0);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = width / 2 + 1; x < width; ++x)
        for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(still.At(x, y), s), 1) << x << "," << y;
      for (uint32_t x = 0; x + 1 < width / 2; ++x) {
        ASSERT_GE(Channel(px.At(x, y), 16), Channel(still.At(x, y), 16)) << x << "," << y << " redder";
        ASSERT_LT(Channel(px.At(x, y), 8), Channel(still.At(x, y), 8) - 40) << x << "," << y << " tinted";
      }
    }
  }
}

TEST_F(MovePixels, TheNoiseBendsOnlyTheGridRegion) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Gradient);
  // A flat noise of red 1 and green one half: every texel is read one
  // amplitude to the right.
  TextureSet& noise = scope->manager.Tables().textureSets[kNoiseKey];
  noise.textures = {PatternTexture(*device, 4, 4, [](uint32_t, uint32_t) { return 0xFFFF8000u; })};
  noise.width = noise.height = 4;
  ZQ_WaterfallFX fx;
  fx.NoiseImage().SetKey(kNoiseKey);
  fx.NoiseAmplitude().SetValue(1250);  // 0.125: 8 px
  LeftHalf(fx);
  auto objects = One(fx);
  const gfx::Pixels px = Render(layer, objects, 0.15f);
  const gfx::Pixels still = Reference(Gradient, false);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      if (x + 1 >= width / 2 && x <= width / 2) continue;  // the region's edge
      const gfx::Color want = still.At(x < width / 2 ? x + 8 : x, y);
      for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(want, s), 1) << x << "," << y;
    }
}

}  // namespace
