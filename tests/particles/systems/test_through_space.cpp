// Flight through space as a slide runs it: how particles are born and
// where they go in the list, the depth that scales them towards the
// vanishing point (and the depths too near to draw), the field's turning;
// and the particle tracer's trail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "document/numeric_helpers.h"
#include "particles/systems/through_space.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// The emitter's rectangle is centred here too, so a particle's offset from this point is what its
// depth scales. It is also the middle of the 320 x 180 layer in the turning test.
constexpr math::Vec3 kVp(160, 90, 0);

// A rectangle of 100 x 100 round the vanishing point, flying at factor 1,
// 20 pixels wide on a square picture.
class ThroughSpace : public SystemTest {
 protected:
  // Each test takes its own copy and changes it before RunningSystem gets it. At this speed a
  // particle crosses a depth of 1 in 5 s, which is where the 0.2 and the 5.0 of the tests come
  // from.
  TPX_ThroughSpaceCtrl Space() {
    TPX_ThroughSpaceCtrl s;
    s.Emitter().Rect().SetCentered(100, 100, kVp);
    s.VanishingPoint().Store(kVp);
    s.FlightSpeed().SetValue(100u);
    s.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFFu));
    s.Appearance().Size().Store(20u);
    return s;
  }
};

// The depth falls from 1 by 0.2 a second, so it runs out just as the 5 s of life do: 1 - 0.2 x 5 =
// 0.
TEST_F(ThroughSpace, AnApproachingParticleReachesTheVanishingDepthAtTheEndOfItsLife) {
  // Faded out while warming up: nothing is born until the test says.
  RunningSystem<TPX_ThroughSpaceCtrl> run(Space(), 1, 0.0f);
  EXPECT_TRUE(run->Particles().Empty());
  run.Line().SetValue(1.0f);
  const ParticleList born = run.Emit(0.05f);  // 20 a second
  ASSERT_EQ(born.Size(), 1u);
  run.Line().SetValue(0.0f);
  // The returned list and the system share the particle, so p shows what the updates below do to
  // it.
  const Particle& p = *born.Front();
  EXPECT_EQ(p.position.z, 1.0f);
  EXPECT_EQ(p.velocity.z, -0.2f);
  ASSERT_TRUE(p.AgeRoutine());
  EXPECT_EQ(p.AgeRoutine()->GetLifetime(), 5.0f);
  // Each frame of 0.125 s advances the particles by 0.25 s, so 20 frames make 5.0 s. These steps
  // are exact in binary, so the age can be compared for equality. A particle whose age just equals
  // its lifetime is still in the list.
  for (int frame = 1; frame <= 20; ++frame) run.Mech().Update(0.125 * frame);
  EXPECT_EQ(run->Particles().Size(), 1u) << "advanced twice a frame";
  EXPECT_EQ(p.Age(), 5.0f);
  EXPECT_NEAR(p.position.z, 0.0f, 1e-5f);
  // One more step takes the age over the lifetime, and the system drops the particle.
  run.Mech().Update(0.125 * 21);
  EXPECT_TRUE(run->Particles().Empty());
}

// Drawing follows the order of the list, so the farther particle has to stand before the nearer
// one. Coming nearer, a new particle starts at depth 1, behind the older ones, and goes to the
// front of the list; outward, it starts at depth 0, nearer than the older ones, and goes to the
// back.
TEST_F(ThroughSpace, TheNewestIsDrawnLastWhenOutwardAndFirstWhenComingNearer) {
  for (bool outward : {false, true}) {
    SCOPED_TRACE(outward ? "outward" : "coming nearer");
    TPX_ThroughSpaceCtrl s = Space();
    s.SetOutward(outward);
    RunningSystem<TPX_ThroughSpaceCtrl> run(s, 1, 0.0f);
    run.Line().SetValue(1.0f);
    // The holder is copied out because the list that Emit returns ends with this statement.
    const ParticleList::Holder older = run.Emit(0.05f).Front();
    const ParticleList::Holder newer = run.Emit(0.05f).Front();
    ASSERT_EQ(run->Particles().Size(), 2u);
    EXPECT_EQ(run->Particles().Back().Get(), (outward ? newer : older).Get());
    EXPECT_EQ(run->Particles().Front().Get(), (outward ? older : newer).Get());
    EXPECT_EQ(newer->position.z, outward ? 0.0f : 1.0f);
    EXPECT_EQ(newer->velocity.z, outward ? 0.2f : -0.2f);
    EXPECT_LE(std::abs(newer->position.x - kVp.x), 50.0f) << "in the rectangle";
    EXPECT_LE(std::abs(newer->position.y - kVp.y), 50.0f);
    run.Line().SetValue(0.0f);
    // At full strength one second would bring 20 particles.
    EXPECT_EQ(run.EmitCount(1.0f), 0u) << "faded out";
  }
}

