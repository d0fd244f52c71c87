// What the explosion shows on the GL device: our effect's burst over black
// by its formula (the core in the first colour, the rim towards the second
// and transparent, nothing past it), faded out to nothing and white-hot
// fading in, and no jump when a burst changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "tests/objects/sprites/explosion_test_util.h"

namespace {

using sprite_test::PatternTexture;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;

int Channel(gfx::Color c, int shift) { return int((c >> shift) & 0xFF); }

// The largest difference of a colour channel between two pixels.
int Difference(gfx::Color a, gfx::Color b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

// An explosion whose drawn values a test may replace after its own.
class SetExplosion : public ZQ_ExplosionConstructor {
 public:
  SetExplosion() = default;
  SetExplosion(const SetExplosion&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<SetExplosion>(*this); }
  bool RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) override {
    const bool draw = ZQ_ExplosionConstructor::RenderEffect(layer, geometry);
    for (const auto& [name, values] : replaced) GetEffect()->SetFloatArray(name, values.data(), uint32_t(values.size()));
    return draw;
  }
  std::vector<std::pair<std::string, std::vector<float>>> replaced;
};

// A 256-pixel burst in the middle of a black 320 x 320 picture, on a white
// gradient, yellow fading to red.
class ExplosionPixels : public ::testing::Test {
 protected:
  static constexpr uint32_t kSide = 320;
  static constexpr float kCentre = 160.0f, kHalf = 128.0f;

  void SetUp() override {
    std::string error;
    device = gfx::GlDevice::CreateHeadless(kSide, kSide, &error);
    ASSERT_TRUE(device) << "no headless GL context: " << error;
    scope = std::make_unique<SpriteScope>(device.get(), int32_t(kSide), int32_t(kSide));
    explosion_test::CarryExplosionEffect(scope->manager);
    SetCaptureSizeRequest({kSide, kSide, 1});
    layer = std::make_unique<ZQ_2D_Light>();
    layer->OnResetDevice();
    layer->GetScreenQuad().CreateQuad();
    TextureInfo picture;
    picture.Set(SolidTexture(*device, 0xFF000000), kSide, kSide);
    layer->SetImage(picture);
    scope->context.ClearBorderQuads();
    QuadVertexSet rect;
    rect.SetRect(float(kSide), float(kSide));
    layer->SetViewRect(rect);

    burst.Size().SetValue(256u);
    burst.SetKeepGuid(false);  // centred on the picture
    burst.Color().SetValue(0x0000FFFFu);
    burst.SecondColor().SetValue(0x000000FFu);
    burst.Image().SetKey({u"common_res.dll", 61});
    scope->Set(burst.Image()).textures = {SolidTexture(*device, 0xFFFFFFFF)};
  }
  void TearDown() override {
    layer.reset();
    scope.reset();
    device.reset();
  }

