// The pattern and background-copy shaders in pixels on the headless GL
// device: faded out (pattern) or not shifted (copy) both give the picture
// back in both techniques; a pattern tile repeats at its size and mirrors
// under a flip; the copy moves the picture by its offset and wraps it
// round.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/pattern/pattern_effects.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effect_pixels.h"

namespace {

class PatternPixels : public EffectPixels {
 protected:
  // The document holds a side x side pattern of the colours under the link.
  template <class F>
  void HoldPattern(uint32_t side, F colour) {
    TextureSet& set = scope->manager.Tables().textureSets[kPatternKey];
    set.textures = {PatternTexture(*device, side, side, colour)};
    set.width = set.height = side;
  }

  // A 16 x 16 pattern, black but for its top-left texel.
  static gfx::Color Marked(uint32_t x, uint32_t y) { return x == 0 && y == 0 ? 0xFFFFFFFFu : 0xFF000000u; }

  const FileLinkKey kPatternKey{u"patterns.dll", 12};
};

TEST_F(PatternPixels, FadedOutOrNotShiftedBothTechniquesGiveThePictureBack) {
  for (int background : {0, 1}) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(testing::Message() << "background " << background << " effect " << which);
      Open(64, 32);
      ZQ_2D_Light layer;
      Prepare(layer, Checker);
      std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
      if (which == 0) {
        HoldPattern(16, Marked);
        ZQ_PatternBrush fx;
        fx.PatternImage().SetKey(kPatternKey);
        fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.0f));
        fx.Timing().Effect().SetValue(1);
        fx.BackgroundUse().SetValue(background);
        objects = One(fx);
      } else {
        // No shift, then a whole picture each way.
        ZQ_BackgroundCopy fx;
        fx.HorizontalWrap().SetValue(which - 1);
        fx.VerticalWrap().SetValue(which - 1);
        fx.BackgroundUse().SetValue(background);
        objects = One(fx);
      }
      ASSERT_TRUE(static_cast<ZQ_BrushObj&>(*objects[0]).Copy().Effect());
      ExpectSame(Render(layer, objects, 0.15f), Reference(Checker, background != 0), 1);
    }
  }
}

TEST_F(PatternPixels, ATileRepeatsAtItsSizeAndMirrorsUnderAFlip) {
  Open(64, 32);
  gfx::Pixels drawn[2];
  for (int flip : {0, 1}) {
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    HoldPattern(16, Marked);
    ZQ_PatternBrush fx;  // scale 1: a 16 x 16 tile is 16 x 16 pixels
    fx.PatternImage().SetKey(kPatternKey);
    fx.FlipHorizontal().SetValue(flip);
    auto objects = One(fx);
    drawn[flip] = Render(layer, objects, 0.15f);
  }
  // The device samples pixel x at texel x's left edge: pixel x shows the
  // pattern at x, mirrored at -x, and the marked texel shows in the pixels
  // on either side of its edge.
  auto bright = [](gfx::Color c) { return Channel(c, 16) > 32; };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t tx = x % 16, ty = y % 16;
      const bool row = ty <= 1;
      EXPECT_EQ(bright(drawn[0].At(x, y)), row && tx <= 1) << x << "," << y;
      EXPECT_EQ(bright(drawn[1].At(x, y)), row && (tx == 0 || tx == 15)) << x << "," << y << " flipped";
      const gfx::Color same = drawn[0].At(x % 16, y % 16);
      const gfx::Color mirrored = drawn[0].At((16 - tx) % 16, ty);
      for (int s : {0, 8, 16}) {
        ASSERT_NEAR(Channel(drawn[0].At(x, y), s), Channel(same, s), 1) << x << "," << y << " repeats";
        // Filtering weights are rounded on the device: a few steps either way.
        ASSERT_NEAR(Channel(drawn[1].At(x, y), s), Channel(mirrored, s), 3) << x << "," << y << " mirrors";
      }
    }
  }
}

TEST_F(PatternPixels, TheCopyMovesThePictureByItsOffsetAndWrapsIt) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(64, 16);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_BackgroundCopy fx;
    fx.Rectangle().First().SetValue(8);
    fx.Rectangle().Second().SetValue(4);
    fx.VerticalWrap().SetValue(1);  // a whole picture more: the same
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.15f);
    const gfx::Pixels still = Reference(Gradient, background != 0);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::Color want = still.At((x + width - 8) % width, (y + height - 4) % height);
        for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(want, s), 1) << x << "," << y;
      }
  }
}

}  // namespace
