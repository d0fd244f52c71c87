// The light shaders in pixels on the headless GL device: the light gives
// the picture back at multiplier 0 and brightens a flat grey by its factor;
// the light blend mixes a flat colour into a flat picture by each of its
// five blend modes; a black mask keeps the picture where it is black.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/light/light_effects.h"
#include "tests/effects/effect_pixels.h"

namespace {

class LightPixels : public EffectPixels {
 protected:
  // A w x h picture of one grey.
  static auto Flat(uint8_t level) {
    return [level](uint32_t, uint32_t) { return 0xFF000000u | uint32_t(level) * 0x010101u; };
  }

  // Every channel of every pixel within tolerance of the level.
  void ExpectFlat(const gfx::Pixels& px, float level, int tolerance) {
    const int want = int(level * 255.0f + 0.5f);
    int worst = 0;
    for (uint32_t y = 0; y < px.height; ++y)
      for (uint32_t x = 0; x < px.width; ++x)
        for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(px.At(x, y), s) - want));
    EXPECT_LE(worst, tolerance) << "want " << want;
  }
};

TEST_F(LightPixels, AtMultiplierZeroTheLightGivesThePictureBack) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    ZQ_LightFX fx;
    fx.Strength().SetValue(0);
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    ExpectSame(Render(layer, objects, 0.15f), Reference(Checker, background != 0), 1);
  }
}

TEST_F(LightPixels, TheLightBrightensByItsFactor) {
  Open(32, 16);
  ZQ_2D_Light layer;
  Prepare(layer, Flat(0x80));
  ZQ_LightFX fx;  // pulse, clock 0: multiplier 0.2
  auto objects = One(fx);
  ExpectFlat(Render(layer, objects, 0.0f), 0.6f, 2);
}

TEST_F(LightPixels, TheBlendModesOnFlatInputs) {
  const struct {
    int blend;
    uint8_t picture;
    float want;
  } cases[] = {{0, 51, 0.4f},  {1, 51, 0.44f},  {2, 51, 0.35f},  {3, 51, 0.5f},
               {3, 204, 0.9f}, {4, 204, 1.0f},  {5, 51, 0.4f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blend " << c.blend << " over " << int(c.picture));
    Open(32, 16);
    ZQ_2D_Light layer;
    Prepare(layer, Flat(c.picture));
    ZQ_LightFX_II fx;
    fx.Strength().SetValue(50);
    fx.Colour().SetValue(0x00999999u);  // 0.6
    fx.BlendMode().SetValue(c.blend);
    auto objects = One(fx);
    ExpectFlat(Render(layer, objects, 0.15f), c.want, 2);
  }
}

TEST_F(LightPixels, AtOpacityZeroEveryBlendGivesThePictureBack) {
  for (int blend = 0; blend < 5; ++blend) {
    SCOPED_TRACE(blend);
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    ZQ_LightFX_II fx;
    fx.Colour().SetValue(0x00336699u);
    fx.BlendMode().SetValue(blend);
    auto objects = One(fx);
    ExpectSame(Render(layer, objects, 0.15f), Reference(Checker, blend != 0), 1);
  }
}

TEST_F(LightPixels, ABlackMaskKeepsThePicture) {
  for (bool blend : {false, true}) {
    SCOPED_TRACE(blend);
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    auto halfBlack = [this](uint32_t x, uint32_t) { return x < width / 2 ? 0xFF000000u : 0xFFFFFFFFu; };
    std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
    if (blend) {
      ZQ_LightFX_II fx;
      fx.Strength().SetValue(80);
      fx.Colour().SetValue(0x0000FFFFu);
      fx.BlendMode().SetValue(1);
      scope->manager.GetGuidTexture(fx.MaskId().guid) = PatternTexture(*device, width, height, halfBlack);
      objects = One(fx);
    } else {
      ZQ_LightFX fx;
      fx.Strength().SetValue(100);
      scope->manager.GetGuidTexture(fx.MaskId().guid) = PatternTexture(*device, width, height, halfBlack);
      objects = One(fx);
    }
    const gfx::Pixels px = Render(layer, objects, 0.0f);
    const gfx::Pixels want = Reference(Checker, blend);
    int changed = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        if (x + 1 < width / 2) {
          for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(want.At(x, y), s), 1) << x << "," << y;
        } else if (x > width / 2 && px.At(x, y) != want.At(x, y)) {
          ++changed;
        }
      }
    EXPECT_GT(changed, 0) << "the white half shows the light";
  }
}

}  // namespace