  gfx::Pixels Frame(const SetExplosion& e) {
    std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
    objects.emplace_back(e.CreateRenderObject());
    objects.front()->Update(0.0);
    objects.front()->Update(0.05);
    layer->RenderBackground(false);
    layer->RenderObjects(objects, 0);
    layer->RenderForeground(false);
    return device->ReadPixels(*device->GetBackBuffer());
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<SpriteScope> scope;
  std::unique_ptr<ZQ_2D_Light> layer;
  SetExplosion burst;
};

// The colour the effect adds at r without noise, white gradient, yellow to
// red, opaque from the height 0.42 on.
gfx::Color Expected(double r) {
  const double h = std::clamp(1.0 - r, 0.0, 1.0);
  const double t = std::clamp(h / 0.42, 0.0, 1.0), alpha = t * t * (3 - 2 * t);
  const auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return 0xFF000000u | byte(alpha) << 16 | byte(h * alpha) << 8;
}

TEST_F(ExplosionPixels, TheBurstFollowsItsFormulaAndNothingShowsPastItsRim) {
  const gfx::Pixels px = Frame(burst);
  ASSERT_EQ(px.width, kSide);
  // The device keeps the old pixel centres: pixel i is at i.
  for (uint32_t k : {0u, 40u, 80u, 101u, 115u, 127u}) {
    EXPECT_LE(Difference(px.At(uint32_t(kCentre) + k, uint32_t(kCentre)), Expected(k / kHalf)), 2) << k;
    EXPECT_LE(Difference(px.At(uint32_t(kCentre), uint32_t(kCentre) - k), Expected(k / kHalf)), 2) << k;
  }
  EXPECT_LE(Difference(px.At(160, 160), 0xFFFFFF00u), 2) << "the core in the first colour";
  // r = 0.79: (0.5, 0.105, 0).
  EXPECT_LE(Difference(px.At(261, 160), 0xFF801B00u), 2);
  for (auto [x, y] : {std::pair{250u, 250u}, {40u, 40u}, {280u, 60u}, {10u, 10u}, {300u, 160u}, {160u, 310u}})
    EXPECT_EQ(px.At(x, y) & 0xFFFFFFu, 0u) << x << ", " << y;
}

TEST_F(ExplosionPixels, FadedOutNothingShowsAndFadingInTheCoreIsWhite) {
  SetExplosion out = burst;
  out.replaced = {{"phase_3rd", {1.0f, 0.0f}}};
  const gfx::Pixels none = Frame(out);
  int lit = 0;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) lit += (none.At(x, y) & 0xFFFFFFu) != 0;
  EXPECT_EQ(lit, 0);

  SetExplosion in = burst;
  in.replaced = {{"phase_1st", {2.0f}}};
  const gfx::Pixels hot = Frame(in);
  EXPECT_LE(Difference(hot.At(160, 160), 0xFFFFFFFFu), 2);
  EXPECT_LE(Difference(hot.At(261, 160), 0xFF80301Bu), 3) << "whiter by the height towards the rim";
}

TEST_F(ExplosionPixels, NothingJumpsWhenABurstChanges) {
  // A noise picture that tiles, smooth enough to tear the rim.
  constexpr uint32_t kNoise = 64;
  const TextureRef noise = PatternTexture(*device, kNoise, kNoise, [](uint32_t x, uint32_t y) {
    const double u = 2 * std::numbers::pi * x / kNoise, v = 2 * std::numbers::pi * y / kNoise;
    const double n = 0.5 + 0.3 * std::sin(3 * u) * std::cos(2 * v) + 0.2 * std::sin(u + 4 * v);
    const uint32_t g = uint32_t(std::clamp(n, 0.0, 1.0) * 255.0);
    return 0xFF000000u | g << 16 | g << 8 | g;
  });
  burst.SecondImage().SetKey({u"common_res.dll", 62});
  scope->Set(burst.SecondImage()).textures = {noise};
  burst.NoiseSecond().SetValue(30u);
  const std::vector<float> p = {0.1f, 0.2f}, c = {0.35f, 0.6f}, x = {0.7f, 0.15f};
  auto frame = [&](std::vector<float> time, std::vector<float> a, std::vector<float> b) {
    SetExplosion e = burst;
    e.replaced = {{"time", time}, {"noise_shift", {a[0], a[1], b[0], b[1]}}};
    return Frame(e);
  };
  const gfx::Pixels ending = frame({1, 0}, p, c), starting = frame({0, 1}, c, x), other = frame({1, 0}, p, x);
  int worst = 0, torn = 0;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t xx = 0; xx < kSide; ++xx) {
      worst = std::max(worst, Difference(ending.At(xx, y), starting.At(xx, y)));
      torn += Difference(ending.At(xx, y), other.At(xx, y)) > 8;
    }
  EXPECT_LE(worst, 1);
  EXPECT_GT(torn, 2000) << "the noise shapes the burst";
}

}  // namespace
