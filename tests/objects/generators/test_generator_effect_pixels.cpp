// Our generator effects on the headless GL device: the plant's sway bends
// a stripe by the formula (the top edge furthest, the bottom edge not at
// all), the particles' target laid over the picture in each blend mode
// gives the blend's numbers, and particles drawn through the target over
// each other blend by their alpha as they would straight onto the picture;
// a lightning bolt lights its core and nothing far from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/effects/effect_pixels.h"
#include "painted_test_util.h"
#include "tex_generator_test_util.h"

namespace {

// The effect pixel harness on one device for every test here, so the GL
// driver is brought up once.
class GeneratorEffectPixels : public EffectPixels {
 protected:
  static constexpr uint32_t kWidth = 512, kHeight = 128;

  static void TearDownTestSuite() { shared_.reset(); }
  void SetUp() override {
    if (!shared_) {
      std::string error;
      shared_ = gfx::GlDevice::CreateHeadless(kWidth, kHeight, &error);
      ASSERT_TRUE(shared_) << "no headless GL context: " << error;
    }
    device = std::move(shared_);
    scope = std::make_unique<EffectScope>(device.get());
    CarryGeneratorEffects(scope->manager);
    SetCaptureSizeRequest({kWidth, kHeight, 1});
    width = kWidth;
    height = kHeight;
  }
  void TearDown() override {
    scope.reset();
    shared_ = std::move(device);
  }

  static std::unique_ptr<gfx::GlDevice> shared_;
};

std::unique_ptr<gfx::GlDevice> GeneratorEffectPixels::shared_;

// Rectangles of the tests' own colours through the max-glow passes of
// generator_max.fx (the falling stars' effect): layer 0 into the
// particles' target, layer 1 into the glows', each quad of one colour
// (ARGB) over an opaque white texture.
class MaxGlowGenerator : public TestTexGenerator {
 public:
  struct Quad {
    float x0, y0, x1, y1;
    uint32_t argb;
  };

  int32_t OwnEffectId() const override { return ZQ_FallingStars::kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kMaxGlowTechniques; }
  TechniqueList TechniquesInUse() const override { return TechniqueList(kMaxGlowTechniques); }
  bool NeedsBackground() const override { return true; }
  void AttachRenderObject(ZQ_ParticlesObj* object) override {
    ZQ_TexParticleGenerator::AttachRenderObject(object);
    PrepareRenderTarget();
    object->SetLayerCount(2);
    for (int32_t l : {0, 1}) {
      const std::vector<Quad>& quads = l == 0 ? particles : glows;
      object->ResizeLayer(l, int32_t(quads.size()));
      if (!object->LockLayer(l)) continue;
      for (size_t i = 0; i < quads.size(); ++i) {
        const Quad& r = quads[i];
        QuadVertices q = BuildCornerQuad(r.x0, r.y0, 0.0f, r.x1 - r.x0, r.y1 - r.y0);
        for (DX_V::PCT& v : q) v.diffuse = r.argb;
        object->SetQuad(l, int32_t(i), q);
      }
      object->UnlockLayer(l);
    }
  }
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override {
    const TextureRef white = TextureSets()[0].CurrentTexture();
    const GlowLayer p[] = {{0, white}}, g[] = {{1, white}};
    DrawMaxGlow(layer, object, p, g);
  }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<MaxGlowGenerator>(*this); }

  std::vector<Quad> particles, glows;
};

// Where the stripe's light lies along row y: the brightness-weighted mean x.
double StripeCentre(const gfx::Pixels& px, uint32_t y) {
  double sum = 0, weighted = 0;
  for (uint32_t x = 0; x < px.width; ++x) {
    const double c = Channel(px.At(x, y), 16);
    sum += c;
    weighted += c * (double(x) + 0.5);
  }
  return sum > 0 ? weighted / sum : -1.0;
}

