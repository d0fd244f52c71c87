// The radial rays on the recording device: the regular fan's corners and
// inset UVs; the jittered fan from the object's own generator (the thread's
// stream untouched, every frame the same fan); the turning, reversed and
// swinging rotation, also after days; shrinking and fading by the time
// line; the caps and clamps on document values; the masked draw, which
// changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "document/numeric_helpers.h"
#include "generator_test_util.h"
#include "objects/generators/radial_rays.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "scene/resman/document_budget.h"
#include "tests/common/test_time_line.h"

namespace {

using math::Vec3;

const Vec3 kCentre(960, 540, 0);
constexpr double kPi = std::numbers::pi;

struct RadialRaysTest : GeneratorDrawTest {
  RadialRaysTest() {
    ray = NamedTexture(device, "ray");
    // An object without this mark is moved to the middle of the screen on its first attach, as the
    // single rectangle's tests show. With it the fan stays about kCentre, which the expected
    // corners are counted from.
    rays.SetKeepGuid(true);
    rays.Position().Store(kCentre);
    rays.RayLength().Store(200);
    rays.RayWidth().Store(20);
    rays.RayCount().Store(4);
    rays.ImageLinks() = {StoredPicture(scope.manager, {u"ray.png", 1}, {ray})};
  }

  // The jittered fan of the example.
  void Jittered() {
    // Three rays of length 100 make the numbers easy to read: a jitter of 50 scales each ray by a
    // factor between 0.5 and 1, so lengths fall between 50 and 100.
    rays.RayCount().Store(3);
    rays.RayLength().Store(100);
    rays.JitterSwitch().Store(1);
    rays.Seed().Store(77);
    rays.Jitter().SetValue(50u);
  }

  ZQ_RadialRays rays;
  TextureRef ray;
};

// The middle of the ray's far end, from the centre.
Vec3 Reach(const QuadVertices& q) { return (Vec3(q[2].x, q[2].y, 0) + Vec3(q[3].x, q[3].y, 0)) * 0.5f - kCentre; }
// Screen y grows downwards, so positive angles turn clockwise as seen, and results lie between
// -180 and 180.
double Degrees(Vec3 v) { return std::atan2(double(v.y), double(v.x)) * 180.0 / kPi; }
// Ray i's angle from ray 0, in 0..360 degrees.
double FromFirst(ZQ_ParticlesObj& object, int32_t i) {
  // Ray 3 of the regular fan points at -90 degrees and ray 0 at 0; the difference of -90 is lifted
  // by 360 to 270, so rays count up in one direction.
  const double d = Degrees(Reach(LayerQuad(object, 0, i))) - Degrees(Reach(LayerQuad(object, 0, 0)));
  return d < 0 ? d + 360 : d;
}

std::vector<QuadVertices> Fan(ZQ_ParticlesObj& object) {
  std::vector<QuadVertices> fan;
  for (int32_t i = 0; i < object.Count(0); ++i) fan.push_back(LayerQuad(object, 0, i));
  return fan;
}

void ExpectSameFan(const std::vector<QuadVertices>& a, const std::vector<QuadVertices>& b) {
  // An ASSERT leaves only this helper, not the calling test, but it does keep the loop from
  // indexing past the shorter fan.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < 4; ++k) {
      // No tolerance here: the same seed and values must give the same floats, bit for bit, or a
      // still fan would shimmer between frames.
      EXPECT_EQ(a[i][k].x, b[i][k].x) << "ray " << i << " vertex " << k;
      EXPECT_EQ(a[i][k].y, b[i][k].y) << "ray " << i << " vertex " << k;
    }
}