// Offset and size are both divided by the depth. At depth 0.5 the particle 50 to the right has its
// centre at 100 and a half width of 20, so vertex 0 lies at 80, 20; at depth 2 the centre is at 25
// and the half width 5, which gives 20, 5.
TEST_F(ThroughSpace, DepthScalesTheQuadTowardsTheVanishingPointAndTooNearDrawsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Dividing by 0 or NaN gives no usable vertex, 1e-4 would enlarge the quad 10000 times, and a
  // negative depth would mirror it through the vanishing point.
  const struct {
    float depth;
    bool drawn;
    float x, y;  // vertex 0 from the vanishing point
  } rows[] = {{1.0f, true, 40, 10},  {0.5f, true, 80, 20}, {2.0f, true, 20, 5}, {0.0f, false, 0, 0},
              {1e-4f, false, 0, 0},  {-0.1f, false, 0, 0}, {nan, false, 0, 0},
              {std::numeric_limits<float>::infinity(), false, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "depth " << r.depth);
    RunningSystem<TPX_ThroughSpaceCtrl> run(Space(), 1, 0.0f);
    // Still particles: no routines.
    run->Particles().SpawnAt(kVp + math::Vec3(0, 0, 1));
    // The particle at depth 1 spawned just before is the control: it must come out as quad 0 in
    // every row, so a depth that is refused skips its own particle and not the batch.
    run->Particles().SpawnAt(kVp + math::Vec3(50, 0, r.depth));
    // No time passes, so the batch is built from the positions just set.
    run.Mech().Update(0.0);
    const ParticleBatch& batch = *run.Mech().Batch(0);
    ASSERT_EQ(batch.QuadCount(), r.drawn ? 2 : 1);
    ParticleBatch& locked = *run.Mech().Batch(0);
    ASSERT_TRUE(locked.Lock());
    for (int k = 0; k < batch.QuadCount(); ++k) {
      for (int i = 0; i < 4; ++i) {
        const DX_V::PCT& v = locked.Quad(k)[i];
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << k << " " << i;
      }
    }
    const DX_V::PCT* at = locked.Quad(0);
    EXPECT_FLOAT_EQ(at[0].x, kVp.x - 10) << "the depth-1 particle at its size";
    EXPECT_FLOAT_EQ(at[3].y, kVp.y - 10);
    if (r.drawn) {
      const DX_V::PCT* q = locked.Quad(1);
      EXPECT_FLOAT_EQ(q[0].x, kVp.x + r.x);
      EXPECT_FLOAT_EQ(q[0].y, kVp.y + r.y);
      EXPECT_EQ(q[0].u, 0.0f);
      EXPECT_EQ(q[0].v, 1.0f) << "the picture's corner";
    }
    locked.Unlock();
  }
}

// The width is the set size and the height follows the picture: 20 x 16 / 8 = 40, so 20 to either
// side. In mode 1 the corners are turned as well: below the point, vertex 0's offset (-10, 10)
// becomes (-10, -10), and the centre (0, 50) added to it gives -10, 40.
TEST_F(ThroughSpace, TheQuadIsAsTallAsThePictureAndTurnsAwayFromTheVanishingPointInRotationMode1) {
  // 20 wide at depth 1; vertices 0 and 3 from the vanishing point.
  const struct {
    const char* name;
    int32_t mode;
    uint32_t pictureW, pictureH;
    math::Vec3 at;  // from the vanishing point
    float x0, y0, x3, y3;
  } rows[] = {
      {"twice as tall as wide", 0, 8, 16, {50, 0, 1}, 40, 20, 60, -20},
      {"half as tall as wide", 0, 16, 8, {50, 0, 1}, 40, 5, 60, -5},
      // The x axis turned onto (0, 1): it points away from the vanishing point.
      {"mode 1 below the point", 1, 8, 8, {0, 50, 1}, -10, 40, 10, 60},
      {"mode 1, tall picture", 1, 8, 16, {0, 50, 1}, -20, 40, 20, 60},
      {"mode 1 above the point", 1, 8, 8, {0, -50, 1}, 10, -40, -10, -60},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TPX_ThroughSpaceCtrl s = Space();
    // Space() has already put dot.png in, and the quad's shape must come from the row's picture
    // alone.
    s.Appearance().ImageSet().MutableValue().frames.clear();
    // The row's index, worked out from its address, gives each picture a name of its own:
    // pica.png, picb.png and so on. This needs r to be a reference into rows, not a copy.
    s.Appearance().ImageSet().MutableValue().frames.push_back(
        scope.CarryPicture(tpx_string(u"pic") + char16_t(u'a' + (&r - rows)) + u".png", r.pictureW, r.pictureH, 0xFFFFFFFFu));
    s.Appearance().RotationMode().Store(r.mode);
    RunningSystem<TPX_ThroughSpaceCtrl> run(s, 1, 0.0f);
    // With the line at 0 the warm-up makes nothing, so the particle spawned next is quad 0.
    ASSERT_TRUE(run->Particles().Empty());
    run->Particles().SpawnAt(kVp + r.at);
    run.Mech().Update(0.0);
    ParticleBatch& batch = *run.Mech().Batch(0);
    ASSERT_EQ(batch.QuadCount(), 1);
    ASSERT_TRUE(batch.Lock());
    const DX_V::PCT* q = batch.Quad(0);
    EXPECT_NEAR(q[0].x, kVp.x + r.x0, 1e-3f);
    EXPECT_NEAR(q[0].y, kVp.y + r.y0, 1e-3f);
    EXPECT_NEAR(q[3].x, kVp.x + r.x3, 1e-3f);
    EXPECT_NEAR(q[3].y, kVp.y + r.y3, 1e-3f);
    batch.Unlock();
  }
}

