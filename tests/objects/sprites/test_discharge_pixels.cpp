// What the discharge shows: our bolt pictures as the module holds them,
// and a slide with one discharge played headless on the GL device over a
// dark picture, lit along the bolt with a blue glow, unchanged away from
// it, changing with the line, and without glow at strength 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/image.h"
#include "platform/random.h"
#include "scene/slides/slide_container.h"
#include "tests/objects/sprites/fx_sprite_test_util.h"

namespace {

using sprite_test::SolidTexture;
using sprite_test::SpriteScope;

constexpr uint32_t kW = 1280, kH = 720;
constexpr uint32_t kDark = 0xFF202020;
constexpr int kSprites = 12;
constexpr int kFramesPerSecond = 30;

int Channel(gfx::Color c, int shift) { return int((c >> shift) & 0xFF); }

// The largest difference of a colour channel between two pixels.
int Difference(gfx::Color a, gfx::Color b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

TEST(BoltPictures, EachHalfHoldsOneStrandWithClearEdgesThatCrossesItsMiddleAtTheJoins) {
  for (const char* file : {"bolt_thin.png", "bolt_plasma.png"}) {
    SCOPED_TRACE(file);
    const std::string bytes = sprite_test::EffectSource(file);
    gfx::DecodedImage image;
    std::string error;
    ASSERT_TRUE(gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &image,
                                 &error))
        << error;
    const gfx::Pixels& px = image.pixels;
    ASSERT_EQ(px.width, 256u);
    ASSERT_EQ(px.height, 128u);
    EXPECT_TRUE(image.hasAlpha);
    auto alpha = [&](uint32_t x, uint32_t y) { return int(px.At(x, y) >> 24); };
    for (uint32_t y : {0u, 1u, 62u, 63u, 64u, 65u, 126u, 127u})
      for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(alpha(x, y), 0) << x << ", " << y;
    for (uint32_t half : {0u, 64u}) {
      // At u 0.195 and 0.805 the brightest row is on the half's middle line.
      for (uint32_t x : {49u, 50u, 205u, 206u}) {
        uint32_t brightest = half;
        for (uint32_t y = half; y < half + 64; ++y)
          if (alpha(x, y) > alpha(x, brightest)) brightest = y;
        EXPECT_NEAR(double(brightest), half + 31.5, 1.0) << x;
        EXPECT_GT(alpha(x, brightest), 200) << x;
      }
      // Tapered to nothing at the ends.
      for (uint32_t y = half; y < half + 64; ++y) {
        EXPECT_LT(alpha(0, y), 40) << y;
        EXPECT_LT(alpha(255, y), 40) << y;
      }
      for (uint32_t y = half; y < half + 64; ++y)
        for (uint32_t x = 0; x < 256; ++x) EXPECT_EQ(px.At(x, y) & 0xFFFFFF, 0xFFFFFFu) << "white, the alpha its brightness";
    }
    int differ = 0;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 256; ++x) differ += std::abs(alpha(x, y) - alpha(x, y + 64)) > 64;
    EXPECT_GT(differ, 200) << "the halves jag differently";
  }
}

class DischargeSlide : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = gfx::GlDevice::CreateHeadless(kW, kH, &error);
    ASSERT_TRUE(device) << "no headless GL context: " << error;
    scope = std::make_unique<SpriteScope>(device.get(), int32_t(kW), int32_t(kH));
    sprite_test::CarryGlowEffect(scope->manager);
    sprite_test::CarryBoltPictures(scope->manager);
    SetCaptureSizeRequest({kW, kH, 1});
    discharge.Start().SetValue(math::Vec3(100, 100, 0));
    discharge.End().SetValue(math::Vec3(1180, 620, 0));
    discharge.SpriteCount().SetValue(unsigned(kSprites));
    discharge.SecondImage().SetKey({u"common_res.dll", ZQ_DischargeFXConstructor::kThinBoltId});
  }
  void TearDown() override {
    scope.reset();
    device.reset();
  }

  // Three seconds of the slide; `each` sees every frame with its sprites.
  template <class F>
  gfx::Pixels Play(const ZQ_DischargeFXConstructor& d, F each) {
    plat::SRand(11);
    ZQ_SlideContainer slide;
    slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<ZQ_2D_Light>()));
    slide.Light()->OnResetDevice();
    slide.FirstConstructors().push_back(std::make_unique<ZQ_DischargeFXConstructor>(d));
    slide.BuildRenderObjects();
    TextureInfo picture;
    picture.Set(SolidTexture(*device, kDark), kW, kH);
    slide.Light()->SetImage(picture);
    QuadVertexSet view;
    view.SetRect(float(kW), float(kH));
    auto* obj = dynamic_cast<ZQ_GlowingObj*>(slide.FirstObjects()[0].Get());
    EXPECT_NE(obj, nullptr);
    gfx::Pixels px;
    for (int frame = 0; frame <= 3 * kFramesPerSecond; ++frame) {
      slide.Update(double(frame) / kFramesPerSecond);
      device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
      slide.SetViewRect(view);
      slide.RenderScene(false);
      slide.RenderForeground(false);
      px = device->ReadPixels(*device->GetBackBuffer());
      if (obj) each(frame, px, *obj);
    }
    return px;
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<SpriteScope> scope;
  ZQ_DischargeFXConstructor discharge;
};

