// Placed objects, flowers, discharges and grass: the box that follows the
// turned sprite and serves as placement quad and hit area, the centre of a
// new object, the flower's sway about its lower edge, the grass's wave with
// the feet kept in place, the colour that fades with the time line only in
// effect mode 1, and the discharge's random atlas frames.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <set>

#include "objects/objects_classes.h"
#include "objects/sprites/placed_sprites.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SpriteScope;

// Checks sprites that stand at a chosen place: how record, box and hit area follow from the
// control, and how flowers and grass lean without their feet moving. Place fills a control,
// MakeObj builds an object whose Control() is a separate copy of it, and Update(time) moves the
// clocks and changes the sprite records, which the tests read by reference. A sway is a shear:
// yAxis leans along the sprite's width and the position shifts to match, which keeps the lower
// edge still. The fixture seeds the shared random generator so that random placing and mirroring
// repeat from run to run.
struct PlacedSprites : ::testing::Test {
  gfx::RecordingDevice device{800, 600};
  SpriteScope scope{&device, 800, 600};

  PlacedSprites() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    plat::SRand(9);
  }

  // A 100 x 50 picture (aspect 0.5) of size 100 at (400, 300).
  template <class T>
  void Place(T& c, unsigned angle) {
    c.Image().SetKey({u"flower.png", 0});
    scope.Set(c.Image()).aspect = 0.5f;
    c.Size().SetValue(100u);
    c.Angle().SetValue(angle);
    c.Box().First().Store(400);
    c.Box().Second().Store(300);
  }
};

// The middle of a sprite's upper and lower edge.
math::Vec3 Top(const SpriteParticle& s) { return s.position - s.yAxis * s.halfHeight; }
// Screen y grows downwards, so the lower edge lies along +yAxis: an upright sprite at (400, 300)
// with a halfHeight of 25 has its foot at (400, 325).
math::Vec3 Foot(const SpriteParticle& s) { return s.position + s.yAxis * s.halfHeight; }

// 450 degrees must give the same result as 90. The 100 x 50 picture then stands 50 wide and 100
// high about (400, 300), which gives the box 375..425 x 250..350. The hit at y 260 lies inside
// only because of the turn, as the unturned box would start at 275.
TEST_F(PlacedSprites, TheBoxFollowsTheTurnedSpriteAndIsItsPlaceAndHitArea) {
  for (unsigned angle : {90u, 450u}) {
    ZQ_StatObjConstructor placed;
    Place(placed, angle);
    placed.SetFractions(0.0f, 0.1f, 0.0f, 0.1f);  // not what the quad shows
    auto obj = MakeObj(placed);
    const auto& clone = static_cast<const ZQ_StatObjConstructor&>(obj->Control());
    const MediaRectangle& box = clone.Box();
    EXPECT_EQ(box.Left().Value(), 375) << angle;
    EXPECT_EQ(box.Right().Value(), 425) << angle;
    EXPECT_EQ(box.Top().Value(), 250) << angle;
    EXPECT_EQ(box.Bottom().Value(), 350) << angle;
    EXPECT_EQ(box.Left().Undo().LastValue(), 375) << "kept by the undo control";
    const SpriteParticle& s = obj->Sprites().front();
    EXPECT_EQ(s.position, (math::Vec3{400, 300, 0}));
    EXPECT_NEAR(s.xAxis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.xAxis.y, -1.0f, 1e-6f) << "turned a quarter counter-clockwise on the screen";
    QuadVertexSet expected;
    expected[0].x = 375, expected[0].y = 350;
    expected[1].x = 375, expected[1].y = 250;
    expected[2].x = 425, expected[2].y = 350;
    expected[3].x = 425, expected[3].y = 250;
    EXPECT_EQ(clone.GetPlacementQuad(), expected);
    EXPECT_TRUE(obj->HitTest(400, 260));
    EXPECT_FALSE(obj->HitTest(400, 240));
    EXPECT_FALSE(clone.IsExportGroupFull(1000));
  }
}

