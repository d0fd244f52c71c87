// What a generator's passes over whole targets take from the frame's drawn
// area: the pixels they cover over the screen's. A textured generator
// clears its target and lays it over the picture, and one that reads the
// background first takes it (the picture drawn again into the capture)
// and lays its target over the capture; the max-glow generators clear
// their pair three times and take the background before their pass over
// the captured picture; a generator that draws only quads, or nothing for
// want of an effect or a target, takes nothing for passes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/smoke.h"
#include "platform/gfx/picture_budget.h"
#include "scene/render/current_device.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/document_budget.h"
#include "tex_generator_test_util.h"
#include "scene/render/pass_budget.h"

namespace {

struct GeneratorPasses : GeneratorDrawTest {
  GeneratorPasses() { spark = NamedTexture(device, "spark"); }

  // The drawn area one frame's update of the object takes; its generator
  // writes no quad, so this is its passes alone.
  double Taken(ZQ_ParticlesObj& object) {
    DocumentBudget& budget = *scope.manager.Bounds();
    budget.StartFrame();
    const double before = budget.DrawnLeft();
    object.Update(0.05);
    return before - budget.DrawnLeft();
  }

  ZQ_ImageFileLink Spark() { return StoredPicture(scope.manager, {u"spark.png", 1}, {spark}); }

  TextureRef spark;
  ZQ_DocResManager bare;  // nothing carried: no effect can be had
};

struct PassCase {
  std::string what;
  uint32_t captureFactor;  // of the 640 x 360 screen; 0: no size requested
  std::function<std::unique_ptr<ZQ_ParticlesObj>(GeneratorPasses&)> make;
  double screens;
};

std::vector<PassCase> Cases() {
  auto textured = [](int32_t mode, bool joined) {
    return [mode, joined](GeneratorPasses& t) {
      TestTexGenerator g;
      g.ImageLinks().push_back(t.Spark());
      g.BlendMode().Store(mode);
      g.joined = joined;
      return RenderObjectOf(g);
    };
  };
  auto firework = [](GeneratorPasses& t) {
    ZQ_FireworkSimple g;
    g.ImageLinks().push_back(t.Spark());
    g.ShellCount().Store(0);  // no shell, no spark: no quad
    return RenderObjectOf(g);
  };
  return {
      {"textured, composited over the screen: the target and the screen", 2, textured(0, false), 2.0},
      {"textured, joined layers: the same", 2, textured(0, true), 2.0},
      {"textured, a sum: the same", 2, textured(3, false), 2.0},
      {"textured, a screen blend: the target, the take and the composite over the capture of 4 screens", 2,
       textured(1, false), 1.0 + 4.0 + 4.0},
      {"textured, a colour dodge with the capture at the screen's size", 1, textured(2, false), 1.0 + 1.0 + 1.0},
      {"textured, a screen blend with no capture size requested", 0, textured(1, false), 3.0},
      {"firework: its pair cleared three times, the take and the pass of three pictures over the capture of 4 "
       "screens",
       2, firework, 3.0 + 4.0 + kEffectPassCost * 4.0},
      {"firework with the capture at the screen's size", 1, firework, 3.0 + 1.0 + kEffectPassCost * 1.0},
      {"textured without an effect: its quads alone", 2,
       [](GeneratorPasses& t) {
         ScopedDocResManager scoped(&t.bare);
         TestTexGenerator g;
         g.ImageLinks().push_back(StoredPicture(t.bare, {u"spark.png", 1}, {t.spark}));
         auto object = RenderObjectOf(g);
         EXPECT_FALSE(RunningCopy<TestTexGenerator>(*object).Effect());
         return object;
       },
       0.0},
  };
}

TEST_F(GeneratorPasses, TakeThePixelsOfTheTargetsTheyCoverOverTheScreens) {
  for (const PassCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    SetCaptureSizeRequest({640, 360, c.captureFactor});
    std::unique_ptr<ZQ_ParticlesObj> object = c.make(*this);
    EXPECT_DOUBLE_EQ(object->Generator()->PassScreens(), c.screens);
    EXPECT_DOUBLE_EQ(Taken(*object), c.screens);
    // The frame after takes as much again, not more.
    EXPECT_DOUBLE_EQ(Taken(*object), c.screens);
  }
  // Generators of quads alone, straight onto the picture.
  SetCaptureSizeRequest({640, 360, 2});
  ZQ_Smoke smoke;
  smoke.ImageLinks().push_back(Spark());
  EXPECT_EQ(RenderObjectOf(smoke)->Generator()->PassScreens(), 0.0);
}

// A textured generator that writes one quad of 64 x 36 every update.
class OneQuadGenerator : public TestTexGenerator {
 public:
  void Update(double t, ZQ_ParticlesObj& object) override {
    ZQ_TexParticleGenerator::Update(t, object);
    if (!object.LockLayer(0)) return;
    object.SetQuad(0, 0, BuildCornerQuad(0.0f, 0.0f, 0.0f, 64.0f, 36.0f));
    object.UnlockLayer(0);
  }
  std::string_view QuadTechnique() const override { return joined ? kJoinMaskTechnique : kBlendMaskTechnique; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<OneQuadGenerator>(*this); }
};

TEST_F(GeneratorPasses, EachQuadCountsAsOftenAsItsTechniqueDrawsIt) {
  SetCaptureSizeRequest({640, 360, 2});
  // The fixture's render context shows no picture yet: a quad counts
  // against a visible area of 1920 x 1080, and its own cost against the
  // back buffer.
  scope.manager.Bounds()->StartFrame();
  const double quad =
      64.0 * 36.0 / (1920.0 * 1080.0) + DocumentBudget::kQuadPixels / scope.manager.Bounds()->ScreenPixels();
  for (const bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "joined: our join draws each quad twice" : "masked: once");
    OneQuadGenerator g;
    g.ImageLinks().push_back(Spark());
    g.joined = joined;
    auto object = RenderObjectOf(g);
    EXPECT_EQ(object->Generator()->QuadDraws(), joined ? 2.0 : 1.0);
    EXPECT_NEAR(Taken(*object), 2.0 + (joined ? 2.0 : 1.0) * quad, 1e-12);
  }
  // The classes that join their layers say so.
  ZQ_Bling bling;
  ZQ_Aurora aurora;
  ZQ_FireworkSimple firework;
  EXPECT_EQ(RenderObjectOf(bling)->Generator()->QuadDraws(), 2.0);
  EXPECT_EQ(RenderObjectOf(aurora)->Generator()->QuadDraws(), 2.0);
  EXPECT_EQ(RenderObjectOf(firework)->Generator()->QuadDraws(), 1.0);
}