TEST_F(RadialRaysTest, FourRaysMakeARegularFanWithInsetUVs) {
  auto object = RenderObjectOf(rays);
  // No Update has run yet, so this also shows that attaching already builds the fan.
  ASSERT_EQ(object->Count(0), 4);
  const QuadVertices r0 = LayerQuad(*object, 0, 0), r1 = LayerQuad(*object, 0, 1);
  // Vertices 0 and 1 are the near end, 2 and 3 the far end. Ray 0 points right: half the width of
  // 20 either side of y 540, and 200 long from x 960 to 1160.
  ExpectCorners(r0, {Vec3(960, 550, 0), Vec3(960, 530, 0), Vec3(1160, 550, 0), Vec3(1160, 530, 0)}, 1e-3f);
  // Ray 1 is ray 0 turned a quarter: an offset (x, y) from the centre becomes (-y, x), so the far
  // corner (200, 10) lands at (-10, 200), which is (950, 740).
  ExpectCorners(r1, {Vec3(950, 540, 0), Vec3(970, 540, 0), Vec3(950, 740, 0), Vec3(970, 740, 0)}, 1e-3f);
  const float uv[4][2] = {{0.01f, 0.99f}, {0.01f, 0.01f}, {0.99f, 0.99f}, {0.99f, 0.01f}};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(r0[k].u, uv[k][0]) << k;
    EXPECT_FLOAT_EQ(r0[k].v, uv[k][1]) << k;
    EXPECT_EQ(r0[k].diffuse, 0xFFFFFFFFu);
  }
  EXPECT_NEAR(FromFirst(*object, 2), 180.0, 1e-3);
  EXPECT_NEAR(FromFirst(*object, 3), 270.0, 1e-3);
}

TEST_F(RadialRaysTest, CountsAreCappedAndZeroRaysLeaveTheLayerEmpty) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  // The largest count would be -1 if taken as signed, so it shows that the cap is applied before
  // the number is narrowed to int32_t.
  const struct {
    unsigned count;
    int32_t quads;
  } cases[] = {{0u, 0}, {20000u, int32_t(ZQ_RadialRays::kMaxRays)}, {0xFFFFFFFFu, int32_t(ZQ_RadialRays::kMaxRays)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    rays.RayCount().Store(c.count);
    auto object = RenderObjectOf(rays);
    object->Update(0.1);
    EXPECT_EQ(object->Count(0), c.quads);
  }
}

TEST_F(RadialRaysTest, TheJitterReplaysTheSeedWithoutTheThreadsStream) {
  Jittered();
  plat::SRand(5);
  auto object = RenderObjectOf(rays);
  object->Update(0.0);
  const double lengths[] = {50.4425, 81.3166, 75.3990};
  // A second generator with the same seed follows the fan's draws, two for each ray. The first
  // gives one factor b for both length and width: ray 0 has length 50.4425, so b is 0.504425 and
  // its width about 10.09. The second is stepped over here, and the angles are checked as fixed
  // numbers below.
  Lcg reference(77);
  for (int32_t i = 0; i < 3; ++i) {
    const QuadVertices q = LayerQuad(*object, 0, i);
    const float b = reference.Unit() * 0.5f + 0.5f;
    reference.Next();
    EXPECT_NEAR(math::Length(Reach(q)), lengths[i], 1e-3) << i;
    EXPECT_NEAR(math::Length(Vec3(q[2].x - q[3].x, q[2].y - q[3].y, 0)), 20.0f * b, 1e-3f) << "width " << i;
  }
  // Without jitter these would be 120 and 240 degrees.
  EXPECT_NEAR(FromFirst(*object, 1), 119.130, 1e-3);
  EXPECT_NEAR(FromFirst(*object, 2), 253.488, 1e-3);
  // The stream was seeded before the object was made. If building or updating the fan had taken
  // even one number from it, this would no longer be the first.
  EXPECT_EQ(plat::Rand(), 54) << "the first draw after SRand(5)";

  rays.JitterSwitch().Store(0);
  plat::SRand(5);
  object = RenderObjectOf(rays);
  object->Update(0.0);
  EXPECT_EQ(plat::Rand(), 54) << "without jitter";
}

TEST_F(RadialRaysTest, EveryUpdateBuildsTheSameJitteredFan) {
  Jittered();
  // With the rotation standing still, any difference between the fans could only come from the
  // jitter being drawn anew.
  rays.RotationSpeed().SetValue(0u);
  auto object = RenderObjectOf(rays);
  const std::vector<QuadVertices> attached = Fan(*object);
  object->Update(0.1);
  const std::vector<QuadVertices> first = Fan(*object);
  object->Update(0.2);
  ExpectSameFan(first, Fan(*object));
  ExpectSameFan(attached, first);
}