TEST_F(GeneratorEffectPixels, ThePlantsSwayBendsAStripeByTheFormula) {
  constexpr uint32_t kW = kWidth, kH = kHeight;
  ZQ_2D_Light layer;
  Prepare(layer, [](uint32_t, uint32_t) { return 0xFF000000u; });

  // An opaque white stripe across texels 288..319 of a clear picture.
  constexpr uint32_t kStripeFrom = 288, kStripeTo = 320;
  TextureRef stripe = PatternTexture(*device, kW, kH, [&](uint32_t x, uint32_t) {
    return x >= kStripeFrom && x < kStripeTo ? 0xFFFFFFFFu : 0x00000000u;
  });
  ZQ_Plant plant;
  plant.ImageLinks().push_back(StoredPicture(scope->manager, {u"plant.png", 1}, {stripe}));
  plant.EffectLink().SetKey({u"common_res.dll", ZQ_Plant::kEffectId});
  plant.Rectangle().SetCentered(float(kW), float(kH), math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  plant.Frequency().SetValue(20u);  // 2.0
  plant.WMagnitude().SetValue(35u);  // 0.07
  plant.BMagnitude().SetValue(35u);
  auto objects = One(plant);
  auto& run = RunningCopy<ZQ_Plant>(static_cast<ZQ_ParticlesObj&>(*objects[0]));
  const double time = std::numbers::pi / 2;
  run.SetLocalTime(time);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, kW);

  const double still = (kStripeFrom + kStripeTo) / 2.0;
  auto shift = [&](double v) {
    return (1.0 - v) * (0.07 * std::sin(2.0 * v + time) + 0.07 * std::sin(time)) * kW;
  };
  // The sample is taken shift to the right, so the stripe shows that much
  // to the left.
  EXPECT_NEAR(StripeCentre(px, 0), still - 0.14 * kW, 1.0) << "the top row swings furthest";
  EXPECT_NEAR(StripeCentre(px, kH - 1), still, 1.0) << "the bottom row stays";
  for (uint32_t y = 0; y < kH; ++y) {
    const double v = (y + 0.5) / kH;
    EXPECT_NEAR(StripeCentre(px, y), still - shift(v), 1.0) << "row " << y;
  }
  EXPECT_EQ(Channel(px.At(20, kH / 2), 16), 0) << "clear parts of the picture show the slide";
}

TEST_F(GeneratorEffectPixels, TheTargetLaidOverThePictureBlendsByTheMode) {
  // The picture and the particles' colour with half coverage.
  const gfx::Color picture = 0xFF336699u, particle = 0x808040C0u;
  auto unit = [](gfx::Color c, int shift) { return Channel(c, shift) / 255.0; };
  const double a = unit(particle, 24);
  const struct {
    int32_t mode;
    const char* name;
  } modes[] = {{0, "normal"}, {1, "screen"}, {2, "colour dodge"}, {3, "sum"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    ZQ_2D_Light layer;
    Prepare(layer, [&](uint32_t, uint32_t) { return picture; });
    TestTexGenerator g;
    g.ImageLinks().push_back(
        StoredPicture(scope->manager, {u"dot.png", 1},
                      {PatternTexture(*device, 8, 8, [&](uint32_t, uint32_t) { return particle; })}));
    g.quadWidth = float(kWidth);  // one particle over the whole picture
    g.quadHeight = float(kHeight);
    g.prepare = false;
    g.BlendMode().Store(m.mode);
    auto objects = One(g);
    const gfx::Pixels px = Render(layer, objects, 0.0f);
    ASSERT_EQ(px.width, kWidth);
    for (int shift : {16, 8, 0}) {
      const double p = unit(picture, shift), t = unit(particle, shift), s = t * a;
      double want = 0;
      switch (m.mode) {
        case 0: want = t * a + p * (1 - a); break;
        case 1: want = 1 - (1 - p) * (1 - s); break;
        case 2: want = std::min(p / (1 - s), 1.0); break;
        case 3: want = std::min(p + s, 1.0); break;
      }
      for (uint32_t x : {2u, kWidth / 2, kWidth - 3}) {
        for (uint32_t y : {2u, kHeight / 2, kHeight - 3}) {
          EXPECT_NEAR(Channel(px.At(x, y), shift), want * 255.0, 2.0) << "channel " << shift << " at " << x << ", " << y;
        }
      }
    }
  }
}

// Two particles of layer 0, the earlier over the left three quarters of the
// picture and the later over the right three quarters, each showing one
// half of a 4 x 1 texture (texels 0 and 1 for the earlier, 2 and 3 for the
// later, sampled between their centres, so each shows its colour alone).
class TwoQuadGenerator : public TestTexGenerator {
 public:
  void AttachRenderObject(ZQ_ParticlesObj* object) override {
    ZQ_TexParticleGenerator::AttachRenderObject(object);
    object->SetLayerCount(1);
    object->ResizeLayer(0, 2);
    if (!object->LockLayer(0)) return;
    // quadWidth x quadHeight: the picture's size.
    for (int32_t i = 0; i < 2; ++i) {
      QuadVertices q = BuildCornerQuad(float(i) * quadWidth / 4, 0.0f, 0.0f, quadWidth * 3 / 4, quadHeight);
      for (DX_V::PCT& v : q) v.u = (v.u == 0.0f ? 0.125f : 0.375f) + float(i) * 0.5f;
      object->SetQuad(0, i, q);
    }
    object->UnlockLayer(0);
  }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<TwoQuadGenerator>(*this); }
};

