// A slide with a particle system, built in code and played for a few frames
// on the headless GL device: the particles show around their point in their
// colour, the blend modes and the glows look as they should, and our
// particle effect compiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/particles/headless_slide.h"
#include "tests/particles/point_system.h"

namespace {

constexpr uint32_t kW = 64, kH = 32;

struct Rgb {
  int r, g, b;
};

Rgb At(const gfx::Pixels& px, uint32_t x, uint32_t y) {
  const gfx::Color c = px.At(x, y);
  return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

class ParticlePixels : public HeadlessParticleScreen {
 protected:
  void SetUp() override {
    Open(kW, kH);
    if (IsSkipped()) return;
    // Particles stream out of (32, 16) at 20 pixels a second for half a
    // second: all within 10 pixels of it, the newest on it.
    system.emitter.Point().Store(math::Vec3(32, 16, 0));
    system.counter.Rate().SetValue(300u);  // 60 a second
    system.lifetime = 0.5f;
    system.speed = 20.0f;
    ParticleAppearance& a = system.Appearance();
    a.ImageSet().MutableValue().frames.push_back(scope->CarryPicture(u"white.png", 4, 4, 0xFFFFFFFFu));
    a.Size().Store(6u);
    a.Colour().Color().Store(0x000000FFu);  // red
  }

  // The slide over a picture of one colour after a second of frames.
  gfx::Pixels Play(uint32_t background) {
    return HeadlessParticleScreen::Play(std::make_unique<TestPointSystem>(system), background, 11);
  }

  TestPointSystem system;
};

TEST_F(ParticlePixels, QuadsShowAroundThePointInTheirColour) {
  const gfx::Pixels px = Play(0xFF000000u);
  ASSERT_EQ(px.width, kW);
  const Rgb centre = At(px, 31, 17);  // the drawn centre of the newest
  EXPECT_GT(centre.r, 200);
  EXPECT_LT(centre.g, 40);
  EXPECT_LT(centre.b, 40);
  for (auto [x, y] : {std::pair{2u, 2u}, {60u, 28u}, {10u, 16u}, {54u, 16u}, {31u, 0u}}) {
    const Rgb c = At(px, x, y);
    EXPECT_EQ(c.r + c.g + c.b, 0) << "background at " << x << ", " << y;
  }
}

TEST_F(ParticlePixels, SummedBlendingBrightensWhereQuadsOverlap) {
  system.Appearance().Colour().Color().Store(0x00FFFFFFu);
  system.Appearance().Colour().Transparency().SetValue(90u);
  const gfx::Pixels normal = Play(0xFF404040u);
  system.Appearance().BlendMode().Store(1);
  const gfx::Pixels sum = Play(0xFF404040u);
  const Rgb n = At(normal, 31, 17), s = At(sum, 31, 17), bg = At(sum, 2, 2);
  EXPECT_EQ(bg.r, 0x40);
  EXPECT_GT(n.r, bg.r);
  EXPECT_GT(s.r, n.r) << "added light outshines the same quads blended";
}

TEST_F(ParticlePixels, NormalGlowAddsItsColourAroundTheQuads) {
  const gfx::Pixels plain = Play(0xFF000000u);
  system.Appearance().GlowMode().Store(1);
  const gfx::Pixels glowing = Play(0xFF000000u);
  // Beyond the quads (at most 10 + 4 pixels from the drawn centre) but
  // within the blur: yellow where there was black.
  int yellow = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const Rgb p = At(plain, x, y), g = At(glowing, x, y);
      EXPECT_GE(g.r + 1, p.r) << x << ", " << y;
      if (p.r + p.g + p.b == 0 && g.r > 8 && g.g > 8 && g.b <= 2) ++yellow;
    }
  }
  EXPECT_GT(yellow, 20) << "glow-coloured pixels around the particles";
  const Rgb far = At(glowing, 1, 1);
  EXPECT_EQ(far.r + far.g + far.b, 0) << "no glow far away";
}

TEST_F(ParticlePixels, ScreenGlowNeverDarkensTheSlide) {
  system.Appearance().Colour().Color().Store(0x00FFFFFFu);
  system.Appearance().GlowMode().Store(2);
  system.Appearance().GlowColor().Store(0x00FF8000u);
  const uint32_t background = 0xFF605040u;
  const gfx::Pixels px = Play(background);
  const Rgb bg{0x60, 0x50, 0x40};
  int brighter = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const Rgb p = At(px, x, y);
      ASSERT_GE(p.r + 1, bg.r) << x << ", " << y;
      ASSERT_GE(p.g + 1, bg.g) << x << ", " << y;
      ASSERT_GE(p.b + 1, bg.b) << x << ", " << y;
      if (p.b > bg.b + 8) ++brighter;
    }
  }
  EXPECT_GT(brighter, 20) << "the glow shows";
  const Rgb far = At(px, 1, 1);
  EXPECT_LE(std::abs(far.r - bg.r) + std::abs(far.g - bg.g) + std::abs(far.b - bg.b), 3) << "the slide elsewhere";
}

}  // namespace
