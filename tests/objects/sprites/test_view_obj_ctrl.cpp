// The view object base: placement fractions and the pixel rectangle kept in
// step with the scene size (also while no scene is loaded), its record in
// both versions, the random placement helpers and the object clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::SpriteScope;
using sprite_test::TestSprites;

// The four edges in whole pixels, taken by value, so a reading kept here does not change when the
// object's rectangle moves later.
struct Edges {
  int32_t left, right, top, bottom;
};

// The braces fill Edges by position. All four are int32_t, so a changed order here or in the
// struct would still compile and would swap edges silently.
Edges EdgesOf(const ZQ_ViewObjCtrl& o) {
  const MediaRectangle& r = o.Rectangle();
  return {r.Left().Value(), r.Right().Value(), r.Top().Value(), r.Bottom().Value()};
}

// Each row gives fractions to one object, copies it and reads the copy, because the copy
// constructor is what works out the edges and then the fractions again. For 0.10001 of 1000 pixels
// the edge is 100, and 100 / 1000 makes the copy's fraction 0.1. The stored 0.7f is slightly below
// 0.7, so its exact product with 10 is just under 7 and cutting it off would give 6. With a scene
// of size 0 there is nothing to divide by, so the fractions must stay as given.
TEST(ViewObject, FractionsAndEdgesFollowTheScene) {
  const struct {
    const char* what;
    int32_t w, h;
    float fractions[4];  // left, right, top, bottom given before the copy
    Edges edges;         // of the copy
    float snapped[4];    // the copy's fractions
  } cases[] = {
      {"whole 1920 x 1080 scene", 1920, 1080, {0, 1, 0, 1}, {0, 1920, 0, 1080}, {0, 1, 0, 1}},
      {"fractions snap to whole pixels", 1000, 1000, {0.10001f, 0.5f, 0.25f, 0.75f}, {100, 500, 250, 750},
       {0.1f, 0.5f, 0.25f, 0.75f}},
      {"a fraction of 0.7 of 10 pixels is edge 7", 10, 10, {0.7f, 1, 0, 1}, {7, 10, 0, 10}, {0.7f, 1, 0, 1}},
      {"no scene: edges 0, fractions kept", 0, 0, {0.3f, 0.6f, 0.2f, 0.9f}, {0, 0, 0, 0}, {0.3f, 0.6f, 0.2f, 0.9f}},
      {"not a number gives edge 0", 100, 100, {std::numeric_limits<float>::infinity(), 1, 0, 1}, {0, 100, 0, 100},
       {0, 1, 0, 1}},
      {"outside int32 saturates", 1000, 1000, {-1e10f, 1e10f, 0, 1}, {INT32_MIN, INT32_MAX, 0, 1000},
       {float(INT32_MIN) / 1000.0f, float(INT32_MAX) / 1000.0f, 0, 1}},
  };
  for (const auto& c : cases) {
    gfx::RecordingDevice device;
    SpriteScope scope(&device, c.w, c.h);
    TestSprites object;
    // Read before any fraction is set: a new object covers the whole scene, so right and bottom
    // equal its width and height, which are 0 in the row without a scene.
    const Edges fresh = EdgesOf(object);
    EXPECT_EQ(fresh.right, c.w) << c.what;
    EXPECT_EQ(fresh.bottom, c.h) << c.what;
    object.SetFractions(c.fractions[0], c.fractions[1], c.fractions[2], c.fractions[3]);
    // Values other than 0, so that a copy which took the centres over would show 7 and 8 in the
    // last two checks.
    object.Rectangle().First().Store(7);
    object.Rectangle().Second().Store(8);
    TestSprites copy(object);
    const Edges e = EdgesOf(copy);
    EXPECT_EQ(e.left, c.edges.left) << c.what;
    EXPECT_EQ(e.right, c.edges.right) << c.what;
    EXPECT_EQ(e.top, c.edges.top) << c.what;
    EXPECT_EQ(e.bottom, c.edges.bottom) << c.what;
    EXPECT_FLOAT_EQ(copy.LeftFraction(), c.snapped[0]) << c.what;
    EXPECT_FLOAT_EQ(copy.RightFraction(), c.snapped[1]) << c.what;
    EXPECT_FLOAT_EQ(copy.TopFraction(), c.snapped[2]) << c.what;
    EXPECT_FLOAT_EQ(copy.BottomFraction(), c.snapped[3]) << c.what;
    EXPECT_EQ(copy.Rectangle().First().Value(), 0) << c.what << ": the centres are not copied";
    EXPECT_EQ(copy.Rectangle().Second().Value(), 0) << c.what;
  }
}

