// The vortex as a slide runs it: start velocities in its arms, turned by
// the phase; the spiral routine reading the system's parameters at every
// step; a phase that stays exact for days; a fast turn that ends its
// particles instead of drawing numbers that are none; and copies that
// share no particle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "particles/systems/vortex.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Centre (500, 500, 0), 100 units a second outwards over 1000 units,
// turning at a radian a second; one arm at angle 0 and width 0, the arms
// not turning.
TPX_VortexPtclSys Vortex() {
  // Worked out, radial 50 is 100 units a second and angular 100 is 1 radian a second, so a
  // particle crosses the range of 1000 in 10 s.
  TPX_VortexPtclSys v;
  v.Emitter().Point().Store(math::Vec3(500, 500, 0));
  v.Radial().SetValue(50u);
  v.Angular().SetValue(100u);
  v.Range().Store(1000u);
  v.Arms().Store(1u);
  v.Rotation().Store(0u);
  return v;
}

// No warm-up: a time line that is not continuous starts empty.
TPX_VortexPtclSys Unwarmed(TPX_VortexPtclSys v) {
  v.Timing().Kind().Store(2);
  return v;
}

using VortexSystem = SystemTest;

// A step moves the particle by its velocity and then sets the velocity anew from where it stands.
// At the centre there is no distance to turn about, so Advance(0) changes nothing. After 0.5 s the
// particle is 50 out, and 1 radian a second adds 50 sideways to the 100 outwards.
TEST_F(VortexSystem, ParticlesLeaveTheCentreOnASpiralOfTheSystemsCurrentSpeeds) {
  RunningSystem<TPX_VortexPtclSys> run(Vortex());
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  EXPECT_EQ(run->Appearance().Flags(), Vortex().Appearance().Flags()) << "the flags stay";
  EXPECT_FALSE(run->Particles().Empty()) << "warmed up";

  const struct {
    const char* name;
    int reverse;
    unsigned angularAfterEmission;
    math::Vec3 velocity;
  } cases[] = {
      {"turning", 0, 100, {100, 50, 0}},
      {"reversed", 1, 100, {100, -50, 0}},
      {"not turning, read after the emission", 0, 0, {100, 0, 0}},
  };
  for (const auto& c : cases) {
    run->Reverse().Store(c.reverse);
    run->Angular().SetValue(100u);
    const ParticleList thrown = run.Emit(0.1f);
    ASSERT_FALSE(thrown.Empty()) << c.name;
    Particle& p = *thrown.Front();
    EXPECT_EQ(p.position, math::Vec3(500, 500, 0)) << c.name;
    ExpectVecNear(p.velocity, {100, 0, 0}, 1e-4f, std::string(c.name) + ": the start");
    EXPECT_FLOAT_EQ(p.AgeRoutine()->GetLifetime(), 10.0f) << c.name;
    ASSERT_TRUE(p.Advance(0.0f));
    ExpectVecNear(p.velocity, {100, 0, 0}, 1e-4f, std::string(c.name) + ": at the centre it is left");
    // Changed only now that the particle exists: its routine has to read the system's value at the
    // step, not one kept from its birth.
    run->Angular().SetValue(c.angularAfterEmission);
    ASSERT_TRUE(p.Advance(0.5f));
    ExpectVecNear(p.position, {550, 500, 0}, 1e-3f, c.name);
    ExpectVecNear(p.velocity, c.velocity, 1e-3f, c.name);
  }
}

