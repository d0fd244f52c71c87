// The static object as a slide runs it, on the recording device: its quad
// from the stored corners with the picture's texture coordinates, drawn in
// the appearance's blend technique; the turn about the middle of corners 0
// and 3 by the speed's clock (capped, restarted on a backward time,
// reversed, kept within a turn, days long); the fade with the time line;
// and nothing drawn without a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "objects/singles/static_object.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

using singles_test::FrameDraws;

// Each test builds a fresh fixture, so the text picture is already in that test's manager before
// an object made by Object() is started on a RunningSystem.
struct StaticObjects : SystemTest {
  StaticObjects() { picture = singles_test::CarryTextPicture(scope.manager); }

  // A 100 x 50 quad about (200, 100) showing the text picture.
  TPX_StaticObject Object(unsigned speed = 1, int reverse = 0) {
    // Width 100 and height 50 about the centre give x from 150 to 250 and y from 75 to 125. The
    // corner positions expected by the tests follow from these numbers.
    TPX_StaticObject o = singles_test::Showing<TPX_StaticObject>(picture, 100, 50, math::Vec3(200, 100, 0));
    o.TurnSpeed().SetValue(speed);
    o.Reverse().SetValue(reverse);
    return o;
  }

  // Where batch 0's world matrix takes corner 0.
  static math::Vec3 TurnedCorner0(const RunningSystem<TPX_StaticObject>& run) {
    // (150, 75) is corner 0 before any turn: 200 - 50 and 100 - 25. The result depends on the
    // matrix alone, so it shows the state after the last update.
    return math::TransformCoord(math::Vec3(150, 75, 0), run.Mech().Batch(0)->world);
  }

  ZQ_ImageFileLink picture;
};

void ExpectNear(math::Vec3 v, math::Vec3 want, const char* what) {
  EXPECT_NEAR(v.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(v.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(v.z, want.z, 1e-3f) << what;
}

TEST_F(StaticObjects, ItsOneQuadIsTheCornersWithThePicturesCoordinatesInTheBlendTechnique) {
  TPX_StaticObject document = Object();
  document.SetAngle(30.0f);
  RunningSystem<TPX_StaticObject> run(document);
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  EXPECT_EQ(run.Mech().Batch(0)->QuadCount(), 1);
  // Speed 1 stands for 0.4 degrees a second, which is why 225 gives 90 and 2250 gives 900 in the
  // tests below.
  EXPECT_FLOAT_EQ(run->TurnSpeed().Result(), 0.4f);
  EXPECT_FLOAT_EQ(run->Angle(), 30.0f) << "the clone carries the angle";
  const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 0.0);
  ASSERT_EQ(draws.size(), 1u);
  const gfx::RecordedDraw& d = draws[0];
  EXPECT_EQ(d.effect, "common_res.dll:201");
  EXPECT_EQ(d.technique, "BlendNormal");
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_EQ(d.effectTextures.at("Texture0"), run->Appearance().CurrentTexture());
  // The vertices run along the left side from y 125 to y 75, then along the right side in the same
  // way, and v grows with y. Corner 0 of the object is therefore vertex 1.
  const struct {
    float x, y, u, v;
  } want[] = {{150, 125, 0, 1}, {150, 75, 0, 0}, {250, 125, 1, 1}, {250, 75, 1, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    const DX_V::PCT v = d.Vertex<DX_V::PCT>(i);
    EXPECT_EQ(v.x, want[i].x) << i;
    EXPECT_EQ(v.y, want[i].y) << i;
    EXPECT_EQ(v.z, 0.0f) << i;
    EXPECT_EQ(v.u, want[i].u) << i;
    EXPECT_EQ(v.v, want[i].v) << i;
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu) << i;
  }
}

TEST_F(StaticObjects, ItTurnsAboutTheMiddleOfCorners0And3AtItsSpeedEitherWay) {
  // Speed 225: 90 degrees a second, five frames of 0.2 s.
  const struct {
    // -4 has to turn the same way as 1: what counts is whether the value is zero, not whether it
    // equals 1.
    int reverse;
    float angle;
    // Corner 0 lies at (-50, -25) from the middle. A turn of 90 degrees takes (x, y) to (-y, x),
    // here (25, -50), hence (225, 50); -90 degrees gives (-25, 50), hence (175, 150).
    math::Vec3 corner0;
  } cases[] = {{0, 90.0f, {225, 50, 0}}, {1, -90.0f, {175, 150, 0}}, {-4, -90.0f, {175, 150, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reverse);
    RunningSystem<TPX_StaticObject> run(Object(225, c.reverse));
    // The second is split because a step counts for at most 0.2 s. One Update(1.0) would turn the
    // object by 18 degrees instead of 90.
    for (int i = 1; i <= 5; ++i) run.Mech().Update(0.2 * i);
    EXPECT_NEAR(run->Angle(), c.angle, 1e-3f);
    ExpectNear(TurnedCorner0(run), c.corner0, "corner 0");
    ExpectNear(math::TransformCoord(math::Vec3(200, 100, 0), run.Mech().Batch(0)->world), {200, 100, 0}, "the middle");
    // The vertices stay where the corners are: the turn is the matrix's.
    const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 1.0);
    ASSERT_EQ(draws.size(), 1u);
    // Vertex 1 keeps corner 0's unturned place although the angle is 90 or -90 degrees. If the
    // vertices were turned too, the matrix would apply the turn a second time.
    EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(1).x, 150.0f);
    EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(1).y, 75.0f);
  }
}

