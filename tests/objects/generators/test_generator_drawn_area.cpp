// The generators against the frame's drawn area, on the recording device:
// their passes over whole targets count before their quads, at least as
// much as those passes cover, and passes that cover more count more; a
// generator whose passes find no room draws nothing that frame; the quads
// a generator writes are counted, the later ones past the area written
// empty.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "objects/generators/firework.h"
#include "objects/generators/quad_builders.h"
#include "scene/render/view_state.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/generators/generator_test_util.h"
#include "tests/objects/generators/tex_generator_test_util.h"

namespace {

// Writes `quads` quads of side x side in its update, each at its own place.
class QuadsGenerator : public TestGenerator {
 public:
  void Update(double, ZQ_ParticlesObj& object) override {
    object.ResizeLayer(0, quads);
    if (!object.LockLayer(0)) return;
    for (int32_t i = 0; i < quads; ++i)
      object.SetQuad(0, i, BuildCornerQuad(float(i % 2) * side, float(i / 2) * side, 0.0f, side, side));
    object.UnlockLayer(0);
  }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<QuadsGenerator>(*this); }

  int32_t quads = 4;
  float side = 0.0f;
};

struct GeneratorDrawnArea : GeneratorDrawTest {
  GeneratorDrawnArea() {
    // The visible area is the 640 x 360 output: a screen is its pixels.
    scope.context.SetupView(0, 0, 640, 360, 640, 360, 640, 360, kPictureFit, false);
    particle = NamedTexture(device, "particle");
    picture = StoredPicture(scope.manager, {u"pictures.dll", 7}, {particle});
  }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }

  // The screens of drawn area the object counts in one frame's update.
  double Counted(ZQ_ParticlesObj& object, double t) {
    Budget().StartFrame();
    const double before = Budget().DrawnLeft();
    object.Update(t);
    return before - Budget().DrawnLeft();
  }
  // What the object's draw covers in whole targets of the output's size
  // (each of its targets is): every clear and every pass over the screen
  // quad covers one screen.
  double Covered(ZQ_ParticlesObj& object) {
    device.ClearRecords();
    object.Draw(layer);
    double screens = double(CountCalls("Clear("));
    for (const gfx::RecordedDraw& d : device.Draws()) screens += d.indexed ? 0.0 : 1.0;
    return screens;
  }
  // Quads of the object's layer whose area is not zero.
  static int32_t DrawnQuads(ZQ_ParticlesObj& object, int32_t layer = 0) {
    int32_t n = 0;
    for (const BoundsRect& r : object.QuadRects(layer)) n += r.right > r.left && r.bottom > r.top;
    return n;
  }

  TextureRef particle;
  ZQ_ImageFileLink picture;
};

TEST_F(GeneratorDrawnArea, PassesCountAtLeastWhatTheyCoverAndMoreForMore) {
  // A textured generator: its mask into the target, then the composite.
  TestTexGenerator textured;
  textured.ImageLinks().push_back(picture);
  auto masked = RenderObjectOf(textured);
  // A firework that throws nothing yet: its passes alone, the max-glow
  // ones (both targets, then the composite with the background).
  ZQ_FireworkSimple firework;
  firework.ImageLinks().push_back(picture);
  firework.ShellCount().Store(0);
  firework.EmissionSwitch().Store(0);
  auto glowing = RenderObjectOf(firework);
  layer.GetBackgroundTexture() = NamedTexture(device, "background");

  const double maskedCounted = Counted(*masked, 0.1);
  const double maskedCovered = Covered(*masked);
  ASSERT_EQ(device.Draws().size(), 2u) << "the mask and the composite";
  const double glowingCounted = Counted(*glowing, 0.1);
  ASSERT_EQ(DrawnQuads(*glowing, 0) + DrawnQuads(*glowing, 1), 0) << "no quad of its own";
  const double glowingCovered = Covered(*glowing);
  ASSERT_FALSE(device.Draws().empty());

  EXPECT_GE(maskedCovered, 2.0);
  EXPECT_GE(maskedCounted, maskedCovered) << "a textured generator's passes";
  EXPECT_GT(glowingCovered, maskedCovered);
  EXPECT_GE(glowingCounted, glowingCovered) << "a max-glow generator's passes";
  EXPECT_GT(glowingCounted, maskedCounted) << "passes that cover more count more";
}