// Unit of a vector (zero stays zero).
math::Vec3 Unit(const math::Vec3& v) { return math::Normalize(v); }

TEST_F(DischargeSlide, TheBoltLightsItsWayWithABlueGlowAndLeavesTheRestAsItWas) {
  std::vector<gfx::Pixels> recent;
  int unchangedSteps = 0;
  std::vector<SpriteParticle> last;
  const gfx::Pixels px = Play(discharge, [&](int frame, const gfx::Pixels& shot, const ZQ_GlowingObj& obj) {
    // Frames 0.1 s apart always differ.
    recent.push_back(shot);
    if (recent.size() > 3) {
      unchangedSteps += recent.front().rgba == recent.back().rgba;
      recent.erase(recent.begin());
    }
    if (frame == 3 * kFramesPerSecond) last.assign(obj.Sprites().begin(), obj.Sprites().end());
  });
  EXPECT_EQ(unchangedSteps, 0);
  ASSERT_EQ(last.size(), size_t(kSprites));

  for (const SpriteParticle& s : last) {
    const gfx::Color middle = px.At(uint32_t(s.position.x), uint32_t(s.position.y));
    EXPECT_GT(Difference(middle, kDark), 40) << "lit at " << s.position.x << ", " << s.position.y;
  }
  // The strand lies within 20 pixels of its segment's line; the quad
  // reaches 25 pixels to each side and shows nothing there (a glow of the
  // quads' clear texels would).
  for (size_t k = 1; k + 1 < last.size(); ++k) {
    const SpriteParticle& s = last[k];
    for (float off : {-23.0f, 23.0f}) {
      const math::Vec3 p = s.position + Unit(s.yAxis) * off;
      EXPECT_LE(Difference(px.At(uint32_t(p.x), uint32_t(p.y)), kDark), 4) << k << " " << off;
    }
  }

  // Far from every quad the picture is as it was.
  int far = 0;
  for (uint32_t y = 0; y < kH; y += 3) {
    for (uint32_t x = 0; x < kW; x += 3) {
      bool near = false;
      for (const SpriteParticle& s : last) {
        const float reach = math::Length(s.xAxis) * std::fabs(s.halfWidth) + math::Length(s.yAxis) * s.halfHeight;
        near = near || math::Length(math::Vec3(float(x), float(y), 0) - s.position) < reach + 100.0f;
      }
      if (near) continue;
      ++far;
      ASSERT_LE(Difference(px.At(x, y), kDark), 2) << x << ", " << y;
    }
  }
  EXPECT_GT(far, 10000);
}

TEST_F(DischargeSlide, TheGlowIsBlueAndAtStrengthZeroTheFrameIsThatWithoutAGlowPicture) {
  ZQ_DischargeFXConstructor weak = discharge;
  weak.GlowStrengthParam().SetValue(0u);
  ZQ_DischargeFXConstructor bare = discharge;
  bare.SecondImage().SetKey({});
  auto none = [](int, const gfx::Pixels&, const ZQ_GlowingObj&) {};
  const gfx::Pixels full = Play(discharge, none), a = Play(weak, none), b = Play(bare, none);
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  int worst = 0, lit = 0, glowing = 0, bluer = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      worst = std::max(worst, Difference(a.At(x, y), b.At(x, y)));
      lit += Difference(a.At(x, y), kDark) > 40;
      // What the glow adds: blue and some green, no red (0xFF9900).
      if (Difference(full.At(x, y), a.At(x, y)) <= 4) continue;
      ++glowing;
      const int red = Channel(full.At(x, y), 16) - Channel(a.At(x, y), 16);
      const int blue = Channel(full.At(x, y), 0) - Channel(a.At(x, y), 0);
      bluer += blue > red + 2;
    }
  EXPECT_LE(worst, 2);
  EXPECT_GT(lit, 500) << "the sprites themselves still show";
  EXPECT_GT(glowing, 500);
  EXPECT_GE(bluer, glowing * 9 / 10);
}

}  // namespace
