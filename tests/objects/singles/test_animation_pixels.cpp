// The animations on the headless GL device: the static animation's effect
// lays the frame times Color over the picture by its alpha, and a path
// animation without an effect shows texture times vertex colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "animation_test_util.h"
#include "tests/effects/effect_pixels.h"

namespace {

using math::Vec3;

// The quads below are centred on pixel (32, 16), the middle of this target, so a pixel near a
// corner still shows the untouched picture.
constexpr uint32_t kW = 64, kH = 32;

struct AnimationPixels : EffectPixels {
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(kW, kH)); }

  // A 16 x 16 picture of 0.8 grey under a key.
  ZQ_ImageFileLink Grey() {
    return SizedPicture(scope->manager, {u"grey.png", 1},
                        {PatternTexture(*device, 16, 16, [](uint32_t, uint32_t) { return 0xFFCCCCCCu; })}, 16, 16);
  }

  static void ExpectNear(gfx::Color got, double r, double g, double b) {
    // The expected channels run from 0 to 1 and are scaled to bytes here, with shifts 16, 8 and 0
    // for red, green and blue. Two steps of 255 are allowed for rounding in the blend.
    EXPECT_LE(std::abs(Channel(got, 16) - r * 255.0), 2.0) << std::hex << got;
    EXPECT_LE(std::abs(Channel(got, 8) - g * 255.0), 2.0) << std::hex << got;
    EXPECT_LE(std::abs(Channel(got, 0) - b * 255.0), 2.0) << std::hex << got;
  }
};

// The tinted frame is 0.8 x (1, 0.5, 0.25) = (0.8, 0.4, 0.2). At alpha 0.5 it gives (0.4, 0.2,
// 0.1) over black; over white each channel gains 0.5, which gives (0.9, 0.7, 0.6).
TEST_F(AnimationPixels, TheStaticAnimationBlendsTheTintedFrameByItsAlpha) {
  const struct {
    gfx::Color picture;
    double r, g, b;
  } cases[] = {{0xFF000000u, 0.4, 0.2, 0.1}, {0xFFFFFFFFu, 0.9, 0.7, 0.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.picture);
    ZQ_2D_Light layer;
    Prepare(layer, [&](uint32_t, uint32_t) { return c.picture; });
    ZQ_StaticAnimation still;
    still.ImageLinks() = {Grey()};
    still.Rectangle().SetCentered(32, 16, Vec3(32, 16, 0));
    still.Colour().Color().Store(0x004080FFu);  // (1, 0.502, 0.251)
    InstallTestTimeLine(still.Timing(), 0.5f);
    auto objects = One(still);
    const gfx::Pixels px = Render(layer, objects, 0.1f);
    ExpectNear(px.At(32, 16), c.r, c.g, c.b);
    // The rectangle spans x 16 to 48 and y 8 to 24, so (2, 2) must keep the picture's own black or
    // white.
    const double outside = c.picture == 0xFF000000u ? 0.0 : 1.0;
    ExpectNear(px.At(2, 2), outside, outside, outside);
  }
}

TEST_F(AnimationPixels, APathQuadWithoutAnEffectShowsTextureTimesVertexColour) {
  ZQ_2D_Light layer;
  Prepare(layer, [](uint32_t, uint32_t) { return 0xFF000000u; });
  ZQ_PathAnimtion path;
  path.ImageLinks() = {Grey()};
  path.QuadSize().SetValue(100u);
  animation_test::SetPoints(path, {{32, 16, 0}});
  path.Colour().Color().Store(0x004080FFu);
  auto objects = One(path);
  const gfx::Pixels px = Render(layer, objects, 0.1f);
  ExpectNear(px.At(32, 16), 0.8, 0.8 * 128 / 255, 0.8 * 64 / 255);
  // The 16 x 16 quad spans x 24 to 40 and y 8 to 24: one probe lies above it, the other to its
  // left, and both stay black.
  ExpectNear(px.At(32, 2), 0, 0, 0);
  ExpectNear(px.At(20, 16), 0, 0, 0);
}

}  // namespace
