// The splash and the spray as a slide runs them: where a new one is placed,
// which emitter starts the particles and where, the start velocities and
// lifetimes, the splash's count and the spray's rate and warm-up.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "particles/systems/splash.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

using SplashSystem = SystemTest;

// Clearing the keep-GUID flag is what makes a splash count as new. It then gets the whole screen
// as its rectangle, and a sector emitter at the middle, (960, 540), with half the screen's width
// as radius. The second system leaves the flag as constructed and keeps its zeros.
TEST_F(SplashSystem, ANewSplashTakesTheWholeScreenAndADocumentsStaysWhereItWas) {
  Show(1920, 1080);
  TPX_SplashPtclSys fresh;
  fresh.SetKeepGuid(false);
  RunningSystem<TPX_SplashPtclSys> placed(fresh);
  const MediaQuad& rect = placed->RectEmitter().Rect();
  EXPECT_EQ(rect.Corner(0).Value(), math::Vec3(0, 0, 0));
  EXPECT_EQ(rect.Corner(3).Value(), math::Vec3(1920, 1080, 0));
  EXPECT_EQ(placed->SectorEmitter().Point().Value(), math::Vec3(960, 540, 0));
  EXPECT_EQ(placed->SectorEmitter().Radius().Value(), 960u);
  EXPECT_EQ(placed->SectorEmitter().Sector().Width().Value(), 90u);
  EXPECT_EQ(placed.Mech().BatchCount(), 1);
  EXPECT_TRUE(placed->Appearance().Flags() & ParticleAppearance::kFlagPositionOscillations);
  EXPECT_TRUE(placed->Particles().Empty()) << "no warm-up";

  RunningSystem<TPX_SplashPtclSys> read{TPX_SplashPtclSys()};
  EXPECT_EQ(read->RectEmitter().Rect().Corner(3).Value(), math::Vec3());
  EXPECT_EQ(read->SectorEmitter().Sector().Width().Value(), 0u);
}

// The choice is left as constructed for the rectangle and set to 1 for the sector. A rectangle of
// no size makes the start exact: whatever point of it is drawn, it is (30, 40, 0).
TEST_F(SplashSystem, TheChoiceStartsParticlesInTheRectangleOrInTheSector) {
  TPX_SplashPtclSys s;
  s.Count().Store(40u);
  s.RectEmitter().Rect().SetCentered(0, 0, math::Vec3(30, 40, 0));
  s.SectorEmitter().Point().Store(math::Vec3(200, 100, 0));
  s.SectorEmitter().Radius().Store(20u);
  s.SectorEmitter().Sector().Width().Store(90u);
  RunningSystem<TPX_SplashPtclSys> corner(s);
  for (const ParticleList::Holder& p : corner.Emit()) EXPECT_EQ(p->position, math::Vec3(30, 40, 0));

  s.EmitterChoice().Store(1);
  RunningSystem<TPX_SplashPtclSys> sector(s);
  const ParticleList thrown = sector.Emit();
  EXPECT_EQ(thrown.Size(), 40u);
  for (const ParticleList::Holder& p : thrown) {
    const math::Vec3 d = p->position - math::Vec3(200, 100, 0);
    EXPECT_LE(math::Length(d), 20.0f + 1e-3f);
    // Angle 0 points along +x, so x >= |y| is the wedge of 45 degrees to either side, half of the
    // width 90. The slack lets points on the border through.
    EXPECT_GE(d.x + 1e-3f, std::abs(d.y)) << "within 45 degrees of the angle";
  }
}