TEST_F(ThroughSpace, TheFieldTurnsAboutTheVanishingPoint) {
  CountingLayer layer;
  layer.Show(SolidTexture(device, 320, 180, 0xFF000000u), 320, 180);
  for (int direction : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "direction " << direction);
    TPX_ThroughSpaceCtrl s = Space();
    s.RotationSpeed().SetValue(25u);  // 10 degrees a second
    s.RotationDirection().Store(direction);
    RunningSystem<TPX_ThroughSpaceCtrl> run(s);
    EXPECT_EQ(run->Angle(), 0.0) << "the warm-up does not turn";
    EXPECT_FALSE(run->Particles().Empty());
    for (int frame = 1; frame <= 10; ++frame) run.Mech().Update(0.125 * frame);
    // Ten frames of 0.125 s at 10 degrees a second turn 12.5 degrees, or 360 - 12.5 = 347.5 the
    // other way. The angle moves once a frame, unlike the particles, which are advanced twice.
    const float angle = direction ? 347.5f : 12.5f;
    EXPECT_DOUBLE_EQ(run->Angle(), angle);
    // Draws recorded earlier would spoil the count and the index 0 below.
    device.ClearRecords();
    int32_t users = 0;
    run.Mech().Render(layer, &users);
    ASSERT_EQ(device.Draws().size(), 1u);
    math::Matrix turn;
    BuildRotationAboutPoint(turn, kVp, math::Vec3(0, 0, 1), angle);
    const math::Matrix& world = device.Draws()[0].state.Transform(gfx::TransformState::World);
    EXPECT_EQ(world, scope.context.GetWorldMatrix(turn));
    // A turn about a point leaves that point in place, which checks the expected matrix itself.
    const math::Vec3 fixed = math::TransformCoord(kVp, turn);
    EXPECT_NEAR(fixed.x, kVp.x, 1e-3f);
    EXPECT_NEAR(fixed.y, kVp.y, 1e-3f);
  }
}

// SetKeepGuid(false) is what makes the system place itself. The rectangle and the point stored by
// Space() are then replaced: a 640 x 360 screen gives the corners 0, 0 and 640, 360 and the middle
// 320, 180.
TEST_F(ThroughSpace, ANewSystemCoversTheScreenTurningAboutItsMiddle) {
  Show(640, 360);
  TPX_ThroughSpaceCtrl fresh = Space();
  fresh.SetKeepGuid(false);
  RunningSystem<TPX_ThroughSpaceCtrl> placed(fresh);
  EXPECT_EQ(placed.Mech().BatchCount(), 1);
  EXPECT_EQ(placed->Emitter().Rect().Corner(0).Value(), math::Vec3(0, 0, 0));
  EXPECT_EQ(placed->Emitter().Rect().Corner(3).Value(), math::Vec3(640, 360, 0));
  EXPECT_EQ(placed->VanishingPoint().Value(), math::Vec3(320, 180, 0));
  RunningSystem<TPX_ThroughSpaceCtrl> read(Space());
  EXPECT_EQ(read->VanishingPoint().Value(), kVp) << "a document's object stays";
}

// --- the tracer ---------------------------------------------------------------------