TEST_F(GeneratorEffectPixels, ALaterParticleBlendsOverAnEarlierOneByItsAlpha) {
  const gfx::Color picture = 0xFF00FF00u;
  const struct {
    const char* name;
    gfx::Color earlier, later;
  } cases[] = {
      {"transparent white over opaque red", 0xFFFF0000u, 0x00FFFFFFu},
      {"half red over opaque blue", 0xFF0000FFu, 0x80FF0000u},
  };
  auto unit = [](gfx::Color c, int shift) { return Channel(c, shift) / 255.0; };
  auto over = [&](double below, gfx::Color c, int shift) {
    const double a = unit(c, 24);
    return unit(c, shift) * a + below * (1 - a);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZQ_2D_Light layer;
    Prepare(layer, [&](uint32_t, uint32_t) { return picture; });
    TwoQuadGenerator g;
    g.quadWidth = float(kWidth);
    g.quadHeight = float(kHeight);
    g.ImageLinks().push_back(StoredPicture(
        scope->manager, {u"pair.png", 1},
        {PatternTexture(*device, 4, 1, [&](uint32_t x, uint32_t) { return x < 2 ? c.earlier : c.later; })}));
    g.BlendMode().Store(0);
    auto objects = One(g);
    ASSERT_TRUE(RunningCopy<TwoQuadGenerator>(static_cast<ZQ_ParticlesObj&>(*objects[0])).Effect());
    const gfx::Pixels px = Render(layer, objects, 0.0f);
    ASSERT_EQ(px.width, kWidth);
    // The earlier alone, both, the later alone.
    const struct {
      uint32_t x;
      bool earlier, later;
    } regions[] = {{kWidth / 8, true, false}, {kWidth / 2, true, true}, {kWidth * 7 / 8, false, true}};
    for (const auto& r : regions) {
      for (int shift : {16, 8, 0}) {
        double want = unit(picture, shift);
        if (r.earlier) want = over(want, c.earlier, shift);
        if (r.later) want = over(want, c.later, shift);
        for (uint32_t y : {2u, kHeight / 2, kHeight - 3}) {
          EXPECT_NEAR(Channel(px.At(r.x, y), shift), want * 255.0, 2.0)
              << "channel " << shift << " at " << r.x << ", " << y;
        }
      }
    }
  }
}

