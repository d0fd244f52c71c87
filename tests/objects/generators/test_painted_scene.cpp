// A document written through the writing archive with one painted-point
// generator of each class over a picture (every picture made here and
// carried by the document), read back by the scene opener and played
// headless for 3 s: every render object is there, the frames change, and a
// corner that no object reaches shows the picture as it is, also with the
// bling screening the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "objects/objects_classes.h"
#include "generator_scene_util.h"
#include "painted_test_util.h"
#include "tests/effects/scene_play.h"

namespace {

constexpr uint32_t kW = 640, kH = 360;
// No object reaches below this row left of this column.
constexpr uint32_t kCornerRight = 80, kCornerTop = 280;

const FileLinkKey kPicture{u"sky.png", 0};

// A gentle gradient: a sample half a pixel off shows no difference.
gfx::Color Sky(uint32_t x, uint32_t y) { return 0xFF000000u | (0x30 + x / 8) << 16 | (0x40 + y / 8) << 8 | 0x60; }

// Builds the document for one blend mode of the bling; the other three objects are the same in
// each run. The order in which the objects are pushed at the end is the order the test indexes
// them in, 0 to 3.
std::vector<uint8_t> PaintedDocument(int32_t blingBlend) {
  ZQ_DocResManager manager;
  Carry(manager, kPicture, {Png(kW, kH, Sky)});
  const FileLinkKey brushKey{u"brush", 0}, glintA{u"glint_a", 0}, glintB{u"glint_b", 0}, starKey{u"star", 0},
      rayKey{u"ray", 0};
  Carry(manager, brushKey, {Disc(16, 0xFF8040), Disc(16, 0x40FF80)}, 0.25f);
  Carry(manager, glintA, {Disc(16, 0xFFFFFF)});
  Carry(manager, glintB, {Disc(8, 0xFFFFFF)});
  Carry(manager, starKey, {Disc(8, 0xFFFFC0)});
  // The alpha grows by 8 a row, from 0 in the first to 248 in the last of 32 rows. A taller
  // picture would push the shifted value past its eight bits.
  Carry(manager, rayKey, {Png(8, 32, [](uint32_t, uint32_t y) { return gfx::Color(y * 8) << 24 | 0x40FF90u; })});

  // Places n points at equal steps, the last one at n - 1 steps from the start. All four lines
  // begin at x = 100 or further right, which keeps the corner left of column 80 free.
  auto line = [](ZQ_AirBrush& g, int n, float x0, float y0, float dx, float dy) {
    for (int i = 0; i < n; ++i) g.BrushPoints().push_back(PointAt(x0 + dx * float(i), y0 + dy * float(i)));
  };

  auto brush = std::make_unique<ZQ_CustomAirBrush>();
  brush->BrushImage().SetKey(brushKey);
  brush->BrushSize().Store(24);
  line(*brush, 8, 100, 40, 30, 10);
  auto bling = std::make_unique<ZQ_Bling>();
  bling->ImageLinks() = {ZQ_ImageFileLink(glintA), ZQ_ImageFileLink(glintB)};
  bling->BrushSize().Store(40);
  bling->GlintSpeed().SetValue(50u);
  bling->GrowTime().SetValue(40u);
  bling->ShrinkTime().SetValue(60u);
  bling->SpinSpeed().SetValue(50u);
  bling->BlendMode().Store(blingBlend);
  bling->Colour().Color().Store(0x0080E0FFu);
  // Six points from (420, 60) to (595, 135), 5 steps of (35, 15).
  line(*bling, 6, 420, 60, 35, 15);
  auto stars = std::make_unique<ZQ_TwinklingStars>();
  stars->ImageLinks() = {ZQ_ImageFileLink(starKey)};
  stars->BrushSize().Store(10);
  stars->TwinkleSpeed().SetValue(200u);
  line(*stars, 40, 140, 150, 11, 1);
  auto aurora = std::make_unique<ZQ_Aurora>();
  aurora->ImageLinks() = {ZQ_ImageFileLink(rayKey)};
  aurora->BrushSize().Store(8);
  aurora->RayHeight().Store(90);
  aurora->Waves(ZQ_Aurora::kHeightWave).speed.SetValue(100u);
  aurora->Waves(ZQ_Aurora::kHeightWave).amplitude.SetValue(30u);
  aurora->Waves(ZQ_Aurora::kBrightnessWave).amplitude.SetValue(40u);
  aurora->Waves(ZQ_Aurora::kSwayWave).speed.SetValue(60u);
  aurora->Waves(ZQ_Aurora::kSwayWave).amplitude.SetValue(12u);
  aurora->BlendMode().Store(3);
  // Thirty points along row 260, from x = 200 to 548. This line is the closest to the corner's
  // rows, so its distance from the corner lies in x.
  line(*aurora, 30, 200, 260, 12, 0);
  // Each point gets its own life value, from 0 to 8.7 (29 x 0.3), so that the points of the aurora
  // do not all start alike.
  for (size_t i = 0; i < aurora->BrushPoints().size(); ++i)
    aurora->BrushPoints()[i].channels[ParticleState::kLife] = 0.3f * float(i);

  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(brush));
  objects.push_back(std::move(bling));
  objects.push_back(std::move(stars));
  objects.push_back(std::move(aurora));
  return SlideDocument(manager, kPicture, std::move(objects));
}