TEST_F(PlacedSprites, HitsAreTakenBackThroughTheViewAndZoom) {
  ZQ_StatObjConstructor placed;
  Place(placed, 0);
  auto obj = MakeObj(placed);  // the box 350..450 x 275..325
  ASSERT_TRUE(obj->HitTest(440, 300));
  RenderContext zoomed;
  zoomed.SetZoomPan(2.0f, 0.0f, 0.0f);
  // From here on HitTest takes its point back through this context's inverse zoom; the hit above
  // was tested without it. At zoom 2 the box centre (400, 300) shows at (800, 600), which
  // therefore hits.
  ScopedRenderContext current(&zoomed);
  // The window point (440, 300) is the scene point (220, 150), outside.
  const math::Vec4 back = math::Transform(math::Vec4(440, 300, 0, 1), zoomed.InverseZoomMatrix());
  ASSERT_FALSE(static_cast<const ZQ_StatObjConstructor&>(obj->Control()).Box().Contains(back.x, back.y));
  EXPECT_FALSE(obj->HitTest(440, 300));
  const math::Vec4 there = math::Transform(math::Vec4(400, 300, 0, 1), zoomed.ZoomMatrix());
  EXPECT_TRUE(obj->HitTest(there.x, there.y));
}

TEST_F(PlacedSprites, ANewObjectStartsInTheMiddleOfTheScene) {
  scope.manager.Settings().sceneWidth = 1921;
  scope.manager.Settings().sceneHeight = 1081;
  ZQ_StatObjConstructor placed;
  Place(placed, 0);
  // Not keeping the identity marks the object as new. Building it writes the scene's middle, 1921
  // / 2 = 960 and 1081 / 2 = 540 in whole pixels, into the document's control and sets the flag,
  // so a later build does not centre it again.
  placed.SetKeepGuid(false);
  auto obj = MakeObj(placed);
  EXPECT_EQ(placed.Box().First().Value(), 960) << "on the document object";
  EXPECT_EQ(placed.Box().Second().Value(), 540);
  EXPECT_TRUE(placed.KeepGuid());
  EXPECT_EQ(obj->Sprites().front().position, (math::Vec3{960, 540, 0}));
  // One that keeps its identity stays where it is.
  ZQ_StatObjConstructor kept;
  Place(kept, 0);
  auto again = MakeObj(kept);
  EXPECT_EQ(again->Sprites().front().position, (math::Vec3{400, 300, 0}));
}