// An air brush's quad through the mask pass: inside, its texture over the
// picture by its alpha (a quarter opaque on the left half, opaque on the
// right), outside the picture alone.
TEST_F(GeneratorEffectPixels, AnAirBrushQuadShowsItsTextureByAlpha) {
  const gfx::Color grey = 0xFF808080u, faint = 0x40FF4000u, solid = 0xFF2040C0u;
  ZQ_2D_Light layer;
  Prepare(layer, [&](uint32_t, uint32_t) { return grey; });
  ZQ_CustomAirBrush brush;
  brush.BrushImage() = SizedPicture(scope->manager, {u"brush.png", 1},
                                    {PatternTexture(*device, 4, 1, [&](uint32_t x, uint32_t) { return x < 2 ? faint : solid; })},
                                    4, 4, {1.0f});
  brush.BrushSize().Store(96);
  brush.BrushPoints().push_back(PointAt(256, 64));  // x 208..304, y 16..112
  auto objects = One(brush);
  objects[0]->Update(0.1);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, kWidth);
  auto over = [](gfx::Color c, gfx::Color below, int shift) {
    const double a = Channel(c, 24) / 255.0;
    return Channel(c, shift) * a + Channel(below, shift) * (1 - a);
  };
  const struct {
    uint32_t x, y;
    gfx::Color texel;  // 0: the picture alone
  } probes[] = {{220, 30, faint}, {232, 100, faint}, {280, 30, solid}, {292, 100, solid},
                {100, 64, 0},     {400, 64, 0},      {256, 5, 0},      {256, 122, 0}};
  for (const auto& p : probes) {
    for (int shift : {16, 8, 0}) {
      const double want = p.texel ? over(p.texel, grey, shift) : Channel(grey, shift);
      EXPECT_NEAR(Channel(px.At(p.x, p.y), shift), want, 2.0) << "channel " << shift << " at " << p.x << ", " << p.y;
    }
  }
}

// A bling of the sum blend: its opaque glints (the first colour over the
// second) are added to the picture, which stays as it was around them.
TEST_F(GeneratorEffectPixels, ASumBlendBlingAddsItsGlints) {
  const gfx::Color grey = 0xFF808080u;
  ZQ_2D_Light layer;
  Prepare(layer, [&](uint32_t, uint32_t) { return grey; });
  ZQ_Bling bling;
  for (int32_t i = 0; i < 2; ++i)
    bling.ImageLinks().push_back(StoredPicture(scope->manager, {u"glint.png", 1 + i},
                                               {PatternTexture(*device, 8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; })}));
  bling.Colour().Color().Store(0x00204060u);  // drawn last: red 0x60, green 0x40, blue 0x20
  bling.SecondColour().Color().Store(0x00FF0000u);
  bling.BlendMode().Store(3);
  bling.BrushSize().Store(48);
  bling.MinimumSize().SetValue(100u);
  bling.SpinSpeed().SetValue(0u);
  for (float x : {100.0f, 400.0f}) {
    bling.BrushPoints().push_back(PointAt(x, 64));
    bling.BrushPoints().back().extra[4] = 0.0f;
  }
  auto objects = One(bling);
  objects[0]->Update(0.1);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, kWidth);
  const gfx::Color lit = 0xFFE0C0A0u;
  const struct {
    uint32_t x, y;
    gfx::Color want;
  } probes[] = {{100, 64, lit}, {85, 50, lit}, {415, 78, lit}, {400, 64, lit},
                {250, 64, grey}, {100, 10, grey}, {30, 64, grey}, {480, 120, grey}};
  for (const auto& p : probes) {
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(Channel(px.At(p.x, p.y), shift), Channel(p.want, shift), 2.0)
          << "channel " << shift << " at " << p.x << ", " << p.y;
    }
  }
}