// The largest channel difference from the picture in the corner.
int CornerDifference(const gfx::Pixels& px) {
  int worst = 0;
  for (uint32_t y = kCornerTop; y < kH; ++y)
    for (uint32_t x = 0; x < kCornerRight; ++x) {
      const gfx::Color want = Sky(x, y);
      const uint8_t* got = &px.rgba[(size_t(y) * px.width + x) * 4];
      // The shot stores red, green, blue, alpha in bytes, while the colour holds red at bit 16,
      // green at 8 and blue at 0, hence the shift 16 - 8k. The cast cuts off the higher channels,
      // and alpha is not compared.
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(got[k]) - int(uint8_t(want >> (16 - 8 * k)))));
    }
  return worst;
}

TEST(PaintedScene, EveryGeneratorPlaysAndTheCornerKeepsThePicture) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  // Each blend mode gets a new document and a new scene, so nothing from the first run can carry
  // over into the second.
  for (int32_t blend : {3, 1}) {
    SCOPED_TRACE(blend);
    const std::vector<uint8_t> bytes = PaintedDocument(blend);
    HeadlessScenePlay scene(kW, kH);
    // Open may fail with a fatal check of its own, which returns from Open alone. The wrapper
    // turns that into an end of this test before an unopened scene is built.
    ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
    scene.Build();
    ZQ_SlideContainer* slide = scene.Slide(0);
    const auto& objects = slide->FirstObjects();
    ASSERT_EQ(objects.size(), 4u);
    // Every object is checked here, which is what permits the unchecked static_cast in the lambda
    // below.
    for (const auto& o : objects) ASSERT_TRUE(dynamic_cast<ZQ_ParticlesObj*>(o.Get()));
    auto generator = [&](size_t i) { return static_cast<ZQ_ParticlesObj&>(*objects[i]).Generator(); };
    auto* brush = dynamic_cast<ZQ_CustomAirBrush*>(generator(0));
    ASSERT_TRUE(brush);
    EXPECT_TRUE(brush->BrushTexture().CurrentTexture()) << "the pictures the document carries";
    EXPECT_TRUE(dynamic_cast<ZQ_Bling*>(generator(1)));
    EXPECT_TRUE(dynamic_cast<ZQ_TwinklingStars*>(generator(2)));
    EXPECT_TRUE(dynamic_cast<ZQ_Aurora*>(generator(3)));
    // Starts at 1 because the custom brush keeps its picture in a texture of its own, checked
    // above, and not in the texture sets.
    for (size_t i = 1; i < 4; ++i) {
      auto* g = dynamic_cast<ZQ_AirBrush*>(generator(i));
      ASSERT_TRUE(g && !g->TextureSets().empty());
      EXPECT_TRUE(g->TextureSets()[0].CurrentTexture()) << i;
    }

    std::vector<gfx::Pixels> shots;
    // Frames 0 to 60 at 20 a second cover 0 to 3 s inclusive. Shots fall on frames 0, 20, 40 and
    // 60, which makes the four expected below.
    for (int f = 0; f <= 60; ++f) {
      scene.Root().Update(f / 20.0);
      scene.DrawShow(*slide);
      ASSERT_EQ(scene.Device().TakeGlError(), 0u) << "frame " << f;
      if (f % 20 == 0) shots.push_back(scene.Shot());
    }
    ASSERT_EQ(shots.size(), 4u);
    for (size_t i = 0; i < shots.size(); ++i) {
      EXPECT_LE(CornerDifference(shots[i]), 2) << "second " << i;
      if (i > 0) {
        // Each shot is compared with the one a second earlier, so a scene that moves at first and
        // then freezes fails as well. The first shot has no predecessor.
        EXPECT_GT(DifferingPixels(shots[i - 1], shots[i]), 200) << "second " << i;
      }
    }
  }
}

}  // namespace
