// Sprite objects against the frame's drawn area, on the recording device: a
// sprite with a second picture counts twice its area, so fewer of them fit;
// frozen geometry kept from an earlier frame counts what it took then, so a
// later object of the frame gets what is left, every frame alike; a wholly
// transparent sprite is not drawn and takes none of it where nothing would
// show (the fixed stages, the explosion's own effect), and is drawn through
// a document's effect, which may show it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "scene/render/view_state.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/sprites/explosion_test_util.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;
using sprite_test::TestSprites;

struct SpriteDrawnArea : ::testing::Test {
  gfx::RecordingDevice device{640, 360};
  SpriteScope scope{&device, 640, 360};
  ZQ_2D_Light layer;

  SpriteDrawnArea() {
    // A screen is the 640 x 360 output.
    scope.context.SetupView(0, 0, 640, 360, 640, 360, 640, 360, kPictureFit, false);
    for (const uint32_t key : {50u, 51u}) {
      TextureSet& set = scope.manager.Tables().textureSets[{u"common_res.dll", int64_t(key)}];
      set.textures = {SolidTexture(device, 0xFFFFFFFF)};
      set.width = set.height = 4;
    }
  }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }

  // Sprites of 16 x 16, side by side.
  TestSprites Sprites(unsigned count, bool secondPicture, bool frozen) {
    TestSprites c;
    c.Image().SetKey({u"common_res.dll", 50});
    if (secondPicture) c.SecondImage().SetKey({u"common_res.dll", 51});
    c.Size().SetValue(16u);
    c.SpriteCount().SetValue(count);
    c.FrozenGeometry().SetValue(frozen ? 1 : 0);
    return c;
  }
  // The sprites of the object's draw whose quads cover something.
  size_t DrawnSprites(ZQ_SpriteArrayObj& obj) {
    device.ClearRecords();
    obj.Draw(layer);
    size_t n = 0;
    for (const gfx::RecordedDraw& d : device.Draws()) {
      if (d.state.stream != obj.vertices.buffer) continue;
      const std::vector<DX_V::PCT> v = d.Vertices<DX_V::PCT>();
      for (size_t q = 0; q + 3 < v.size(); q += 4)
        n += v[q].x != v[q + 2].x || v[q].y != v[q + 1].y || v[q].x != v[q + 3].x;
      break;
    }
    return n;
  }
};

TEST_F(SpriteDrawnArea, ASecondPictureCountsEverySpriteTwice) {
  // One sprite alone: its area.
  auto one = MakeObj(Sprites(1, false, false));
  Budget().StartFrame();
  one->Update(0.1);
  const double sprite = Budget().DrawnLimit() - Budget().DrawnLeft();
  ASSERT_GT(sprite, 0.0);
  one.reset();
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "with a second picture" : "one picture");
    // Room for four sprites' areas and a half: four sprites of one picture,
    // two of two.
    Budget().SetDrawnLimit(4.5 * sprite);
    Budget().StartFrame();
    auto obj = MakeObj(Sprites(6, second, false));
    testing::internal::CaptureStderr();
    obj->Update(0.1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(DrawnSprites(*obj), second ? 2u : 4u);
    Budget().SetDrawnLimit(DocumentBudget::kDrawnScreens);
    Budget().StartFrame();
    obj->Update(0.2);
    EXPECT_EQ(DrawnSprites(*obj), 6u);
    EXPECT_NEAR(DocumentBudget::kDrawnScreens - Budget().DrawnLeft(), (second ? 12 : 6) * sprite, 1e-9);
  }
}