TEST_F(VortexSystem, StartDirectionsLieInOneOfTheArmsOfTheReducedSector) {
  TPX_VortexPtclSys four = Vortex();
  four.Arms().Store(4u);
  four.Counter().Rate().SetValue(3200u);  // 64 in 0.1 s
  RunningSystem<TPX_VortexPtclSys> run(four, 11);
  const math::Vec3 arms[] = {{100, 0, 0}, {0, -100, 0}, {-100, 0, 0}, {0, 100, 0}};
  // The warm-up may leave part of a particle over. Without that, 640 a second for 0.1 s gives
  // exactly 64.
  run->Counter().SetCarry(0.0f);
  const ParticleList thrown = run.Emit(0.1f);
  ASSERT_EQ(thrown.Size(), 64u);
  std::set<int> seen;
  for (const ParticleList::Holder& p : thrown) {
    // Stays -1 when the velocity fits no arm. The arms have width 0, so no direction between them
    // is allowed.
    int arm = -1;
    for (int i = 0; i < 4; ++i) {
      if (math::Length(p->velocity - arms[i]) < 1e-3f) arm = i;
    }
    EXPECT_GE(arm, 0) << p->velocity.x << ", " << p->velocity.y;
    seen.insert(arm);
  }
  EXPECT_EQ(seen.size(), 4u) << "every arm";

  // Angles are taken mod 360 and widths at most the whole circle before
  // any float arithmetic.
  const struct {
    // 4294967290 is 250 past a whole number of turns. As a float it would round to 4294967296 and
    // come out as 256, so it has to be reduced while it is still an integer. 730 is 10 past two
    // turns.
    unsigned angle, width, sameAngle, sameWidth;
  } sectors[] = {{4294967290u, 30, 250, 30}, {730, 4294967295u, 10, 360}};
  for (const auto& c : sectors) {
    TPX_VortexPtclSys stored = Vortex(), reduced = Vortex();
    stored.Sector().SetValue(c.angle);
    stored.Sector().Width().Store(c.width);
    reduced.Sector().SetValue(c.sameAngle);
    reduced.Sector().Width().Store(c.sameWidth);
    // Each system is built and emits before the next one is built, both from 7, so the two draw
    // the same random numbers and their velocities can be compared for equality.
    RunningSystem<TPX_VortexPtclSys> a(stored, 7);
    const ParticleList x = a.Emit();
    RunningSystem<TPX_VortexPtclSys> b(reduced, 7);
    const ParticleList y = b.Emit();
    // The loop below walks y in step with x and does not check for y's end, so the sizes have to
    // agree first.
    ASSERT_EQ(x.Size(), y.Size());
    ASSERT_FALSE(x.Empty());
    auto q = y.begin();
    for (const ParticleList::Holder& p : x) EXPECT_EQ(p->velocity, (*q++)->velocity) << c.angle << " / " << c.width;
  }

  TPX_VortexPtclSys none = Vortex();
  // No arms count as one: all particles of the ten emissions must leave along angle 0.
  none.Arms().Store(0u);
  RunningSystem<TPX_VortexPtclSys> one(none);
  for (int i = 0; i < 10; ++i) {
    for (const ParticleList::Holder& p : one.Emit()) ExpectVecNear(p->velocity, {100, 0, 0}, 1e-4f, "no arms: one");
  }
}

// The phase grows alike for both directions: 90 degrees a second for 0.5 s gives 45. The direction
// shows only in the sign with which the arms are turned, so y is plus or minus 100 x sin 45 =
// 70.71.
TEST_F(VortexSystem, TheArmsTurnByThePhaseWhichStaysExactForDays) {
  for (int direction : {0, 1}) {
    // Without a warm-up the phase starts at 0 and the list is empty, so one step gives exact
    // values to compare.
    TPX_VortexPtclSys turning = Unwarmed(Vortex());
    turning.Rotation().Store(45u);  // 90 degrees a second
    turning.RotationDirection().Store(direction);
    turning.Counter().Rate().SetValue(10u);  // one in half a second
    RunningSystem<TPX_VortexPtclSys> run(turning);
    ASSERT_TRUE(run->Particles().Empty());
    EXPECT_FLOAT_EQ(run->Rotation().Result(), 90.0f) << "the running copy works its factor out";
    run->StepParticles(0.5f);
    EXPECT_EQ(run->Phase(), 45.0);
    EXPECT_EQ(run->LastStep(), 45.0f);
    EXPECT_EQ(run->LastDt(), 0.5f);
    ASSERT_EQ(run->Particles().Size(), 1u);
    const float turned = direction == 0 ? 70.71068f : -70.71068f;
    ExpectVecNear(run->Particles().Back()->velocity, {70.71068f, turned, 0}, 1e-3f, "direction " + std::to_string(direction));

    run->Reset();
    EXPECT_EQ(run->Phase(), 45.0) << "a restart keeps the phase";
  }

  // Nearly six days of turning, taken round the circle after every step.
  TPX_VortexPtclSys idle = Unwarmed(Vortex());
  idle.Rotation().Store(45u);
  // No particles are made, so the million steps below exercise the phase alone.
  idle.Counter().Rate().SetValue(0u);
  RunningSystem<TPX_VortexPtclSys> run(idle);
  // Each step turns 45 degrees, eight steps make a circle, and a million steps are 125000 whole
  // circles, so the phase must end at exactly 0. Both 45 and the sums below 360 are exact in
  // binary, so no rounding builds up.
  for (int i = 0; i < 1000000; ++i) run->StepParticles(0.5f);
  EXPECT_EQ(run->Phase(), 0.0);
}