// Fractions are cut towards zero, values beyond the int range stop at its ends, and NaN gives 0. A
// plain cast from float would be undefined for those last two. The huge size has a half extent of
// about 2147483648, just past INT_MAX.
TEST_F(PlacedSprites, BoxEdgesAreWholePixelsWithinTheIntRange) {
  const struct {
    float p;
    int32_t edge;
  } cases[] = {{12.9f, 12}, {-12.9f, -12}, {3e9f, INT_MAX}, {-3e9f, INT_MIN}, {INFINITY, INT_MAX},
               {-INFINITY, INT_MIN}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(TruncatedPixel(c.p), c.edge) << c.p;
  ZQ_StatObjConstructor huge;
  huge.Size().SetValue(4294967295u);
  auto obj = MakeObj(huge);
  const MediaRectangle& box = static_cast<const ZQ_StatObjConstructor&>(obj->Control()).Box();
  EXPECT_EQ(box.Left().Value(), INT_MIN);
  EXPECT_EQ(box.Right().Value(), INT_MAX);
}

TEST_F(PlacedSprites, AFlowerSwaysAboutItsLowerEdge) {
  for (unsigned angle : {0u, 90u, 30u}) {
    for (float amplitude : {0.0f, 1.5f}) {
      ZQ_FlowerConstructor flower;
      Place(flower, angle);
      flower.SetAmplitude(amplitude);
      auto obj = MakeObj(flower);
      const SpriteParticle& s = obj->Sprites().front();
      ASSERT_EQ(s.halfHeight, 25.0f);
      obj->Update(0.0);
      const math::Vec3 top = Top(s), foot = Foot(s);
      float farthest = 0.0f;
      // Ten seconds of frames, longer than one period of the sine, about 6.28 s at an animation
      // speed of 100, so the top passes through its farthest lean.
      for (int i = 1; i <= 600; ++i) {
        obj->Update(i / 60.0);
        EXPECT_LT(math::Length(Foot(s) - foot), 1e-4f) << angle << " frame " << i;
        farthest = std::max(farthest, math::Length(Top(s) - top));
      }
      // The foot is fixed, so the top moves by the whole height times the skew: 50 * tan(1.5
      // degrees) = 1.3093.
      const float most = 2.0f * 25.0f * std::tan(1.5f * math::kPi / 180.0f);
      ASSERT_NEAR(most, 1.3093f, 1e-4f);
      if (amplitude == 0.0f) {
        EXPECT_EQ(farthest, 0.0f) << "never sways";
      } else {
        EXPECT_LE(farthest, most + 1e-4f) << angle;
        EXPECT_GT(farthest, 0.9f * most) << angle << ": the animation clock runs it through a whole sway";
      }
    }
  }
}

TEST_F(PlacedSprites, SwaysStayFiniteWhateverTheAmplitude) {
  for (float degrees : {0.5f, 3.0f, 11.0f, 11.4f, 11.6f, 30.0f, 60.0f}) {
    for (float s : {1.0f, -0.75f}) {
      const double expected = std::tan(double(s) * degrees * M_PI / 180.0);
      EXPECT_NEAR(SwaySkew(s, degrees), expected, 4e-7 * std::fabs(expected) + 1e-9) << degrees << " " << s;
    }
  }
  // Skews may not pass tan(89 degrees), about 57.3, since the tangent has no bound near 90
  // degrees. The factor of 1.0001 below leaves room for float rounding.
  const float pole = std::tan(89.0f * math::kPi / 180.0f);
  for (float amplitude : {1000.0f, -1000.0f, 90.0f, INFINITY}) {
    for (double s : {1.0, -1.0, 0.5}) {
      const float c = SwaySkew(s, amplitude);
      EXPECT_TRUE(std::isfinite(c)) << amplitude;
      EXPECT_LE(std::fabs(c), pole * 1.0001f) << amplitude;
    }
  }
  // Zero times infinity is NaN, so a sway at rest needs its own answer of exactly 0.
  EXPECT_EQ(SwaySkew(0.0, INFINITY), 0.0f);
  ZQ_FlowerConstructor flower;
  Place(flower, 0);
  flower.SetAmplitude(1000.0f);
  auto obj = MakeObj(flower);
  for (int i = 0; i < 120; ++i) {
    obj->Update(i / 60.0);
    const SpriteParticle& s = obj->Sprites().front();
    ASSERT_TRUE(std::isfinite(s.yAxis.x) && std::isfinite(s.position.x)) << i;
  }
}

TEST_F(PlacedSprites, GrassStandsOnTheLowerEdgeAndSwaysInAWave) {
  ZQ_GrassConstructor grass;
  EXPECT_EQ(grass.Amplitude(), 3.0f);
  grass.SetFractions(0.1f, 0.9f, 0.2f, 0.75f);
  grass.SpriteCount().SetValue(40u);
  grass.Size().SetValue(60u);
  grass.SetSizeFactors(0.5f, 1.0f);
  auto obj = MakeObj(grass);
  obj->Update(0.0);  // the object clock at 0
  ASSERT_EQ(obj->Control().ClockTotal(), 0.0);
  int mirrored = 0;
  for (const SpriteParticle& s : obj->Sprites()) {
    const float x = ZQ_GrassConstructor::BaseX(s), phase = ZQ_GrassConstructor::Phase(s);
    EXPECT_GE(x, 80.0f);
    EXPECT_LE(x, 720.0f);
    EXPECT_GE(phase, 0.0f);
    EXPECT_LE(phase, 1.5707964f);
    // The wave runs once across the 800 pixel scene. A blade at x 200 with phase 0 has the angle
    // pi / 2 and leans the full 3 degrees, a skew of 0.0524; with a halfHeight of 30 its position
    // must move to about 198.43 to keep the foot at 200.
    const double wave = std::sin(double(phase) + double(x) / 800.0 * 2.0 * M_PI);
    EXPECT_NEAR(s.yAxis.x, std::tan(3.0 * wave * M_PI / 180.0), 1e-5) << x;
    EXPECT_NEAR(Foot(s).x, x, 1e-3f) << "the foot stays at its x";
    EXPECT_FLOAT_EQ(s.position.y, 450.0f - s.halfHeight);
    mirrored += s.xAxis.x < 0.0f;
  }
  EXPECT_GT(mirrored, 0);
  EXPECT_LT(mirrored, 40);
  for (int i = 1; i < 300; ++i) {
    obj->Update(i / 30.0);
    for (const SpriteParticle& s : obj->Sprites()) ASSERT_NEAR(Foot(s).x, ZQ_GrassConstructor::BaseX(s), 1e-3f);
  }
}

TEST_F(PlacedSprites, ABladeIsMirroredOnAnOddDrawAfterItsPlaceAndPhase) {
  ZQ_GrassConstructor grass;
  bool seen[2] = {false, false};
  // Replays each seed twice, once by hand and once through InitSprite, whose third draw decides
  // the mirroring. A further draw ahead of it in InitSprite would shift the order and break the
  // match. The loop ends once both an odd and an even draw were checked.
  for (unsigned seed = 1; seed < 40 && !(seen[0] && seen[1]); ++seed) {
    plat::SRand(seed);
    plat::Rand();
    plat::Rand();  // x and phase
    const bool odd = (plat::Rand() & 1) != 0;
    if (seen[odd]) continue;
    seen[odd] = true;
    SpriteParticle s;
    plat::SRand(seed);
    grass.InitSprite(s);
    EXPECT_EQ(s.xAxis, math::Vec3(odd ? -1.0f : 1.0f, 0, 0)) << seed;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(PlacedSprites, AFlowerSwaysOnItsAnimationClockNotTheObjectClock) {
  // The animation clock at three times the object clock.
  ZQ_FlowerConstructor flower;
  Place(flower, 0);
  flower.SetAmplitude(1.5f);
  flower.AnimationSpeed().SetValue(300u);
  auto obj = MakeObj(flower);
  const SpriteParticle& s = obj->Sprites().front();
  for (int i = 0; i <= 120; ++i) {
    const double t = i / 60.0;
    obj->Update(t);
    ASSERT_NEAR(obj->Control().ClockTotal(), t, 1e-6) << "the object clock";
    // At t = 0.5236 s the tripled clock puts the sine at 1 and the skew at 0.0262; run on the
    // object clock, the sine would be only 0.5 there.
    const double skew = std::tan(1.5 * std::sin(3.0 * t) * M_PI / 180.0);
    ASSERT_NEAR(s.yAxis.x, skew, 1e-5) << "frame " << i;
  }
}

TEST_F(PlacedSprites, GrassOnAScenelessDocumentStaysFinite) {
  // The wave divides a blade's x by the scene width, so a width of 0 would otherwise put NaN or
  // infinity into the sine and from there into the axes and position.
  scope.manager.Settings().sceneWidth = 0;
  ZQ_GrassConstructor grass;
  grass.Size().SetValue(10u);
  auto obj = MakeObj(grass);
  obj->Update(0.5);
  const SpriteParticle& s = obj->Sprites().front();
  EXPECT_TRUE(std::isfinite(s.yAxis.x));
  EXPECT_TRUE(std::isfinite(s.position.x));
}

// At a time line value of 0.5 the alpha 0xFF becomes 127.5, cut to 0x7F, in mode 1; modes 0 and 2
// return the colour unchanged.
TEST_F(PlacedSprites, FlowersAndGrassFadeWithTheirTimeLineOnlyInEffectMode1) {
  ZQ_FlowerConstructor flower;
  ZQ_GrassConstructor grass;
  for (ZQ_BaseSpriteProp* c : {static_cast<ZQ_BaseSpriteProp*>(&flower), static_cast<ZQ_BaseSpriteProp*>(&grass)}) {
    InstallTestTimeLine(c->Timing(), 0.5f);
    for (int mode : {0, 1, 2}) {
      c->Timing().Effect().SetValue(mode);
      EXPECT_EQ(c->GetVertexColor(0xFF102030u), mode == 1 ? 0x7F102030u : 0xFF102030u) << mode;
    }
  }
}

TEST_F(PlacedSprites, ADischargeNeverShowsTheSameAtlasFrameTwice) {
  ZQ_DischargeConstructor discharge;
  discharge.SetAtlas(4, 10.0f, true);
  std::set<int32_t> seen;
  int32_t frame = 0;
  for (int i = 0; i < 1000; ++i) {
    const int32_t next = discharge.NextFrame(frame);
    ASSERT_NE(next, frame);
    ASSERT_GE(next, 0);
    ASSERT_LT(next, 4);
    seen.insert(next);
    frame = next;
  }
  EXPECT_EQ(seen.size(), 4u);
  // With one frame or none there is no other frame to choose, so NextFrame returns 0 without using
  // the generator. The same seed is set twice: if the call had drawn, the Rand after it would give
  // the second number instead of the first.
  for (uint32_t count : {1u, 0u}) {
    discharge.SetAtlas(count, 10.0f, true);
    plat::SRand(31);
    const int expected = plat::Rand();
    plat::SRand(31);
    EXPECT_EQ(discharge.NextFrame(0), 0) << count;
    EXPECT_EQ(plat::Rand(), expected) << "no draw with " << count << " frames";
  }
}

}  // namespace