// Three sources at (10, 10), (50, 10) and (90, 10), size 1.
ParticleList Sources() {
  // Order and spacing matter: the trail test works out a particle's source from its place in the
  // trail, 40 units for each source.
  ParticleList sources;
  for (float x : {10.0f, 50.0f, 90.0f}) sources.SpawnAt(math::Vec3(x, 10, 0));
  return sources;
}

// A lifetime of 0 stops the births only. The particles already there keep the 1 s they were given:
// about 0.2 and 0.1 s old at the change, they outlive the next 0.5 s and are past 1 s after the
// one that follows.
TEST(ParticleTracer, ATrailWithoutALifetimeStillEndsTheOldOne) {
  const ParticleList sources = Sources();
  TPX_ParticleTracer tracer;
  tracer.Lifetime().SetValue(100u);  // 1 s
  tracer.SizeFactor().SetValue(100u);
  plat::SRand(3);
  tracer.Trace(sources, 10.0f, 0.1f);
  ASSERT_EQ(tracer.Trail().Size(), 6u) << "20 a second from each of three";
  tracer.Trace(sources, 10.0f, 0.1f);
  EXPECT_EQ(tracer.Trail().Size(), 12u);

  tracer.Lifetime().SetValue(0u);
  tracer.Trace(sources, 10.0f, 0.5f);
  EXPECT_EQ(tracer.Trail().Size(), 12u) << "none new, the old still living";
  tracer.Trace(sources, 10.0f, 0.5f);
  EXPECT_TRUE(tracer.Trail().Empty());
}

// Size 8 times factor 0.5 gives a patch 4 across, so a particle is born at most 2 from its source.
// At speed -1 its velocity is the way back divided by its 2 s of life: born 2 to the right, it
// moves left at 1 a second.
TEST(ParticleTracer, TrailParticlesStartAroundTheirSourceAndMoveBackToIt) {
  const ParticleList sources = Sources();
  TPX_ParticleTracer tracer;
  tracer.Lifetime().SetValue(200u);  // 2 s
  tracer.SizeFactor().SetValue(50u);
  tracer.Speed().SetValue(0u);  // -1: back to the source in a life
  plat::SRand(5);
  tracer.Trace(sources, 8.0f, 0.1f);
  ASSERT_EQ(tracer.Trail().Size(), 6u);
  int i = 0;
  for (const ParticleList::Holder& p : tracer.Trail()) {
    // Each source gives two particles, in the order of the sources, so i / 2 is the source's
    // index: particles 2 and 3 belong to the one 40 to the right.
    const math::Vec3 source = DrawnCentre(*sources.Front()) + math::Vec3(40.0f * float(i / 2), 0, 0);
    // Born within half of 0.5 x 8 of the source, then moved for 0.1 s.
    const math::Vec3 born = p->position - p->velocity * 0.1f;
    EXPECT_LE(math::Length(born - source), 2.0f + 1e-4f) << i;
    EXPECT_NEAR(p->velocity.x, (source.x - born.x) / 2.0f, 1e-4f) << i;
    EXPECT_NEAR(p->velocity.y, (source.y - born.y) / 2.0f, 1e-4f) << i;
    EXPECT_EQ(p->channels[2], 0.0f) << "no alpha jitter";
    ASSERT_TRUE(p->AgeRoutine());
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 2.0f);
    ++i;
  }

  // Above 0 an outward drift of up to the source's size over the life.
  tracer.Speed().SetValue(100u);  // 1
  // Only particles born at the new speed may be measured. Size 8 over a life of 2 s allows at most
  // 4 a second.
  tracer.Trail().Clear();
  tracer.Trace(sources, 8.0f, 0.1f);
  EXPECT_FALSE(tracer.Trail().Empty());
  for (const ParticleList::Holder& p : tracer.Trail()) EXPECT_LE(math::Length(p->velocity), 4.0f + 1e-4f);
}

// Each source asks for 160 million particles in 0.2 s and all 2000 together for 3.2e11, more than
// 32 bits can count. The trail stops at kMaxParticles, and with 10 s to live none of them ends
// within the step.
TEST(ParticleTracer, ARateBeyondTheRoomMakesOnlyWhatFits) {
  ParticleList sources;
  for (int i = 0; i < 2000; ++i) sources.SpawnAt(math::Vec3(float(i), 0, 0));
  TPX_ParticleTracer tracer;
  tracer.Lifetime().SetValue(1000u);
  tracer.Counter().Rate().SetValue(4000000000u);  // 800 million a second
  tracer.Trace(sources, 1.0f, 0.2f);
  EXPECT_EQ(tracer.Trail().Size(), size_t(kMaxParticles));
}

}  // namespace