TEST_F(GeneratorDrawnArea, AGeneratorWhosePassesFindNoRoomDrawsNothingThatFrame) {
  TestTexGenerator textured;
  textured.ImageLinks().push_back(picture);
  auto object = RenderObjectOf(textured);
  // Less than one screen: no pass over the whole target fits.
  Budget().SetDrawnLimit(0.5);
  testing::internal::CaptureStderr();
  object->Update(0.1);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("meets its budget of 0.5 screens"), std::string::npos) << told;
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
  EXPECT_TRUE(device.Calls().empty()) << device.Calls().front();

  // A frame with room: it draws again.
  Budget().SetDrawnLimit(DocumentBudget::kDrawnScreens);
  Budget().StartFrame();
  object->Update(0.2);
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_EQ(device.Draws().size(), 2u);
}

TEST_F(GeneratorDrawnArea, TheQuadsAGeneratorWritesAreCountedAndThosePastTheAreaWrittenEmpty) {
  // Four squares of 240 x 240, each a quarter of the 640 x 360 screen and
  // a quad's own cost.
  QuadsGenerator generator;
  generator.side = 240.0f;
  const double quad = DocumentBudget::kQuadPixels / (640.0 * 360.0);
  const struct {
    double limit;
    int32_t drawn;
    double counted;
  } rows[] = {{128.0, 4, 1.0 + 4.0 * quad}, {0.6, 2, 0.6}, {0.2, 0, 0.2}};
  for (const auto& r : rows) {
    SCOPED_TRACE("a drawn area of " + std::to_string(r.limit) + " screens");
    auto object = MakeParticlesObj(generator);
    Budget().SetDrawnLimit(r.limit);
    testing::internal::CaptureStderr();
    const double counted = Counted(*object, 0.1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(object->Count(0), 4);
    EXPECT_EQ(DrawnQuads(*object), r.drawn);
    EXPECT_NEAR(counted, r.counted, 1e-9);
  }
}

TEST_F(GeneratorDrawnArea, AQuadWiderThanTheSizeBoundIsScaledToItAboutItsMiddle) {
  QuadsGenerator generator;
  generator.quads = 1;
  generator.side = 1.0e9f;
  auto object = MakeParticlesObj(generator);
  Counted(*object, 0.1);
  const BoundsRect r = object->QuadRects(0).front();
  const float bound = DocumentBudget::SizeBound();
  // Floats 5e8 from the origin are 32 apart.
  EXPECT_NEAR(r.right - r.left, bound, 64.0f);
  EXPECT_NEAR(r.bottom - r.top, bound, 64.0f);
  EXPECT_NEAR(0.5f * (r.left + r.right), 5.0e8f, 64.0f);
  // Switched off, the quad as written.
  ScopedBoundsOff off;
  Counted(*object, 0.2);
  EXPECT_FLOAT_EQ(object->QuadRects(0).front().right, 1.0e9f);
}

// Drawn into the slide's capture at four screens a screen, a generator
// without passes counts its quads at the capture's pixels; one with passes
// draws its quads into its own target of the screen's size.
TEST_F(GeneratorDrawnArea, QuadsCountThePixelsOfTheTargetTheyAreDrawnInto) {
  QuadsGenerator generator;
  generator.side = 240.0f;
  auto object = MakeParticlesObj(generator);
  Budget().StartFrame();
  Budget().SetTargetScale(4.0);
  const double before = Budget().DrawnLeft();
  object->Update(0.1);
  EXPECT_NEAR(before - Budget().DrawnLeft(), 4.0 + 4.0 * DocumentBudget::kQuadPixels / (640.0 * 360.0), 1e-9)
      << "four quarters of a screen, four times, and each quad's own cost once";
}

}  // namespace