// 4000000000 works out as 4e7 radians a second. A step of 0.1 s carries the particle on by about
// 4e6 times its distance from the centre, so that distance runs 10, 4e7, 1.6e14 and passes the
// largest float, about 3.4e38, a few steps later. Advance must then return false.
TEST_F(VortexSystem, AFastTurnEndsItsParticlesAndNoVertexIsEverNotANumber) {
  TPX_VortexPtclSys fast = Vortex();
  fast.Angular().SetValue(4000000000u);
  fast.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFFu));
  fast.Appearance().Size().Store(8u);
  RunningSystem<TPX_VortexPtclSys> run(fast);
  // Without a picture to draw, the batches would be empty and the vertex checks would pass on
  // nothing; the count of quads at the end guards against the same.
  ASSERT_TRUE(run->Appearance().CanDraw());

  ParticleList thrown = run.Emit(0.1f);
  ASSERT_FALSE(thrown.Empty());
  Particle& p = *thrown.Back();
  int steps = 0;
  while (steps < 100 && p.Advance(0.1f)) ++steps;
  EXPECT_LT(steps, 20) << "dropped once its numbers overflow, long before its 10 s";

  int32_t drawn = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    run.Mech().Update(0.1 * frame);
    ParticleBatch& batch = *run.Mech().Batch(0);
    drawn += batch.QuadCount();
    ASSERT_TRUE(batch.Lock());
    for (int32_t k = 0; k < batch.QuadCount(); ++k) {
      const DX_V::PCT* q = batch.Quad(k);
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::isfinite(q[i].x) && std::isfinite(q[i].y) && std::isfinite(q[i].z))
            << "frame " << frame << ", quad " << k;
      }
    }
    batch.Unlock();
    // Looked at after the update as well: a particle whose velocity has overflowed must already be
    // gone from the list, not wait there for the next step.
    for (const ParticleList::Holder& h : run->Particles()) {
      ASSERT_TRUE(std::isfinite(h->velocity.x) && std::isfinite(h->velocity.y)) << "frame " << frame;
    }
  }
  EXPECT_GT(drawn, 0);
}

// A clone takes over the settings and leaves out what belongs to a run: the particles, the phase
// and the carried fraction. Its speeds must be worked out already, although it has not run yet.
TEST_F(VortexSystem, ACopyStartsWithoutParticlesOrRunningState) {
  TPX_VortexPtclSys turning = Vortex();
  turning.Rotation().Store(45u);
  RunningSystem<TPX_VortexPtclSys> run(turning);
  ASSERT_FALSE(run->Particles().Empty());
  ASSERT_NE(run->Phase(), 0.0);
  const std::unique_ptr<TPX_ParticleSystemCtrl> clone = run->Clone();
  // A cast to a reference throws when the clone is of another type, which fails the test.
  const auto& copy = dynamic_cast<const TPX_VortexPtclSys&>(*clone);
  EXPECT_TRUE(copy.Particles().Empty()) << "their routines read the source's parameters";
  EXPECT_EQ(copy.Phase(), 0.0);
  EXPECT_EQ(copy.Counter().Carry(), 0.0f);
  EXPECT_EQ(copy.Emitter().Point().Value(), math::Vec3(500, 500, 0));
  EXPECT_FLOAT_EQ(copy.Radial().Result(), 100.0f);
  EXPECT_FLOAT_EQ(copy.Angular().Result(), 1.0f);
  EXPECT_FLOAT_EQ(copy.Rotation().Result(), 90.0f);
  EXPECT_EQ(copy.Range().Value(), 1000u);
}

// Its particles share one spiral routine: a copy of a system that has made
// it must make its own, on its own speeds.
TEST_F(VortexSystem, ACopysParticlesSpiralByTheCopysSpeeds) {
  RunningSystem<TPX_VortexPtclSys> source(Vortex());
  ASSERT_FALSE(source->Particles().Empty());
  // The source has run and made particles by now, so its spiral routine exists when the copy is
  // taken.
  RunningSystem<TPX_VortexPtclSys> copy(*source);
  copy->Angular().SetValue(0u);
  const ParticleList thrown = copy.Emit(0.1f);
  ASSERT_FALSE(thrown.Empty());
  Particle& p = *thrown.Front();
  ASSERT_TRUE(p.Advance(0.0f));
  ASSERT_TRUE(p.Advance(0.5f));
  ExpectVecNear(p.velocity, {100, 0, 0}, 1e-3f, "not turning, as the copy says");
  // The reference outlives the list that Emit returns because the system's own list holds the
  // particle too.
  Particle& q = *source.Emit(0.1f).Front();
  ASSERT_TRUE(q.Advance(0.0f));
  ASSERT_TRUE(q.Advance(0.5f));
  ExpectVecNear(q.velocity, {100, 50, 0}, 1e-3f, "the source still turning");
}

// With a radial speed of 0 the lifetime is worked out as if the speed were 1, so 1000 / 1 = 1000
// s, while the velocity stays 0. The distance from the centre stays 0 as well, so the angular
// speed finds nothing to turn.
TEST_F(VortexSystem, ANewVortexIsPlacedAtTheMiddleOfTheScreenAndStillWithoutRadialSpeed) {
  Show(640, 360);
  TPX_VortexPtclSys fresh = Vortex();
  fresh.SetKeepGuid(false);
  fresh.Radial().SetValue(0u);
  RunningSystem<TPX_VortexPtclSys> placed(fresh);
  EXPECT_EQ(placed->Emitter().Point().Value(), math::Vec3(320, 180, 0));
  for (const ParticleList::Holder& p : placed.Emit()) {
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 1000.0f) << "the range over 1";
    EXPECT_EQ(p->velocity, math::Vec3());
    ASSERT_TRUE(p->Advance(0.5f));
    EXPECT_EQ(p->position, math::Vec3(320, 180, 0));
  }
}

}  // namespace
