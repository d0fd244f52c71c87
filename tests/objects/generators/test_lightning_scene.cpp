// A document written through the writing archive with one lightning on a
// manual time line (1 s on, 1 s off) over a plain picture, read back by
// the scene opener and played headless at 1280 x 720 for 4 s: while on,
// the bolt lights pixels within its displacement's reach of its line and
// leaves the picture alone 200 pixels beyond that; while off, the frame is
// the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "generator_scene_util.h"
#include "objects/generators/lightning.h"
#include "objects/objects_classes.h"
#include "painted_test_util.h"
#include "scene/timing/time_line.h"
#include "tests/effects/scene_play.h"

namespace {

constexpr uint32_t kW = 1280, kH = 720;
constexpr gfx::Color kBackground = 0xFF303848u;
// From (100, 360) to (1000, 360). Displacement 0.04 of each segment's
// length moves a point at most 2 x 0.04 x 900 = 72 pixels off the line
// over all passes; the caps and glows reach 12 more.
constexpr float kLineY = 360.0f, kFromX = 100.0f, kToX = 1000.0f;
constexpr float kReach = 72.0f + 12.0f + 2.0f;

const FileLinkKey kPicture{u"plain.png", 0};
const FileLinkKey kBolt{u"bolt.png", 0};

// Within the bolt's reach, and 200 pixels beyond it.
bool Near(uint32_t x, uint32_t y, float by) {
  return float(x) + 0.5f > kFromX - kReach - by && float(x) + 0.5f < kToX + kReach + by &&
         std::abs(float(y) + 0.5f - kLineY) < kReach + by;
}

std::vector<uint8_t> LightningDocument() {
  ZQ_DocResManager manager;
  Carry(manager, kPicture, {Png(kW, kH, [](uint32_t, uint32_t) { return kBackground; })});
  // White, soft across the strip and even along it.
  Carry(manager, kBolt, {Png(16, 16, [](uint32_t, uint32_t y) {
          const double v = (y + 0.5) / 16.0, a = 1.0 - std::abs(2.0 * v - 1.0);
          return gfx::Color(uint32_t(a * 255) << 24) | 0xFFFFFFu;
        })});
  auto bolt = std::make_unique<ZQ_LightningGN>();
  bolt->ImageLinks() = {ZQ_ImageFileLink(kBolt)};
  bolt->StartPoint().Store(math::Vec3(kFromX, kLineY, 0));
  bolt->EndPoint().Store(math::Vec3(kToX, kLineY, 0));
  bolt->BoltWidth().Store(6);
  bolt->GlowWidth().Store(24);
  bolt->Iterations().Store(5);
  bolt->Displacement().SetValue(10u);
  bolt->Seed().Store(5);
  bolt->SecondColour().Color().Store(0x00FFC080u);
  bolt->Timing().Kind().SetValue(2);
  auto* line = dynamic_cast<TPX_ManualTimeLine*>(bolt->Timing().Current());
  EXPECT_NE(line, nullptr);
  if (line) {
    line->Period().SetValue(200u);
    line->Intervals().Insert({0.0f, 1.0f, 0.0f, 1.0f});
  }
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(bolt));
  return SlideDocument(manager, kPicture, std::move(objects));
}

int Difference(gfx::Color a, gfx::Color b) {
  int worst = 0;
  for (int shift : {16, 8, 0}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

TEST(LightningScene, TheBoltShowsNearItsLineWhileOnAndNothingWhileOff) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  const std::vector<uint8_t> bytes = LightningDocument();
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  ASSERT_EQ(slide->FirstObjects().size(), 1u);
  auto& object = static_cast<ZQ_ParticlesObj&>(*slide->FirstObjects()[0]);
  auto* run = dynamic_cast<ZQ_LightningGN*>(object.Generator());
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->CanDraw()) << "the picture the document carries and our effect";
  const TPX_Timing* line = run->Timing().Current();
  ASSERT_TRUE(line);
  int onFrames = 0, offFrames = 0;
  for (int f = 0; f < 80; ++f) {
    SCOPED_TRACE(f);
    scene.Root().Update(f / 20.0);
    scene.DrawShow(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u);
    if (f % 4 != 1) continue;
    const int32_t state = line->GetState();
    const gfx::Pixels px = scene.Shot();
    int lit = 0, worstFar = 0, worstAll = 0;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) {
        const int d = Difference(px.At(x, y), kBackground);
        worstAll = std::max(worstAll, d);
        if (!Near(x, y, 200.0f)) worstFar = std::max(worstFar, d);
        if (Near(x, y, 0.0f) && d > 20) ++lit;
      }
    }
    if (state == TPX_Timing::kOn) {
      ++onFrames;
      EXPECT_GT(lit, 5000) << "the core and its glow along 900 pixels";
      EXPECT_LE(worstFar, 2);
    } else if (state == TPX_Timing::kOff) {
      ++offFrames;
      EXPECT_LE(worstAll, 2) << "the picture alone";
    }
  }
  EXPECT_GE(onFrames, 8);
  EXPECT_GE(offFrames, 8);
}

}  // namespace
