// The burst and the fountain as a slide runs them: what each step throws
// on every kind of time line, where the particles start and where they go
// (in the sector, converging on the focus), how long they live, and the
// fountain's rate and warm-up.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "particles/systems/burst.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Centre (100, 100, 0), 100 units a second over 200 units: 2 s.
TPX_BurstPtclSys Burst(unsigned count = 10) {
  TPX_BurstPtclSys b;
  b.Emitter().Point().Store(math::Vec3(100, 100, 0));
  b.ParticleSpeed().SetValue(25u);
  b.Range().Store(200u);
  b.Count().Store(count);
  return b;
}

// A's sector and switches.
TPX_BurstPtclSys Aimed(unsigned angle, unsigned width, unsigned spread, int focus = 0, int depth = 0) {
  // The sector's own value is its angle and the width is kept beside it, both in degrees. Fifty
  // particles rather than ten, so that limits on random starts and directions are tried by many
  // draws.
  TPX_BurstPtclSys b = Burst(50);
  b.Sector().SetValue(angle);
  b.Sector().Width().Store(width);
  b.Spread().Store(spread);
  b.Focus().Store(focus);
  b.Depth().Store(depth);
  return b;
}

void ExpectNear(math::Vec3 v, math::Vec3 want, float eps, const char* what) {
  EXPECT_NEAR(v.x, want.x, eps) << what;
  EXPECT_NEAR(v.y, want.y, eps) << what;
  EXPECT_NEAR(v.z, want.z, eps) << what;
}

using BurstSystem = SystemTest;

TEST_F(BurstSystem, AContinuousLineThrowsTheWholeCountOnItsFirstStepEvenOfZero) {
  RunningSystem<TPX_BurstPtclSys> run(Burst());
  EXPECT_EQ(run->RenderObject(), &run.Mech());
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  EXPECT_TRUE(run->Particles().Empty()) << "no warm-up";
  EXPECT_TRUE(run->Appearance().Flags() & ParticleAppearance::kFlagPositionOscillations);
  run.Mech().Update(0.0);  // the first frame: a step of 0
  EXPECT_EQ(run->Particles().Size(), 10u);
  // The whole count has gone out, so further steps add nothing until a reset, which also empties
  // the list.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(run.EmitCount(), 0u) << "step " << i;
  EXPECT_EQ(run->Emitted(), 10);
  run->Reset();
  EXPECT_TRUE(run->Particles().Empty());
  EXPECT_EQ(run.EmitCount(), 10u) << "again after a restart";
}

TEST_F(BurstSystem, ARisingLineSpreadsTheCountAndASecondRiseThrowsItAgain) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  RunningSystem<TPX_BurstPtclSys> run(Burst(), 1, 0.0f);
  const struct {
    float value;
    size_t thrown;
  } steps[] = {{0.0f, 0}, {0.25f, 2}, {0.5f, 3}, {0.75f, 2}, {1.0f, 3}, {1.0f, 0}};
  // The total due is the count times the line's value, rounded down, and each step throws what is
  // still missing: 2.5 gives 2, 5 gives 3 more, 7.5 gives 2 and 10 gives 3. Rounding each step by
  // itself would lose particles; this way the four add up to ten. A value that stays at 1 throws
  // nothing.
  for (const auto& s : steps) {
    run.Line().SetValue(s.value);
    EXPECT_EQ(run.EmitCount(), s.thrown) << "value " << s.value;
  }
  run.Line().SetValue(0.0f);
  // One step is taken while the line is off. After it the jump from 0 to 1 throws all ten at once,
  // though the first burst had already been thrown in full.
  run.Line().SetState(TPX_Timing::kOff);
  EXPECT_EQ(run.EmitCount(), 0u);
  run.Line().SetState(TPX_Timing::kOn);
  run.Line().SetValue(1.0f);
  EXPECT_EQ(run.EmitCount(), 10u) << "the line was off: a new burst";

  RunningSystem<TPX_BurstPtclSys> huge(Burst(1000000));
  EXPECT_EQ(huge.EmitCount(), size_t(kMaxParticles));
  EXPECT_EQ(huge.EmitCount(), 0u) << "the list is full";
  EXPECT_EQ(huge->Particles().Size(), size_t(kMaxParticles));
}

