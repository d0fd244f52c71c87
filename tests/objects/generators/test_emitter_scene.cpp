// A document written through the writing archive with a smoke, falling
// stars and fireworks at blend mode 0 over a picture (every picture made
// here and carried by the document), read back by the scene opener and
// played headless for 3 s: every object has quads and the frames change,
// and outside the fireworks' reach each frame is the one played with the
// fireworks switched off, the smoke and the stars included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "generator_scene_util.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/smoke.h"
#include "objects/objects_classes.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "tests/effects/scene_play.h"

namespace {

constexpr uint32_t kW = 640, kH = 360;
// The fireworks at (480, 140): shells fly 40 pixels, sparks drift 16 more
// and their glows reach 18 past that.
constexpr uint32_t kReachLeft = 380, kReachRight = 580, kReachTop = 40, kReachBottom = 240;

const FileLinkKey kPicture{u"dusk.png", 0};

gfx::Color Dusk(uint32_t x, uint32_t y) { return 0xFF000000u | (0x20 + x / 10) << 16 | (0x18 + y / 8) << 8 | 0x50; }

std::vector<uint8_t> EmitterDocument() {
  ZQ_DocResManager manager;
  Carry(manager, kPicture, {Png(kW, kH, Dusk)});
  const FileLinkKey puff{u"puff", 0}, star{u"star", 0}, glow{u"glow", 0}, spark{u"spark", 0};
  Carry(manager, puff, {Disc(32, 0xC0C0C8)});
  Carry(manager, star, {Disc(16, 0xFFFFE0)});
  Carry(manager, glow, {Disc(16, 0x80A0FF)});
  Carry(manager, spark, {Disc(16, 0xFFD080)});


  auto smoke = std::make_unique<ZQ_Smoke>();
  smoke->ImageLinks() = {ZQ_ImageFileLink(puff)};
  smoke->Position().Store(math::Vec3(120, 330, 0));
  smoke->Sector().Store(90);
  smoke->Sector().Width().Store(15);
  smoke->Wind().SetValue(55u);  // 10 to the right
  smoke->OriginRate().Store(20);
  smoke->OriginLifetime().SetValue(50u);  // 2 s
  smoke->OriginSize().Store(24);
  smoke->OriginSpeed().SetValue(50u);

  auto stars = std::make_unique<ZQ_FallingStars>();
  stars->ImageLinks() = {ZQ_ImageFileLink(star), ZQ_ImageFileLink(star), ZQ_ImageFileLink(glow),
                         ZQ_ImageFileLink(glow)};
  stars->Region().SetCentered(260, 80, math::Vec3(170, 60, 0));
  stars->StarRate().SetValue(250u);  // 5 a second
  stars->FallSpeed().SetValue(10u);
  stars->Direction().Store(200);  // left and a little down
  stars->StarSize().Store(12);
  stars->GlowSize().SetValue(25u);
  stars->FadeInTime().SetValue(30u);
  stars->ShineTime().SetValue(50u);
  stars->FadeOutTime().SetValue(30u);
  stars->EmissionRate().SetValue(20u);
  stars->EmissionSwitch().Store(1);
  stars->Lifetime().SetValue(40u);
  stars->Size().SetValue(50u);
  stars->StartSpeed().SetValue(10u);
  stars->SecondColour().Color().Store(0x00FFC080u);

  auto fireworks = std::make_unique<ZQ_FireworkSimple>();
  fireworks->ImageLinks() = {ZQ_ImageFileLink(spark)};
  fireworks->Position().Store(math::Vec3(480, 140, 0));
  fireworks->OriginSpeed().SetValue(50u);
  fireworks->ShellCount().Store(3);
  fireworks->ShellSpeed().SetValue(20u);
  fireworks->ParticleSize().Store(6);
  fireworks->GlowSize().SetValue(50u);
  fireworks->EmissionRate().SetValue(30u);
  fireworks->EmissionSwitch().Store(1);
  fireworks->Lifetime().SetValue(80u);
  fireworks->StartSpeed().SetValue(20u);
  fireworks->Size().SetValue(10u);
  fireworks->SecondColour().Color().Store(0x0040A0FFu);

  // Drawn from the last: the fireworks at the back, then the smoke and the
  // stars, which their composite would move by half a pixel (every pass
  // over the whole picture samples it half a texel off, as on the device
  // replaced).
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(stars));
  objects.push_back(std::move(smoke));
  objects.push_back(std::move(fireworks));
  return SlideDocument(manager, kPicture, std::move(objects));
}

// The largest channel difference outside the fireworks' reach.
int DifferenceOutsideReach(const gfx::Pixels& a, const gfx::Pixels& b) {
  int worst = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      if (x >= kReachLeft && x < kReachRight && y >= kReachTop && y < kReachBottom) continue;
      for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a.At(x, y) >> shift) & 0xFF) - int((b.At(x, y) >> shift) & 0xFF)));
    }
  return worst;
}

struct Played {
  std::vector<gfx::Pixels> shots;  // at 0, 1, 2 and 3 s
  std::vector<int32_t> quads;      // of each object's first layer at 3 s
};

// 3 s at 20 frames a second, with the fireworks on or off, from the same
// random sequence.
void Play(const std::vector<uint8_t>& bytes, bool fireworks, Played& out) {
  plat::SRand(1);
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  const auto& objects = slide->FirstObjects();
  ASSERT_EQ(objects.size(), 3u);
  auto generator = [&](size_t i) { return static_cast<ZQ_ParticlesObj&>(*objects[i]).Generator(); };
  ASSERT_TRUE(dynamic_cast<ZQ_FallingStars*>(generator(0)));
  ASSERT_TRUE(dynamic_cast<ZQ_Smoke*>(generator(1)));
  ASSERT_TRUE(dynamic_cast<ZQ_FireworkSimple*>(generator(2)));
  for (size_t i = 0; i < 3; ++i) {
    const auto* g = static_cast<ZQ_TexParticleGenerator*>(generator(i));
    ASSERT_FALSE(g->TextureSets().empty());
    EXPECT_TRUE(g->TextureSets()[0].CurrentTexture()) << "the pictures the document carries, " << i;
  }
  objects[2]->SetEnabled(fireworks);
  for (int f = 0; f <= 60; ++f) {
    scene.Root().Update(f / 20.0);
    scene.DrawShow(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u) << "frame " << f;
    if (f % 20 == 0) out.shots.push_back(scene.Shot());
  }
  for (const auto& o : objects) out.quads.push_back(static_cast<ZQ_ParticlesObj&>(*o).Count(0));
}

TEST(EmitterScene, EachPlaysAndOutsideTheFireworksNothingElseChanges) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  const std::vector<uint8_t> bytes = EmitterDocument();
  Played on, off;
  ASSERT_NO_FATAL_FAILURE(Play(bytes, true, on));
  ASSERT_NO_FATAL_FAILURE(Play(bytes, false, off));
  ASSERT_EQ(on.shots.size(), 4u);
  ASSERT_EQ(off.shots.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_GT(on.quads[i], 0) << "object " << i;
  for (size_t i = 1; i < on.shots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(DifferingPixels(on.shots[i - 1], on.shots[i]), 500) << "the frames change";
    EXPECT_LE(DifferenceOutsideReach(on.shots[i], off.shots[i]), 2);
    EXPECT_GT(DifferingPixels(on.shots[i], off.shots[i]), 100) << "the fireworks show";
  }
}

}  // namespace