TEST_F(StaticObjects, TheTurnClockCapsItsStepRestartsOnABackwardTimeAndSurvivesAReset) {
  RunningSystem<TPX_StaticObject> run(Object(225));  // 90 degrees a second
  // At 90 degrees a second, 0.1 s adds 9. The gap from 0.1 to 1.1 counts as 0.2 s and adds 18,
  // giving 27. Going back to 0.5 adds nothing but becomes the new base, so 0.6 adds 9 again.
  const struct {
    double t;
    float angle;
    const char* what;
  } frames[] = {
      {0.1, 9.0f, "a step of 0.1 s"},   {1.1, 27.0f, "a gap of 1 s turns 0.2 s"},
      {0.5, 27.0f, "a backward time"},  {0.6, 36.0f, "on from there"},
  };
  for (const auto& f : frames) {
    run.Mech().Update(f.t);
    EXPECT_NEAR(run->Angle(), f.angle, 1e-4f) << f.what;
  }
  run->Reset();
  EXPECT_NEAR(run->Angle(), 36.0f, 1e-4f) << "a restart keeps the angle";
  // The step is measured from 0.6, the time before the reset, so it adds 9 degrees to the 36.
  run.Mech().Update(0.7);
  EXPECT_NEAR(run->Angle(), 45.0f, 1e-4f) << "and the clock";

  // A line value of 0 makes the quad transparent but does not suppress it: one draw is still
  // expected, and its update moves the angle from 45 to 54.
  run.Line().SetValue(0.0f);
  const std::vector<gfx::RecordedDraw> faded = FrameDraws(device, run.Mech(), 0.8);
  ASSERT_EQ(faded.size(), 1u);
  EXPECT_EQ(faded[0].Vertex<DX_V::PCT>(0).diffuse >> 24, 0u) << "faded out";
  EXPECT_NEAR(run->Angle(), 54.0f, 1e-4f) << "and still turning";
  run.Line().SetValue(0.5f);
  // Half of 255 is 127.5, and 128 is expected, so the alpha is rounded here and not cut off.
  EXPECT_EQ(FrameDraws(device, run.Mech(), 0.9)[0].Vertex<DX_V::PCT>(0).diffuse >> 24, 128u);

  // The draw at 0.9 brought the angle to 63. Speed 0 must not freeze the object there but set the
  // angle back to exactly 0.
  run->TurnSpeed().SetValue(0u);
  run.Mech().Update(1.0);
  EXPECT_EQ(run->Angle(), 0.0f) << "speed 0 stands it upright";
  ExpectNear(TurnedCorner0(run), {150, 75, 0}, "upright");
}