TEST_F(BurstSystem, ANarrowSectorThrowsAlongItsDirectionFromAStartMovedAlongIt) {
  RunningSystem<TPX_BurstPtclSys> right(Aimed(0, 0, 40));
  for (const ParticleList::Holder& p : right.Emit()) {
    ExpectNear(p->velocity, {100, 0, 0}, 1e-4f, "along the angle");
    EXPECT_GE(p->position.x, 100.0f);
    // The start is moved by up to the spread of 40 along the direction thrown, so with angle 0
    // only x varies.
    EXPECT_LE(p->position.x, 140.0f);
    EXPECT_EQ(p->position.y, 100.0f);
    EXPECT_EQ(p->channels[2], 0.0f);
    ASSERT_TRUE(p->AgeRoutine());
    // 200 units of range at 100 a second. The shifted start does not shorten it.
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 2.0f);
  }
  RunningSystem<TPX_BurstPtclSys> up(Aimed(90, 0, 0));
  // Angles run counter-clockwise as seen while the screen's y grows downwards, so 90 degrees is a
  // negative y.
  for (const ParticleList::Holder& p : up.Emit()) ExpectNear(p->velocity, {0, -100, 0}, 1e-4f, "up the screen");

  // A wide sector keeps to the screen's plane unless the depth switch is on.
  for (int depth : {0, 1}) {
    RunningSystem<TPX_BurstPtclSys> wide(Aimed(0, 120, 0, 0, depth));
    bool tilted = false;
    for (const ParticleList::Holder& p : wide.Emit()) {
      EXPECT_NEAR(math::Length(p->velocity), 100.0f, 1e-3f);
      // Half of 120 degrees is the most a particle may turn, once in the plane and once in depth.
      // At both limits x is 100 x 0.5 x 0.5 = 25, the least allowed.
      EXPECT_GE(p->velocity.x, 100.0f * std::cos(60.0f * math::kPi / 180.0f) * std::cos(60.0f * math::kPi / 180.0f) - 1e-3f);
      tilted = tilted || std::abs(p->velocity.z) > 1.0f;
    }
    // Without depth not one of the 50 may leave the plane; with it a single tilted one is enough.
    EXPECT_EQ(tilted, depth != 0) << "depth " << depth;
  }
}

TEST_F(BurstSystem, AWideSectorDrawsEachDirectionThenItsStartAfterTheLooksDraws) {
  // The appearance draws four (spin, size and alpha seeds, initial angle);
  // then the sector's direction and the start's share of the spread, or,
  // focused, the start's distance and its direction round the circle.
  for (const int focus : {0, 1}) {
    SCOPED_TRACE(focus ? "focused" : "not focused");
    RunningSystem<TPX_BurstPtclSys> run(Aimed(0, 120, 40, focus));
    // Seeded once the system is up, so that only the draws of this step are followed.
    plat::SRand(17);
    Lcg draws(17);
    const ParticleList born = run.Emit();
    ASSERT_EQ(born.Size(), 50u);
    for (const ParticleList::Holder& p : born) {
      draws.Next();
      // Also the check that model and generator are in step: each particle takes six draws, and
      // one too many would show here at the next particle.
      ASSERT_EQ(p->channels[1], draws.Unit()) << "the size seed";
      draws.Next();
      draws.Next();
      // Declarations separated by a comma are evaluated from left to right, so the first really is
      // the earlier draw.
      const float first = draws.Unit(), second = draws.Unit();
      // Not focused, a draw of 0.75 gives 0.75 x 120 - 60 = 30 degrees, a direction of about
      // (0.87, -0.5). Focused, the two draws change roles: the first is the distance and the
      // second goes round the full circle.
      const float angle = (focus ? second * 360.0f : first * 120.0f - 60.0f) * math::kPi / 180.0f;
      const float r = (focus ? first : second) * 40.0f;
      const math::Vec3 d(std::cos(angle), -std::sin(angle), 0.0f);
      ExpectNear(p->position, math::Vec3(100, 100, 0) + d * r, 1e-3f, "the start");
      // A focused particle's direction follows from its start and the focus, not from this angle.
      if (!focus) ExpectNear(p->velocity, d * 100.0f, 1e-3f, "the direction");
    }
  }
}