// Follows both directions. SetValue on an edge moves its fraction: 200 of 800 and 100 of 400 both
// give 0.25. ApplyFractionsToRectangle goes the other way after the scene has doubled, so the same
// fractions give edges 400 and 200.
TEST(ViewObject, EdgeChangesMoveTheFractionsAndApplyPushesThemBack) {
  gfx::RecordingDevice device;
  SpriteScope scope(&device, 800, 400);
  TestSprites object;
  object.Rectangle().Left().SetValue(200);
  EXPECT_FLOAT_EQ(object.LeftFraction(), 0.25f);
  object.Rectangle().Bottom().SetValue(100);
  EXPECT_FLOAT_EQ(object.BottomFraction(), 0.25f);
  // A scene of another size: the rectangle follows the fractions.
  scope.manager.Settings().sceneWidth = 1600;
  scope.manager.Settings().sceneHeight = 800;
  object.ApplyFractionsToRectangle();
  EXPECT_EQ(EdgesOf(object).left, 400);
  EXPECT_EQ(EdgesOf(object).bottom, 200);
  EXPECT_FLOAT_EQ(object.LeftFraction(), 0.25f);

  // The corners come as left bottom, left top, right bottom, right top, with y growing downwards.
  // Right and top were never changed, so they follow their fractions 1 and 0 to 1600 and 0.
  const QuadVertexSet q = object.GetPlacementQuad();
  EXPECT_FLOAT_EQ(q[0].x, 400);
  EXPECT_FLOAT_EQ(q[0].y, 200);
  EXPECT_FLOAT_EQ(q[1].x, 400);
  EXPECT_FLOAT_EQ(q[1].y, 0);
  EXPECT_FLOAT_EQ(q[2].x, 1600);
  EXPECT_FLOAT_EQ(q[2].y, 200);
  EXPECT_FLOAT_EQ(q[3].x, 1600);
  EXPECT_FLOAT_EQ(q[3].y, 0);
  EXPECT_EQ(q[0].z, 1.0f);
}

TEST(ViewObject, RandomPointsDrawXFirstAndInsetKeepsTheSpriteInside) {
  gfx::RecordingDevice device;
  SpriteScope scope(&device, 1000, 500);
  TestSprites object;
  object.SetFractions(0.1f, 0.5f, 0.2f, 0.6f);
  plat::SRand(77);
  // The declarators of one declaration are evaluated in order, so r1 is the first draw and r2 the
  // second. Seeding again with 77 replays the same two numbers for the object, which shows that x
  // takes the first. The area is 100 to 500 across and 100 to 300 down.
  const float r1 = float(plat::Rand()) / 32767.0f, r2 = float(plat::Rand()) / 32767.0f;
  plat::SRand(77);
  const math::Vec3 p = object.RandomPlacementPoint();
  EXPECT_FLOAT_EQ(p.x, r1 * (500.0f - 100.0f) + 100.0f);
  EXPECT_FLOAT_EQ(p.y, r2 * (300.0f - 100.0f) + 100.0f);
  EXPECT_EQ(p.z, 0.0f);

  SpriteParticle s;
  s.halfWidth = 30;
  s.halfHeight = 20;
  plat::SRand(3);
  for (int i = 0; i < 200; ++i) {
    // A sprite of 30 by 20 half size must have its centre within 130 to 470 and 120 to 280. The
    // slack of 1e-3 is for float rounding.
    const math::Vec3 q = object.RandomInsetPoint(s);
    ASSERT_GE(q.x - 30, 100.0f - 1e-3f);
    ASSERT_LE(q.x + 30, 500.0f + 1e-3f);
    ASSERT_GE(q.y - 20, 100.0f - 1e-3f);
    ASSERT_LE(q.y + 20, 300.0f + 1e-3f);
  }
}