// Lifetime 150 is told as 1.5 s, while speed 100 stays 100. With direction and width both 0 the
// sector is a single ray along +x, so the velocity can be checked by component.
TEST_F(SplashSystem, ParticlesLiveTheLifetimeAndStartInTheDirectionSectorAtTheSpeed) {
  TPX_SplashPtclSys s;
  s.Count().Store(8u);
  s.Lifetime().SetValue(150u);
  s.ParticleSpeed().SetValue(100u);
  RunningSystem<TPX_SplashPtclSys> straight(s);
  for (const ParticleList::Holder& p : straight.Emit()) {
    EXPECT_NEAR(p->velocity.x, 100.0f, 1e-3f);
    EXPECT_NEAR(p->velocity.y, 0.0f, 1e-3f);
    EXPECT_EQ(p->velocity.z, 0.0f);
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 1.5f);
    ASSERT_EQ(p->Routines().size(), 1u) << "straight motion, nothing else";
  }
  s.Direction().SetValue(90u);
  s.Direction().Width().Store(30u);
  RunningSystem<TPX_SplashPtclSys> fan(s);
  for (const ParticleList::Holder& p : fan.Emit()) {
    // Turned clockwise by 90 ± 30 degrees: up the screen, within 30 degrees.
    EXPECT_NEAR(math::Length(p->velocity), 100.0f, 1e-3f);
    // y grows downwards, so up is negative. At 30 degrees off the vertical 100 x cos 30 = 86.6 of
    // the speed is left, which makes -86.6 the largest y allowed.
    EXPECT_LE(p->velocity.y, -100.0f * std::cos(30.0f * math::kPi / 180.0f) + 1e-3f);
  }
}

// The line's value sets how much of the count is due, less what was emitted before: 4 x 0.5 = 2,
// then 0 with the line unmoved, then 4 - 2 = 2 at full. Reset clears the particles and the tally,
// so all 4 are due again.
TEST_F(SplashSystem, TheCountFollowsTheBurstsRule) {
  TPX_SplashPtclSys s;
  s.Count().Store(4u);
  RunningSystem<TPX_SplashPtclSys> run(s, 1, 0.5f);
  EXPECT_EQ(run.EmitCount(), 2u);
  EXPECT_EQ(run.EmitCount(), 0u);
  run.Line().SetValue(1.0f);
  EXPECT_EQ(run.EmitCount(), 2u);
  EXPECT_EQ(run->Emitted(), 4);
  run->Reset();
  EXPECT_TRUE(run->Particles().Empty());
  EXPECT_EQ(run.EmitCount(), 4u);
}

using SpraySystem = SystemTest;

TEST_F(SpraySystem, ThrowsAtItsRateInsideItsRectangleAfterItsWarmUp) {
  TPX_SprayPtclSys s;
  // Half the size to either side of the centre: x from 60 - 50 to 60 + 50, y from 40 - 25 to 40 +
  // 25, the bounds checked below.
  s.RectEmitter().Rect().SetCentered(100, 50, math::Vec3(60, 40, 0));
  s.Lifetime().SetValue(100u);
  s.Count().Store(1000u);  // not the spray's
  RunningSystem<TPX_SprayPtclSys> run(s);
  EXPECT_EQ(run->Particles().Size(), 20u) << "a second of particles after the warm-up";
  for (int i = 0; i < 5; ++i) {
    const ParticleList thrown = run.Emit(0.1f);
    EXPECT_EQ(thrown.Size(), 2u);
    for (const ParticleList::Holder& p : thrown) {
      EXPECT_GE(p->position.x, 10.0f);
      EXPECT_LE(p->position.x, 110.0f);
      EXPECT_GE(p->position.y, 15.0f);
      EXPECT_LE(p->position.y, 65.0f);
    }
  }
  // The spray goes by its rate, so the tally of the splash's count stays at 0.
  EXPECT_EQ(run->Emitted(), 0);
}

TEST_F(SpraySystem, ALineAtHalfThrowsAtHalfTheRateFromItsWarmUpOn) {
  // 20 a second at full: 10 at half, in the warm-up as after it.
  TPX_SprayPtclSys s;
  s.RectEmitter().Rect().SetCentered(100, 50, math::Vec3(60, 40, 0));
  s.Lifetime().SetValue(100u);
  RunningSystem<TPX_SprayPtclSys> run(s, 1, 0.5f);
  EXPECT_EQ(run->Particles().Size(), 10u) << "a second of particles at half the rate";
  size_t thrown = 0;
  for (int i = 0; i < 10; ++i) thrown += run.EmitCount(0.1f);
  EXPECT_EQ(thrown, 10u);
  run.Line().SetValue(0.0f);
  EXPECT_EQ(run.EmitCount(1.0f), 0u) << "faded out";
}

}  // namespace