TEST_F(BurstSystem, FocusedParticlesStartInADiscAndConvergeOnTheFocus) {
  // F = 50 / sin(30 degrees) = 100 ahead of the centre.
  RunningSystem<TPX_BurstPtclSys> run(Aimed(0, 60, 50, 1));
  const math::Vec3 centre(100, 100, 0), focus(200, 100, 0);
  const ParticleList thrown = run.Emit();
  ASSERT_EQ(thrown.Size(), 50u);
  for (const ParticleList::Holder& p : thrown) {
    EXPECT_LE(math::Length(p->position - centre), 50.0f + 1e-3f);
    EXPECT_NEAR(math::Length(p->velocity), 100.0f, 1e-3f);
    const math::Vec3 toFocus = focus - p->position;
    // Scaled by 0.01 the velocity has length 1, so the length of the cross product is the distance
    // from the focus to the particle's line. That is 0 also for one flying away, which the dot
    // product rules out.
    EXPECT_NEAR(math::Length(math::Cross(toFocus, p->velocity * 0.01f)), 0.0f, 1e-3f) << "its line meets the focus";
    EXPECT_GT(math::Dot(toFocus, p->velocity), 0.0f) << "heading for it";
  }
  // With no width the sine is 0 and there is no finite distance to the focus, so the particles
  // have to run side by side instead.
  RunningSystem<TPX_BurstPtclSys> parallel(Aimed(0, 0, 50, 1));
  for (const ParticleList::Holder& p : parallel.Emit()) {
    ExpectNear(p->velocity, {100, 0, 0}, 1e-4f, "no width: parallel");
    EXPECT_LE(math::Length(p->position - centre), 50.0f + 1e-3f);
  }

  // Half a circle wide, the focus lies spread ahead: this seed's fifth and
  // sixth draws (32767, 0) start the first particle on it.
  RunningSystem<TPX_BurstPtclSys> onFocus(Aimed(0, 180, 50, 1), 1677436599u);
  // Here the focus is 50 / sin(90 degrees) = 50 ahead, at (150, 100, 0). The first four draws go
  // to the look; the fifth, at its greatest, gives the full distance of 50 and the sixth an angle
  // of 0.
  const ParticleList first = onFocus.Emit();
  ASSERT_FALSE(first.Empty());
  EXPECT_EQ(first.Front()->position, math::Vec3(150, 100, 0));
  EXPECT_EQ(first.Front()->velocity, math::Vec3()) << "no direction to go: still, never a number that is not one";
}

TEST_F(BurstSystem, LifetimeIsTheRangeOverTheSpeedAndAStillParticleLivesTheRangeInSeconds) {
  TPX_BurstPtclSys none = Burst();
  none.Range().Store(0u);
  RunningSystem<TPX_BurstPtclSys> run(none);
  ParticleList thrown = run.Emit();
  ASSERT_FALSE(thrown.Empty());
  // The first step already reports the particle as finished.
  EXPECT_FALSE(thrown.Front()->Advance(0.125f)) << "a range of 0 is no life";

  TPX_BurstPtclSys still = Burst();
  still.ParticleSpeed().SetValue(0u);
  still.Range().Store(100u);
  RunningSystem<TPX_BurstPtclSys> standing(still);
  for (const ParticleList::Holder& p : standing.Emit()) {
    // Range over speed would divide by 0 here, so the range of 100 is itself taken as seconds.
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 100.0f);
    EXPECT_EQ(p->velocity, math::Vec3());
  }
}