// Overlapping particles keep the brighter of each channel, and a
// particle's colour lies in the target premultiplied by its alpha.
TEST_F(GeneratorEffectPixels, MaxGlowKeepsTheBrighterOfOverlappingParticles) {
  ZQ_2D_Light layer;
  Prepare(layer, [](uint32_t, uint32_t) { return 0xFF000000u; });
  MaxGlowGenerator g;
  g.ImageLinks().push_back(
      StoredPicture(scope->manager, {u"white.png", 1}, {PatternTexture(*device, 8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; })}));
  g.particles = {{0, 0, 320, 64, 0xFF993300u},  // (0.6, 0.2, 0)
                 {192, 0, 512, 64, 0xFF4D8000u},  // (0.3, 0.5, 0)
                 {0, 64, 512, 128, 0x80FFFFFFu}};  // white at alpha 0.5
  auto objects = One(g);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, kWidth);
  const struct {
    uint32_t x, y;
    gfx::Color want;
  } probes[] = {{100, 32, 0xFF993300u}, {256, 32, 0xFF998000u}, {420, 32, 0xFF4D8000u}, {256, 96, 0xFF808080u}};
  for (const auto& p : probes) {
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(Channel(px.At(p.x, p.y), shift), Channel(p.want, shift), 2.0)
          << "channel " << shift << " at " << p.x << ", " << p.y;
    }
  }
}

// "Main": the glows screened onto the background, the particles over that
// by their coverage, the background alone where both targets are empty.
TEST_F(GeneratorEffectPixels, MaxGlowScreensTheGlowsAndLaysTheParticlesOver) {
  ZQ_2D_Light layer;
  Prepare(layer, [](uint32_t, uint32_t) { return 0xFF333333u; });  // 0.2
  MaxGlowGenerator g;
  g.ImageLinks().push_back(
      StoredPicture(scope->manager, {u"white.png", 1}, {PatternTexture(*device, 8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; })}));
  g.glows = {{0, 0, 320, 64, 0xFF666666u}};  // 0.4
  g.particles = {{192, 0, 512, 64, 0x80FFFFFFu}};  // 1 at alpha 0.5
  auto objects = One(g);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, kWidth);
  const double b = 0.2, glow = 0.4, a = 128.0 / 255.0;
  const double screened = 1 - (1 - b) * (1 - glow);
  const struct {
    uint32_t x, y;
    double want, tolerance;
  } probes[] = {{100, 32, screened, 2},       {256, 32, a + (1 - a) * screened, 2},  // 0.76
                {420, 32, a + (1 - a) * b, 2}, {100, 96, b, 1},                       {420, 110, b, 1}};
  for (const auto& p : probes) {
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(Channel(px.At(p.x, p.y), shift), p.want * 255.0, p.tolerance)
          << "channel " << shift << " at " << p.x << ", " << p.y;
    }
  }
}

// A white bolt of no iterations from (20, 40) towards (260, 40) over a 0.2
// grey picture: its core is lit above the picture, and 200 pixels past its
// end the picture shows as it was.
TEST_F(GeneratorEffectPixels, ALightningBoltLightsItsCoreAndLeavesThePictureAwayFromIt) {
  ZQ_2D_Light layer;
  Prepare(layer, [](uint32_t, uint32_t) { return 0xFF333333u; });
  ZQ_LightningGN bolt;
  bolt.ImageLinks().push_back(SizedPicture(scope->manager, {u"bolt.png", 1},
                                           {PatternTexture(*device, 8, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; })},
                                           8, 8));
  bolt.StartPoint().Store(math::Vec3(20, 40, 0));
  bolt.EndPoint().Store(math::Vec3(260, 40, 0));  // the last point at 180.8
  bolt.BoltWidth().Store(8);
  bolt.GlowWidth().Store(24);
  bolt.BlendMode().Store(0);
  auto objects = One(bolt);
  ASSERT_TRUE(RunningCopy<ZQ_LightningGN>(static_cast<ZQ_ParticlesObj&>(*objects[0])).CanDraw());
  objects[0]->Update(0.1);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  ASSERT_EQ(px.width, kWidth);
  for (uint32_t x = 30; x <= 170; x += 10) {
    for (int shift : {16, 8, 0}) EXPECT_GT(Channel(px.At(x, 40), shift), 0x33 + 20) << "the core at " << x;
  }
  int worst = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 381; x < kWidth; ++x)
      for (int shift : {16, 8, 0}) worst = std::max(worst, std::abs(Channel(px.At(x, y), shift) - 0x33));
  EXPECT_LE(worst, 2) << "200 pixels away";
}

}  // namespace