TEST_F(StaticObjects, TheAngleStaysWithinATurnAndMovesByEachStepAfterDays) {
  RunningSystem<TPX_StaticObject> fast(Object(2250));  // 900 degrees a second
  fast.Mech().Update(0.2);
  EXPECT_NEAR(fast->Angle(), 180.0f, 1e-3f);
  fast.Mech().Update(0.4);
  EXPECT_NEAR(fast->Angle(), 0.0f, 1e-3f) << "a whole turn is dropped";
  RunningSystem<TPX_StaticObject> back(Object(2250, 1));
  // The three steps reach -180, then -360, which drops to 0, then -180 again: the remainder keeps
  // the sign of the turn.
  for (int i = 1; i <= 3; ++i) back.Mech().Update(0.2 * i);
  EXPECT_NEAR(back->Angle(), -180.0f, 1e-3f);

  RunningSystem<TPX_StaticObject> run(Object(225));
  // Ten days are 864000 s, where neighbouring float values lie 0.0625 s apart. Steps of 0.03 s
  // would be lost or doubled if the clock held its time as a float.
  const double tenDays = 10.0 * 24 * 3600;
  run.Mech().Update(tenDays);
  for (int i = 1; i <= 40; ++i) {
    const float before = run->Angle();
    run.Mech().Update(tenDays + 0.03 * i);
    // The difference is taken within a turn, so that an angle passing 360 would not read as a step
    // of -357.3.
    ASSERT_NEAR(std::fmod(run->Angle() - before + 360.0f, 360.0f), 2.7f, 1e-3f) << i;
  }
}

TEST_F(StaticObjects, WithoutAPictureToShowNothingIsDrawn) {
  // A record that no decoder reads.
  const ZQ_ImageFileLink broken(FileLinkKey{u"broken.png", 1});
  FrameRecord junk;
  junk.bytes.Allocate(16);
  std::memset(junk.bytes.Data(), 0x5A, 16);
  junk.size = 16;
  scope.manager.GetFrameRecords(broken.Key()).push_back(junk);
  // Pictures that decode, whose frames then say they have no width or no
  // height.
  const auto flat = [&](const char16_t* name, bool wide) {
    const ZQ_ImageFileLink link =
        singles_test::CarryPicture(scope.manager, name, 32, 32, [](uint32_t, uint32_t) { return true; });
    // Zeroing a size works only because this is a reference to the manager's own entry, which the
    // object is meant to get later. The check for textures shows that the picture did decode, so
    // the size alone is what stops the drawing.
    ParticleTextureFrames& frames = scope.manager.GetTextureFrames(link, kFrameFilterNone);
    EXPECT_FALSE(frames.textures.empty());
    (wide ? frames.pictureHeight : frames.pictureWidth) = 0;
    return link;
  };
  const ZQ_ImageFileLink noWidth = flat(u"no_width.png", false), noHeight = flat(u"no_height.png", true);
  const struct {
    const char* name;
    std::vector<ZQ_ImageFileLink> links;
  } cases[] = {
      {"no frame record", {}},
      {"a link the document does not carry", {ZQ_ImageFileLink(FileLinkKey{u"missing.png", 1})}},
      {"a picture that does not decode", {broken}},
      {"a picture of width 0", {noWidth}},
      {"a picture of height 0", {noHeight}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPX_StaticObject o = Object(225);
    o.Appearance().ImageSet().MutableValue().frames = c.links;
    RunningSystem<TPX_StaticObject> run(o);
    // The batch exists even without a picture; it just has no quad.
    ASSERT_EQ(run.Mech().BatchCount(), 1);
    EXPECT_EQ(run.Mech().Batch(0)->QuadCount(), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(FrameDraws(device, run.Mech(), 0.1 * i).empty());
    // A size of 0 used as a divisor would show up here as an infinity or a NaN in the matrix.
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(run.Mech().Batch(0)->world.Data()[i]));
    const ParticleBatch& batch = *run.Mech().Batch(0);
    for (const ParticleBatch::Mesh& mesh : batch.Meshes()) {
      const auto* v = reinterpret_cast<const DX_V::PCT*>(mesh.vertices.buffer->Data());
      // One sum is enough to test five numbers, since a NaN or an infinity in any of them keeps
      // the sum from being finite.
      for (int32_t i = 0; i < mesh.VertexCount(); ++i) EXPECT_TRUE(std::isfinite(v[i].x + v[i].y + v[i].z + v[i].u + v[i].v));
    }
  }
}

}  // namespace