TEST_F(BurstSystem, AnglesAreTakenModThreeSixtyAndWidthsAtMostTheWholeCircle) {
  const struct {
    unsigned angle, width, sameAngle, sameWidth;
  } cases[] = {{4294967290u, 30, 250, 30}, {10, 1000, 10, 360}, {730, 4294967295u, 10, 360}};
  // 4294967290 mod 360 is 250; read as a signed number it would be -6, or 354 degrees. Widths are
  // limited, not wrapped: 1000 becomes 360, not 280. Both systems use seed 7, so their draws agree
  // and the results can be compared exactly.
  for (const auto& c : cases) {
    for (int depth : {0, 1}) {
      RunningSystem<TPX_BurstPtclSys> stored(Aimed(c.angle, c.width, 20, 0, depth), 7);
      const ParticleList a = stored.Emit();
      RunningSystem<TPX_BurstPtclSys> reduced(Aimed(c.sameAngle, c.sameWidth, 20, 0, depth), 7);
      const ParticleList b = reduced.Emit();
      // The loop steps through the second list without testing for its end, so the sizes must
      // agree first.
      ASSERT_EQ(a.Size(), b.Size());
      auto q = b.begin();
      for (const ParticleList::Holder& p : a) {
        EXPECT_EQ(p->velocity, (*q)->velocity) << c.angle << " / " << c.width;
        EXPECT_EQ(p->position, (*q)->position) << c.angle << " / " << c.width;
        ++q;
      }
    }
  }
}

TEST_F(BurstSystem, ANewBurstIsPlacedAtTheMiddleOfTheScreen) {
  Show(640, 360);
  TPX_BurstPtclSys fresh = Burst();
  // This marks the object as new. The second system below leaves the setting alone and so keeps
  // the point it was given.
  fresh.SetKeepGuid(false);
  RunningSystem<TPX_BurstPtclSys> placed(fresh);
  EXPECT_EQ(placed->Emitter().Point().Value(), math::Vec3(320, 180, 0));
  RunningSystem<TPX_BurstPtclSys> read(Burst());
  EXPECT_EQ(read->Emitter().Point().Value(), math::Vec3(100, 100, 0)) << "a document's object stays";
}

// A class built on the fountain, with a set-up of its own.
class MarkingFountain : public TPX_FontainPtclSys {
 public:
  // The system runs a clone of the object it is given. Without this override the clone would be a
  // plain fountain and the marks would be lost.
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<MarkingFountain>(*this); }
  void InitParticle(ZQ_SafePtr<Particle>& p) override {
    // The inherited set-up runs first, so nothing in it can overwrite the mark.
    TPX_FontainPtclSys::InitParticle(p);
    p->flags = 7;
  }
};

using FountainSystem = SystemTest;

TEST_F(FountainSystem, ThrowsAtItsRateScaledByTheLineWithTheSetUpOfTheClassThatRuns) {
  MarkingFountain f;
  f.ParticleSpeed().SetValue(25u);
  f.Range().Store(425u);  // 4.25 s
  RunningSystem<MarkingFountain> run(f);
  // At 20 a second, steps of 2 are 0.1 s long. With a life of 4.25 s the ages 0 to 4.2 s survive,
  // 43 steps of 2 = 86 out of the 102 thrown.
  EXPECT_EQ(run->Particles().Size(), 86u) << "51 warm-up steps of 2, the oldest gone";
  // The particles of the warm-up carry the mark as well, so they too went through the overridden
  // set-up.
  for (const ParticleList::Holder& p : run->Particles()) EXPECT_EQ(p->flags, 7u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run.EmitCount(0.1f), 2u) << "20 a second";
  run.Line().SetValue(0.5f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run.EmitCount(0.1f), 1u) << "at half the line";
  EXPECT_EQ(run->Emitted(), 0) << "the count is the burst's";

  // A restart of a continuous fountain warms up again, into its steady
  // state.
  run.Line().SetValue(1.0f);
  // The line is back at 1 before this, as its value scales the rate. The same 86 as at the start
  // shows that the restart does not add to the particles already there.
  run->Reset();
  EXPECT_EQ(run->Particles().Size(), 86u);
}

}  // namespace