TEST_F(SpriteDrawnArea, FrozenGeometryCountsWhatItTookEveryFrame) {
  auto one = MakeObj(Sprites(1, false, false));
  Budget().StartFrame();
  one->Update(0.1);
  const double sprite = Budget().DrawnLimit() - Budget().DrawnLeft();
  ASSERT_GT(sprite, 0.0);
  one.reset();
  // Room for three sprites: the frozen object's two first, then one of
  // the later object's two, in every frame, whether the frozen geometry is
  // written again or kept.
  Budget().SetDrawnLimit(3.5 * sprite);
  auto frozen = MakeObj(Sprites(2, false, true));
  auto later = MakeObj(Sprites(2, false, false));
  testing::internal::CaptureStderr();
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Budget().StartFrame();
    const uint64_t version = sprite_test::VertexVersion(*frozen);
    frozen->Update(0.1 * frame);
    if (frame > 1) {
      EXPECT_EQ(sprite_test::VertexVersion(*frozen), version) << "kept, not written";
    }
    later->Update(0.1 * frame);
    EXPECT_EQ(DrawnSprites(*frozen), 2u);
    EXPECT_EQ(DrawnSprites(*later), 1u);
    EXPECT_EQ(Budget().DrawnLeft(), 0.0);
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(SpriteDrawnArea, AWhollyTransparentSpriteIsNotDrawnAndTakesNone) {
  for (const unsigned transparency : {100u, 99u}) {
    SCOPED_TRACE(transparency);
    Budget().StartFrame();
    TestSprites c = Sprites(4, false, false);
    c.Opacity().SetValue(transparency);
    auto obj = MakeObj(c);
    obj->Update(0.1);
    const bool clear = transparency == 100u;
    EXPECT_EQ(DrawnSprites(*obj), clear ? 0u : 4u);
    if (clear) {
      EXPECT_EQ(Budget().DrawnLeft(), Budget().DrawnLimit());
    } else {
      EXPECT_LT(Budget().DrawnLeft(), Budget().DrawnLimit());
    }
  }
}

// The explosion, every sprite wholly transparent: its own effect weighs its
// light by the vertex alpha, a document's effect need not.
TEST(ExplosionDrawnArea, AClearBurstIsDrawnOnlyThroughAnEffectThatMayShowIt) {
  gfx::RecordingDevice device{640, 360};
  SpriteScope scope{&device, 640, 360};
  ZQ_2D_Light layer;
  layer.GetScreenQuad().CreateQuad();
  explosion_test::CarryExplosionEffect(scope.manager);
  // The same program as a document's own effect.
  sprite_test::CarryEffect(scope.manager, 4321, sprite_test::EffectSource("explosion.fx"));
  const TextureRef white = SolidTexture(device, 0xFFFFFFFF);
  ZQ_ExplosionConstructor explosion;
  explosion.Image().SetKey({u"common_res.dll", 61});
  scope.Set(explosion.Image()).textures = {white};
  explosion.Width().Store(200u);
  explosion.Height().Store(200u);
  explosion.Opacity().SetValue(100u);
  for (const FileLinkKey& link : {FileLinkKey{u"", 0}, FileLinkKey{u"common_res.dll", 4321}}) {
    const bool ours = link.id == 0;
    SCOPED_TRACE(ours ? "our effect" : "the document's effect");
    ZQ_ExplosionConstructor e = explosion;
    e.EffectLink().SetKey(link);
    auto obj = MakeObj<ZQ_FXObj>(e);
    DocumentBudget& budget = *scope.manager.Bounds();
    budget.StartFrame();
    obj->Update(0.1);
    device.ClearRecords();
    obj->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 1u);
    const gfx::RecordedDraw& d = device.Draws().back();
    EXPECT_EQ(d.effect, ours ? "common_res.dll:3014" : "common_res.dll:4321");
    const std::vector<DX_V::PCT> v = d.Vertices<DX_V::PCT>();
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0].diffuse >> 24, 0u);
    const bool covers = v[0].x != v[2].x || v[0].y != v[1].y;
    EXPECT_EQ(covers, !ours);
    EXPECT_EQ(budget.DrawnLeft() == budget.DrawnLimit(), ours);
  }
}

}  // namespace