// Speed 50 is real time and 100 is twice that. The time remembered is the one passed in, not the
// capped sum: after 3.0 the call with 2.9 is a step of 0.1 backwards, taken as positive and
// doubled to 0.2.
TEST(ViewObject, ClockTakesTheAbsoluteCappedStepTimesTheSpeed) {
  TestSprites object;
  EXPECT_EQ(object.Speed().Value(), 50u);
  EXPECT_FLOAT_EQ(object.SpeedFactor(), 1.0f);
  object.AdvanceObjectClock(0.1f);
  EXPECT_NEAR(object.ClockTotal(), 0.1, 1e-7);
  object.AdvanceObjectClock(3.0f);
  EXPECT_NEAR(object.ClockTotal(), 0.3, 1e-6) << "capped at 0.2 s";
  object.Speed().SetValue(100u);
  object.AdvanceObjectClock(2.9f);
  EXPECT_NEAR(object.ClockStep(), 0.2, 1e-6) << "backwards by 0.1 s, twice real time";
  // A time that is not a number must give a step of 0, since a NaN added to the total would stay
  // in it.
  object.AdvanceObjectClock(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(object.ClockStep(), 0.0f);
  object.Reset();
  EXPECT_EQ(object.ClockTotal(), 0.0);
  EXPECT_EQ(object.LastTime(), 0.0f);
  EXPECT_EQ(object.ClockStep(), 0.0f);
}

// "ZQ_ViewObjCtrl" of the version with its six ints, four fractions and the
// flag, then (version 2) the speed; then a version 1 base record (its name).
Bytes ViewRecord(uint32_t version, float left, float right, float top, float bottom, uint32_t speed) {
  Bytes b;
  // The six ints are left, right, top, bottom and the two centres. The edges disagree with the
  // fractions on purpose, so a loader that derived one from the other would be caught.
  b.Header(u"ZQ_ViewObjCtrl", version).I32(5).I32(600).I32(6).I32(400).I32(11).I32(12);
  b.F32(left).F32(right).F32(top).F32(bottom).U8(1);
  if (version >= 2) b.U32(speed);
  b.Header(u"ZQ_ABObj_Constructor", 1).Str(u"fish");
  return b;
}

TEST(ViewObject, RecordsAreStoredAsReadWithoutSnapping) {
  gfx::RecordingDevice device;
  SpriteScope scope(&device, 1000, 1000);
  for (uint32_t version : {1u, 2u}) {
    FixtureReader r(ViewRecord(version, 0.25f, 0.75f, 0.125f, 0.5f, 80));
    TestSprites object;
    // The qualified call runs this class's own loader and no override further down, which matches
    // a record holding just this class and its base.
    object.ZQ_ViewObjCtrl::LoadRecord(r.ar);
    EXPECT_EQ(r.in.BytesLeft(), 0u) << version;
    // A version 1 record has no speed field, so the object keeps its default of 50.
    EXPECT_EQ(object.Speed().Value(), version >= 2 ? 80u : 50u) << version;
    const Edges e = EdgesOf(object);
    EXPECT_EQ(e.left, 5);
    EXPECT_EQ(e.right, 600);
    EXPECT_EQ(e.top, 6);
    EXPECT_EQ(e.bottom, 400);
    EXPECT_EQ(object.Rectangle().First().Value(), 11);
    EXPECT_EQ(object.Rectangle().Second().Value(), 12);
    EXPECT_EQ(object.LeftFraction(), 0.25f) << "the rectangle read is not pushed into the fractions";
    EXPECT_EQ(object.BottomFraction(), 0.5f);
    EXPECT_TRUE(object.Flag());
    EXPECT_EQ(object.Name(), u"fish");
    // The copy made at slide start recomputes the edges from the fractions.
    TestSprites copy(object);
    EXPECT_EQ(EdgesOf(copy).left, 250);
    EXPECT_EQ(EdgesOf(copy).bottom, 500);
    EXPECT_EQ(copy.Speed().Value(), object.Speed().Value());
  }
  // Fractions that are not numbers take their defaults.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FixtureReader r(ViewRecord(2, nan, nan, std::numeric_limits<float>::infinity(), nan, 50));
  TestSprites object;
  object.ZQ_ViewObjCtrl::LoadRecord(r.ar);
  EXPECT_EQ(object.LeftFraction(), 0.0f);
  EXPECT_EQ(object.RightFraction(), 1.0f);
  EXPECT_EQ(object.TopFraction(), 0.0f);
  EXPECT_EQ(object.BottomFraction(), 1.0f);
}

TEST(ViewObject, RecordRoundTrip) {
  RegisterSceneClasses();
  gfx::RecordingDevice device;
  SpriteScope scope(&device, 1000, 500);
  TestSprites object;
  object.SetName(u"bubbles");
  object.SetFractions(0.125f, 0.875f, 0.25f, 0.75f);
  // Store changes the edge without moving the fraction, which is why the left fraction is still
  // 0.125 after the trip.
  object.Rectangle().Left().Store(-3);
  object.Rectangle().First().Store(9);
  object.SetFlag(true);
  object.Speed().SetValue(75u);
  object.Depth().SetValue(40u);

  RoundTrip trip;
  object.ZQ_ViewObjCtrl::SaveRecord(trip.writer);
  TestSprites read;
  read.ZQ_ViewObjCtrl::LoadRecord(trip.Reader());
  EXPECT_EQ(trip.Left(), 0u);
  EXPECT_EQ(read.Name(), u"bubbles");
  EXPECT_EQ(read.LeftFraction(), 0.125f);
  EXPECT_EQ(read.RightFraction(), 0.875f);
  EXPECT_EQ(read.TopFraction(), 0.25f);
  EXPECT_EQ(read.BottomFraction(), 0.75f);
  EXPECT_EQ(read.Rectangle().Left().Value(), -3);
  // SetFractions leaves the rectangle alone, so the right edge is still the scene width from
  // construction and not 875.
  EXPECT_EQ(read.Rectangle().Right().Value(), 1000);
  EXPECT_EQ(read.Rectangle().First().Value(), 9);
  EXPECT_TRUE(read.Flag());
  EXPECT_EQ(read.Speed().Value(), 75u);
  EXPECT_EQ(read.Depth().Value(), 40u);
  EXPECT_EQ(read.Guid(), object.Guid());
}

}  // namespace