TEST_F(RadialRaysTest, JitterValue0GivesTheRegularFan) {
  // Only the switch and the seed differ between the two fans. With a value of 0 each factor is 1,
  // whatever the generator draws.
  auto regular = RenderObjectOf(rays);
  rays.JitterSwitch().Store(1);
  rays.Seed().Store(77);
  auto jittered = RenderObjectOf(rays);
  ExpectSameFan(Fan(*regular), Fan(*jittered));
}

TEST_F(RadialRaysTest, ValuesAbove100CountAs100) {
  rays.JitterSwitch().Store(1);
  rays.Seed().Store(3);
  // The factor is draw x 0.5 + 0.5 at 50 and 1 at 0. Carried on past 100, a value of 250 would
  // give draw x 2.5 - 1.5, below zero for small draws, and rays would point backwards.
  rays.Jitter().SetValue(100u);
  auto hundred = RenderObjectOf(rays);
  rays.Jitter().SetValue(250u);
  auto more = RenderObjectOf(rays);
  ExpectSameFan(Fan(*hundred), Fan(*more));

  // Fade floor 150 at time-line value 0: every ray has no length and no
  // width, all four corners at the centre.
  rays.FadeFloor().SetValue(150u);
  auto object = RenderObjectOf(rays);
  // A floor of 60 leaves the share m = 0.4, so 100 leaves 0. Unlimited, 150 would leave -0.5 and
  // turn the rays inside out at time-line value 0.
  InstallTestTimeLine(RunningCopy<ZQ_RadialRays>(*object).Timing(), 0.0f);
  object->Update(0.1);
  for (const QuadVertices& q : Fan(*object)) {
    ASSERT_TRUE(FiniteQuad(q));
    ExpectCorners(q, {kCentre, kCentre, kCentre, kCentre});
  }
}

TEST_F(RadialRaysTest, ARayOfLength0IsAQuadAtTheCentre) {
  rays.RayLength().Store(0);
  auto object = RenderObjectOf(rays);
  for (const QuadVertices& q : Fan(*object)) {
    ASSERT_TRUE(FiniteQuad(q));
    // The width is still 20, yet a ray without length gets no width either: it stays in the layer
    // as a quad but covers nothing.
    ExpectCorners(q, {kCentre, kCentre, kCentre, kCentre});
  }
}

// The clock at a local time, stepped to it by an Update of no step.
void SetLocalTime(ZQ_ParticlesObj& object, double t) {
  // The last time given to the clock equals the time of the Update below, so the step is 0 and the
  // rotation is worked out from t alone.
  RunningCopy<ZQ_RadialRays>(object).RotationSpeed().SetClock(0.0f, t, 1.0);
  object.Update(1.0);
}

TEST_F(RadialRaysTest, TheModesTurnReverseAndSwing) {
  // Mode 0 turns by the local time, 1 by its negative, and 2 swings with its sine. Mode 7 does not
  // exist and must behave like 0.
  const struct {
    int mode;
    double local, angle;
  } cases[] = {
      {0, 0.5, 0.5},          {1, 0.5, -0.5},          {2, 0.0, 0.0},      {2, kPi / 2, 1.0},
      {2, 3 * kPi / 2, -1.0}, {7, 0.5, 0.5},
  };
  // A stored amplitude of 50 swings by 1 rad to either side, reached at a quarter and at three
  // quarters of the period.
  rays.SwingAmplitude().SetValue(50u);
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.local));
    rays.RotationMode().Store(c.mode);
    auto object = RenderObjectOf(rays);
    SetLocalTime(*object, c.local);
    EXPECT_NEAR(Degrees(Reach(LayerQuad(*object, 0, 0))), c.angle * 180 / kPi, 1e-3);
    EXPECT_EQ(RunningCopy<ZQ_RadialRays>(*object).Rotation(), math::RotationZ(float(c.angle)));
  }
}

TEST_F(RadialRaysTest, TheClockMovesTheFanAtItsSpeed) {
  rays.RotationSpeed().SetValue(50u);  // 1 rad/s
  auto object = RenderObjectOf(rays);
  EXPECT_EQ(RunningCopy<ZQ_RadialRays>(*object).Rotation(), math::Matrix::Identity()) << "before the first update";
  for (int f = 1; f <= 5; ++f) object->Update(0.1 * f);
  // Five steps of 0.1 s at 1 rad/s make 0.5 rad, about 28.65 degrees; the first update therefore
  // already counts from time 0.
  EXPECT_NEAR(Degrees(Reach(LayerQuad(*object, 0, 0))), 0.5 * 180 / kPi, 1e-3);
}