TEST_F(GeneratorPasses, AGeneratorWhoseTargetCannotBeMadeTakesNothingForPasses) {
  SetCaptureSizeRequest({640, 360, 2});
  // Everything but a little less than the pair is taken by pictures.
  gfx::PictureBudget& budget = *scope.manager.Budget();
  gfx::PictureBudget::Charge pictures =
      budget.Reserve(budget.Limit() - budget.Used() - RenderTargetPair::PairBytes(640, 360) + 1);
  ASSERT_TRUE(pictures);
  TestTexGenerator textured;
  textured.ImageLinks().push_back(Spark());
  ZQ_FireworkSimple firework;
  firework.ImageLinks().push_back(Spark());
  firework.ShellCount().Store(0);
  std::vector<std::unique_ptr<ZQ_ParticlesObj>> objects;
  objects.push_back(RenderObjectOf(textured));
  objects.push_back(RenderObjectOf(firework));
  for (const auto& object : objects) {
    const auto& g = static_cast<const ZQ_TexParticleGenerator&>(*object->Generator());
    ASSERT_FALSE(g.TargetReady());
    EXPECT_EQ(g.TargetScreens(), 0.0);
    EXPECT_EQ(Taken(*object), 0.0);
  }
}

TEST_F(GeneratorPasses, PassesAndQuadsShareTheAreaAndPassesThatDoNotFitDrawNothing) {
  SetCaptureSizeRequest({640, 360, 2});
  TestTexGenerator g;
  g.ImageLinks().push_back(Spark());
  g.BlendMode().Store(1);
  auto first = RenderObjectOf(g), second = RenderObjectOf(g);
  DocumentBudget& budget = *scope.manager.Bounds();
  budget.SetDrawnLimit(12.0);  // room for one generator's 9 screens, not two
  budget.StartFrame();
  first->Update(0.05);
  EXPECT_DOUBLE_EQ(budget.DrawnLeft(), 3.0);
  testing::internal::CaptureStderr();
  second->Update(0.05);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(budget.DrawnLeft(), 0.0) << "past a cut the rest of the frame is drawn by nobody";
  EXPECT_NE(told.find("budget of 12 screens of quads a frame"), std::string::npos) << told;
  EXPECT_EQ(first->NeedsBackground(), 1);
  EXPECT_EQ(second->NeedsBackground(), 0) << "a generator with no room draws nothing this frame";
  device.ClearRecords();
  second->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
}

}  // namespace