TEST_F(RadialRaysTest, ThirtyDaysOfTurningKeepTheAngleExact) {
  rays.RotationSpeed().SetValue(100u);  // 2 rad/s
  auto object = RenderObjectOf(rays);
  // A float holds this no nearer than 0.25 rad.
  const double elapsed = (30.0 * 86400.0 + 1.0 / 3.0) * 2.0;
  SetLocalTime(*object, elapsed);
  double want = std::fmod(elapsed, 2 * kPi) * 180 / kPi;
  // Degrees gives angles from -180 to 180, so the expected angle is brought into the same range
  // before comparing.
  if (want > 180) want -= 360;
  EXPECT_NEAR(Degrees(Reach(LayerQuad(*object, 0, 0))), want, 1e-3);
}

TEST_F(RadialRaysTest, TheTimeLineShrinksOrFadesTheRays) {
  rays.FadeFloor().SetValue(60u);  // m 0.4: g = 0.7 at value 0.5
  rays.Colour().Color().Store(0x000080FFu);
  // The factor is g = m + (1 - m) x value = 0.4 + 0.6 x 0.5 = 0.7. Mode 0 scales the size, 200 to
  // 140 and 20 to 14; mode 1 keeps the size and scales alpha, 255 x 0.7 = 178.5, cut to 178; mode
  // 2 ignores the time line.
  const struct {
    int mode;
    float length, width;
    uint32_t alpha;
  } cases[] = {{0, 140, 14, 255}, {1, 200, 20, 178}, {2, 200, 20, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto object = RenderObjectOf(rays);
    ZQ_RadialRays& run = RunningCopy<ZQ_RadialRays>(*object);
    InstallTestTimeLine(run.Timing(), 0.5f);
    run.Timing().Effect().Store(c.mode);
    object->Update(0.0);
    const QuadVertices q = LayerQuad(*object, 0, 0);
    EXPECT_NEAR(math::Length(Reach(q)), c.length, 1e-3f);
    EXPECT_NEAR(q[0].y - q[1].y, c.width, 1e-3f);
    EXPECT_EQ(q[0].diffuse, ColorToArgb(0x000080FFu, double(c.alpha) / 255.0));
    EXPECT_EQ(q[0].diffuse >> 24, c.alpha);
  }
}

TEST_F(RadialRaysTest, DrawsTheChosenSetMaskedAndChangesNothing) {
  TextureRef second = NamedTexture(device, "second");
  rays.ImageLinks().push_back(StoredPicture(scope.manager, {u"second.png", 2}, {second}));
  // The index counts from 0, so 1 picks the picture just added and not the fixture's own.
  rays.TextureIndex().Store(1);
  auto object = RenderObjectOf(rays);
  object->Update(0.1);
  const std::vector<QuadVertices> fan = Fan(*object);
  device.ClearRecords();
  object->Render(layer, nullptr);
  const std::vector<std::string> first = device.Calls();
  // The rays go through a mask first and the result is put onto the picture by a second draw,
  // hence two draws for one Render.
  ASSERT_EQ(device.Draws().size(), 2u);
  EXPECT_EQ(device.Draws()[0].technique, "BlendMask");
  EXPECT_EQ(device.Draws()[0].effectTextures.at("Texture1"), second);
  EXPECT_EQ(device.Draws()[0].primitiveCount, 8u) << "four rays";
  EXPECT_EQ(device.Draws()[1].technique, "CommonTex");
  device.ClearRecords();
  object->Render(layer, nullptr);
  // The whole list of device calls is compared, so a Render that moved the clock or left something
  // behind for the next one would show.
  EXPECT_EQ(device.Calls(), first) << "a second monitor's draw";
  ExpectSameFan(fan, Fan(*object));

  // With two sets, 2 is the first index past the end and -1 lies below the start; neither may be
  // wrapped or clamped to a set that exists.
  for (int index : {2, -1}) {
    SCOPED_TRACE(index);
    rays.TextureIndex().Store(index);
    object = RenderObjectOf(rays);
    device.ClearRecords();
    object->Render(layer, nullptr);
    EXPECT_TRUE(device.Draws().empty()) << "no such texture set";
  }
}

}  // namespace
