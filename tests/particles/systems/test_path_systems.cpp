// The particle path and the particle trace on the recording device: the
// path's speeds and spread, its ramps and oscillations, its bounds and
// copies; the trace's placements along the path, its restarts, what it
// does with nothing to walk, a short duration, steps of 0 and a huge
// count, its drift and lifetime, and its copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "particles/core/inner_routines.h"
#include "particles/systems/path_systems.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/systems/line_test_util.h"
#include "tests/particles/systems/path_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Drives two path-walking particle systems through small simulated steps and checks the particles
// they leave. A test sets up a plain settings object, builds a running system from it, then
// advances it by a clocked frame or by an emission step of chosen length. Settings changed
// afterwards don't reach a system already built. Results are read from the system's own particle
// list, from the routines attached to a particle, or from the walk's accumulator and cursor. Where
// randomness matters, the platform generator is seeded just before emission, so that the draws can
// be replayed or compared.
const IPR_PathTracker& TrackerOf(const Particle& p) { return dynamic_cast<const IPR_PathTracker&>(*p.AgeRoutine()); }

// Keeps the order of the particle's routine list and also matches types derived from R. The
// pointers are borrowed, so use them while the particle still holds its routines.
template <class R>
std::vector<const R*> RoutinesOf(const Particle& p) {
  std::vector<const R*> found;
  for (const ZQ_SafePtr<InnerParticleRoutine>& r : p.Routines()) {
    if (const auto* routine = dynamic_cast<const R*>(r.Get())) found.push_back(routine);
  }
  return found;
}

// --- the particle path --------------------------------------------------------------

class ParticlePathTest : public SystemTest {
 protected:
  // Path() hands this picture to each system it makes, so it has to exist before a test body runs.
  ParticlePathTest() { picture = scope.CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu); }

  // 20 a second at 100 units a second, 40 beside the path at full strength
  // all along it.
  TPX_ParticlePath Path(unsigned spread = 0) const {
    TPX_ParticlePath s = OnStraightPath<TPX_ParticlePath>(picture);
    s.TravelSpeed().SetValue(100u);
    s.SpeedSpread().SetValue(spread);
    s.LateralAmplitude().Store(40u);
    // With the start and end factors at 100 percent both ramps are flat at 1. The sideways offset
    // is then unscaled along the path, and a test that wants a ramp has to set its own values.
    s.RampOutStart().SetValue(100u);
    s.StartFactor().SetValue(100u);
    s.EndFactor().SetValue(100u);
    return s;
  }

  ZQ_ImageFileLink picture;
  FrameClock clock;
};

// Age here is distance walked, not seconds: 100 units a second over a 0.1 s step adds 10, and half
// a step adds 5. The 600 unit path therefore gives a warm-up of 600 / 100 = 6 s.
TEST_F(ParticlePathTest, ParticlesTravelThePathAtTheirSpeedAndEndPastItsEnd) {
  RunningSystem<TPX_ParticlePath> run(Path());
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  EXPECT_FLOAT_EQ(run->Counter().Rate().Result(), 20.0f);
  const float length = run->Path().TotalLength();
  ASSERT_NEAR(length, 600.0f, 1e-2f);
  EXPECT_FLOAT_EQ(run->GetWarmUpTime(), length / 100.0f);
  clock.Run(run.Mech());
  ASSERT_EQ(run->Particles().Size(), 2u) << "two in a step of 0.1 s";
  EXPECT_FLOAT_EQ((*std::next(run->Particles().begin()))->Age(), 5.0f) << "the second half a step on";
  // The holder keeps the particle alive after the list drops it. Its address can't be reused
  // meanwhile, so the pointer comparison in the loop reliably tells when the front has changed.
  const ParticleList::Holder first = run->Particles().Front();
  float age = 0.0f;
  // About 60 steps reach the end of the path. The limit of 100 stops the loop if the particle is
  // never dropped, and the check of the last age against the length then fails.
  for (int i = 0; i < 100 && run->Particles().Front().Get() == first.Get(); ++i) {
    ASSERT_NEAR(first->Age(), 10.0f * float(i), 1e-3f) << "100 units a second";
    ASSERT_NEAR(first->position.x, kPathStart.x + first->Age(), 1e-3f);
    age = first->Age();
    clock.Run(run.Mech());
  }
  EXPECT_LE(age, length);
  EXPECT_GT(age + 10.0f, length) << "ended at the first step past the end";
  for (const ParticleList::Holder& p : run->Particles()) EXPECT_EQ(TrackerOf(*p).SpeedFactor(), 1.0f);
}

TEST_F(ParticlePathTest, TheSpreadGivesSpeedFactorsFromOneToOnePlusItsShare) {
  TPX_ParticlePath s = Path(50);
  s.Counter().Rate().SetValue(50000u);  // 10,000 a second
  RunningSystem<TPX_ParticlePath> run(s);
  ASSERT_EQ(run.EmitCount(0.1f), 0u) << "out stays empty";
  ASSERT_EQ(run->Particles().Size(), 1000u);
  // Both starting values lie outside the range 1 to 1.5, so an empty list can't pass the checks
  // below. A margin of 0.01 is a fiftieth of the range, so about 20 of 1000 evenly spread factors
  // fall within it at either end.
  float low = 2, high = 0;
  for (const ParticleList::Holder& p : run->Particles()) {
    low = std::min(low, TrackerOf(*p).SpeedFactor());
    high = std::max(high, TrackerOf(*p).SpeedFactor());
  }
  EXPECT_GE(low, 1.0f);
  EXPECT_LE(high, 1.5f);
  EXPECT_LT(low, 1.01f);
  EXPECT_GT(high, 1.49f);
}

TEST_F(ParticlePathTest, TheRampsShapeTheStrengthAlongThePath) {
  // In the first row the ramp in ends at 20 percent, so at 0.1 of the length the strength is 0.1 /
  // 0.2 = 0.5; at 0.9 the ramp out leaves (1 - 0.9) / 0.2 = 0.5. In the last two rows the ramps
  // cross or meet, and the strength at both ends is 0 whatever start and end factors are set.
  const struct {
    unsigned rampIn, rampOut, start, end;
    std::vector<float> at, strength;  // at fractions of the length
  } cases[] = {
      {20, 80, 0, 0, {0, 0.1f, 0.5f, 0.9f}, {0, 0.5f, 1, 0.5f}},
      {20, 80, 50, 30, {0, 0.5f, 1}, {0.5f, 1, 0.3f}},
      {80, 20, 50, 50, {0, 1}, {0, 0}},  // the wrong way round: to and from nothing
      {50, 50, 50, 30, {0, 0.25f, 0.75f, 1}, {0, 0.5f, 0.5f, 0}},  // meeting: so too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "in " << c.rampIn << ", out " << c.rampOut << ", " << c.start << ", " << c.end);
    TPX_ParticlePath s = Path();
    s.RampInEnd().SetValue(c.rampIn);
    s.RampOutStart().SetValue(c.rampOut);
    s.StartFactor().SetValue(c.start);
    s.EndFactor().SetValue(c.end);
    RunningSystem<TPX_ParticlePath> run(s);
    run.Emit(0.1f);
    ASSERT_FALSE(run->Particles().Empty());
    const std::vector<const IPR_IncrementM*> ramps = RoutinesOf<IPR_IncrementM>(*run->Particles().Front());
    // One ramp leads in and one leads out. Both must be applied to get the strength, since each
    // shapes its own end of the path.
    ASSERT_EQ(ramps.size(), 2u);
    const float length = run->Path().TotalLength();
    for (size_t i = 0; i < c.at.size(); ++i) {
      // A bare particle stands in for one that has walked this far: channel 0 is the distance the
      // ramps read and factor 6 the strength they scale. It is made anew for each fraction so that
      // no earlier scaling carries over.
      Particle q({0, 0, 0});
      q.channels[0] = c.at[i] * length;
      for (const IPR_IncrementM* r : ramps) const_cast<IPR_IncrementM*>(r)->Apply(0.0f, q);
      EXPECT_NEAR(q.factors[6], c.strength[i], 1e-5f) << "at " << c.at[i];
    }
  }
}

TEST_F(ParticlePathTest, AHarmonicOfFrequencyZeroKeepsASteadyOffsetAndNoiseIsOneRoutine) {
  TPX_ParticlePath s = Path();
  s.Counter().Rate().SetValue(50u);  // one a step
  RunningSystem<TPX_ParticlePath> run(s);
  clock.Run(run.Mech());
  ASSERT_EQ(run->Particles().Size(), 1u);
  const ParticleList::Holder p = run->Particles().Front();
  // Without noise, channel 6 is a random share of the amplitude from -0.5 to 0.5. With an
  // amplitude of 40 the offset is at most 0.5 * 40 = 20 units, the bound checked on y below.
  EXPECT_GE(p->channels[6], -0.5f);
  EXPECT_LE(p->channels[6], 0.5f);
  ASSERT_EQ(RoutinesOf<IPR_Harmonic>(*p).size(), 1u);
  EXPECT_TRUE(RoutinesOf<IPR_Perlin>(*p).empty());
  const float y = p->position.y;
  EXPECT_LE(std::fabs(y - kPathStart.y), 20.0f);
  // Forty steps carry the particle 400 of its 600 units, so it is still being advanced throughout.
  // At frequency 0 the cosine depends on the phase alone, which is why y must not change.
  for (int i = 0; i < 40; ++i) {
    clock.Run(run.Mech());
    ASSERT_NEAR(p->position.y, y, 1e-3f) << "a steady offset";
  }

  // The running system above keeps its own settings, so the noisy variant needs a second one built
  // after these changes. With noise, channel 6 is a fixed 1 in place of a random share, and a
  // frequency setting of 100 becomes 0.04 a unit.
  s.NoiseSwitch().Store(1);
  s.Frequency().SetValue(100u);
  RunningSystem<TPX_ParticlePath> noisy(s);
  noisy.Emit(0.1f);
  const Particle& n = *noisy->Particles().Front();
  EXPECT_EQ(n.channels[6], 1.0f);
  ASSERT_EQ(RoutinesOf<IPR_Perlin>(n).size(), 1u);
  EXPECT_FLOAT_EQ(RoutinesOf<IPR_Perlin>(n)[0]->Noise().frequency, 0.04f);
  EXPECT_TRUE(RoutinesOf<IPR_Harmonic>(n).empty());
}

TEST_F(ParticlePathTest, TheHarmonicRunsBackwardsWhenItsSignDrawIsOdd) {
  // The first particle's draws: its sideways seed, the sign, the phase.
  bool seen[2] = {false, false};
  // Tries seeds until one odd and one even sign draw have been checked, so the test doesn't depend
  // on knowing which seed gives which.
  for (uint32_t seed = 1; seed < 40 && !(seen[0] && seen[1]); ++seed) {
    Lcg draws(seed);
    // Declarators in one declaration are evaluated from left to right, so these three take the
    // draws in the order in which the particle takes them. As arguments of a single call their
    // order would be unspecified.
    const int side = draws.Next(), signDraw = draws.Next(), phaseDraw = draws.Next();
    const bool odd = signDraw % 2 != 0;
    if (seen[odd]) continue;
    seen[odd] = true;
    SCOPED_TRACE(odd ? "odd" : "even");
    TPX_ParticlePath s = Path();
    s.Frequency().SetValue(1000u);  // 0.4 a unit
    RunningSystem<TPX_ParticlePath> run(s);
    // Seeded after the system is built and directly before the emission, so that the first draw is
    // the particle's sideways seed. At 20 a second, the 0.05 s step then makes exactly one
    // particle and uses one set of draws.
    plat::SRand(seed);
    run.Emit(0.05f);
    ASSERT_EQ(run->Particles().Size(), 1u);
    const Particle& p = *run->Particles().Front();
    ASSERT_EQ(p.channels[6], float(side) / 32767.0f - 0.5f) << "the draws in their order";
    const std::vector<const IPR_Harmonic*> harmonic = RoutinesOf<IPR_Harmonic>(p);
    ASSERT_EQ(harmonic.size(), 1u);
    // A draw runs from 0 to 32767, so the phase covers one full turn, 0 to 2 pi.
    const float phase = float(phaseDraw) / 32767.0f * 6.2831855f;
    const float frequency = odd ? -0.4f : 0.4f;
    // The sign shows only in the direction of the turn: at 2.5 units the angle is 2.5 * 0.4 = 1
    // radian past the phase for an even draw and 1 radian before it for an odd one.
    for (float age : {1.0f, 2.5f, 4.0f}) {
      Particle q({0, 0, 0});
      q.channels[0] = age;
      const_cast<IPR_Harmonic*>(harmonic[0])->Apply(0.0f, q);
      EXPECT_NEAR(q.factors[6], std::cos(age * frequency + phase), 1e-4f) << "at " << age;
    }
  }
  // Without this the loop could run out of seeds having checked one sign alone, and the test would
  // still pass.
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(ParticlePathTest, ASpeedOfZeroHasNoWarmUpAndTheListStaysWithinItsBound) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  TPX_ParticlePath s = Path();
  s.Timing().Kind().Store(0);
  s.TravelSpeed().SetValue(0u);
  // A fifth of this setting is 800 million a second, or 80 million in a step of 0.1 s, so the
  // first step already has to be cut to the cap. It also exceeds a signed 32-bit integer.
  s.Counter().Rate().SetValue(4000000000u);
  RunningSystem<TPX_ParticlePath> run(s);
  EXPECT_EQ(run->GetWarmUpTime(), 0.0f);
  EXPECT_TRUE(run->Particles().Empty()) << "no warm-up";
  // At speed 0 no particle reaches the end of the path, so the list is still full at the second
  // step and must take no more.
  for (int i = 0; i < 2; ++i) {
    run.Emit(0.1f);
    EXPECT_EQ(run->Particles().Size(), size_t(kMaxParticles));
  }
}

TEST_F(ParticlePathTest, ACopyStartsWithoutParticles) {
  RunningSystem<TPX_ParticlePath> run(Path());
  clock.Run(run.Mech(), 3);
  ASSERT_FALSE(run->Particles().Empty());
  // The clone comes back as a pointer to the base class. The downcast below relies on a clone
  // having the type of its source.
  const std::unique_ptr<TPX_ParticleSystemCtrl> copy = run->Clone();
  EXPECT_TRUE(copy->Particles().Empty());
  EXPECT_EQ(static_cast<const TPX_ParticlePath&>(*copy).TravelSpeed().Result(), 100.0f);
}

TEST_F(ParticlePathTest, WithOnePointNothingIsEmitted) {
  TPX_ParticlePath s = Path();
  // Leaves the start point alone, so there is no span and no length to travel.
  s.Path().RemovePoint(1, nullptr);
  RunningSystem<TPX_ParticlePath> run(s);
  clock.Run(run.Mech(), 5);
  EXPECT_TRUE(run->Particles().Empty());
}

// --- the particle trace -------------------------------------------------------------

class ParticleTraceTest : public SystemTest {
 protected:
  ParticleTraceTest() { picture = scope.CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu); }

  // Five particles along the path, scattered 0, without drift, living 10 s.
  TPX_ParticleTrace Trace(unsigned count = 5) const {
    TPX_ParticleTrace s = OnStraightPath<TPX_ParticleTrace>(picture);
    s.Count().Store(count);
    // The setting counts hundredths of a second: 1000 is 10 s, longer than the tests that count
    // particles run, so none dies of age while they do.
    s.Lifetime().SetValue(1000u);
    return s;
  }
  // A running trace whose on phase lasts duration.
  static std::unique_ptr<RunningSystem<TPX_ParticleTrace>> Running(const TPX_ParticleTrace& s, float duration = 2.0f) {
    auto run = std::make_unique<RunningSystem<TPX_ParticleTrace>>(s);
    // The duration sets the walking speed, the path length divided by it, so it has to be in place
    // before the first emission. At 2 s the 600 unit path is walked at 300 units a second.
    run->Line().SetVisibleDuration(duration);
    return run;
  }
  // The x of each particle in list order.
  static std::vector<float> Xs(const TPX_ParticleTrace& t) {
    std::vector<float> xs;
    for (const ParticleList::Holder& p : t.Particles()) xs.push_back(p->position.x);
    return xs;
  }
  static void ExpectXs(const std::vector<float>& xs, const std::vector<float>& want, const std::string& what) {
    ASSERT_EQ(xs.size(), want.size()) << what;
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], want[i], 1e-2f) << what << ", particle " << i;
  }

  ZQ_ImageFileLink picture;
};

TEST_F(ParticleTraceTest, TheTraceLaysItsCountEquallyAlongThePathInOrder) {
  auto run = Running(Trace());
  EXPECT_EQ(run->Mech().BatchCount(), 1);
  EXPECT_EQ((*run)->GetWarmUpTime(), 0.0f);
  ASSERT_TRUE((*run)->CursorHolder());
  // A twentieth of the path a step, a particle every quarter: the next once
  // the distance walked is beyond it.
  const struct {
    // Steps add to those before, giving checks after 3, 8, 13, 18 and 23. At 30 units a step and a
    // spacing of 600 / 4 = 150, the spacings are reached at steps 5, 10, 15 and 20, so rounding at
    // a crossing can't change what a check sees.
    int steps;
    std::vector<float> xs;
  } after[] = {{3, {100}},
               {5, {100, 250}},
               {5, {100, 250, 400}},
               {5, {100, 250, 400, 550}},
               {5, {100, 250, 400, 550, 700}}};
  int steps = 0;
  for (const auto& a : after) {
    for (int i = 0; i < a.steps; ++i) EXPECT_EQ(run->EmitCount(0.1f), 0u) << "out stays empty";
    steps += a.steps;
    ExpectXs(Xs(**run), a.xs, std::to_string(steps) + " steps");
  }
  for (const ParticleList::Holder& p : (*run)->Particles()) {
    EXPECT_NEAR(p->position.y, kPathStart.y, 1e-3f);
    EXPECT_EQ(p->velocity, math::Vec3()) << "no drift";
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 10.0f);
  }
}

TEST_F(ParticleTraceTest, AWalkThatHasGoneExactlyASpacingPlacesTheNextOnlyBeyondIt) {
  // Half a second of a 2 s phase is a quarter of the path, the spacing of
  // five: walked, not passed.
  auto run = Running(Trace());
  run->Emit(0.5f);
  // Exact equality is meant: 0.5 and 2 have exact binary forms, so the walk is exactly a quarter
  // of the length. The accumulator still holds the full 150 because nothing has been placed for it
  // yet.
  ASSERT_EQ((*run)->Accumulator(), (*run)->Path().TotalLength() / 4.0f);
  ExpectXs(Xs(**run), {100}, "at the spacing");
  run->Emit(0.001f);
  ExpectXs(Xs(**run), {100, 250}, "beyond it");
}

TEST_F(ParticleTraceTest, AStateOtherThanOnStartsTheWalkAgain) {
  auto run = Running(Trace());
  // Eight steps walk 240 units, which places the start and the particle at 150 and leaves 90 over,
  // so there is a walk in progress to reset.
  for (int i = 0; i < 8; ++i) run->Emit(0.1f);
  ASSERT_EQ((*run)->Particles().Size(), 2u);
  for (int32_t state : {TPX_Timing::kOff, TPX_Timing::kFadingIn, TPX_Timing::kFadingOut}) {
    run->Line().SetState(state);
    run->Emit(0.1f);
    EXPECT_EQ((*run)->Particles().Size(), 2u) << state;
    EXPECT_EQ((*run)->Accumulator(), 0.0f) << state;
    EXPECT_EQ((*run)->CursorHolder()->Index(), 0) << state;
  }
  run->Line().SetState(TPX_Timing::kOn);
  // One step walks 30 units, far less than a spacing, so the new particle at 100 can come only
  // from the restart and not from the earlier walk carrying on.
  run->Emit(0.1f);
  ExpectXs(Xs(**run), {100, 250, 100}, "from the start again");
}

// Several cases would put a zero into the sums: a count of 1 into the spacing, length / (count -
// 1); a path of no length into the spacing itself; a duration of 0 into the walking speed.
TEST_F(ParticleTraceTest, NothingToWalkPlacesNothing) {
  const struct {
    const char* what;
    unsigned count;
    std::vector<math::Vec3> points;
    float duration;
  } cases[] = {
      {"count 1", 1, {kPathStart, kPathEnd}, 2},
      {"a path of no length", 5, {{0, 0, 0}, {0, 0, 0}}, 2},
      {"one point", 5, {kPathStart}, 2},
      {"no points", 5, {}, 2},
      {"a visible duration of 0", 5, {kPathStart, kPathEnd}, 0},
  };
  for (const auto& c : cases) {
    TPX_ParticleTrace s = Trace(c.count);
    s.Path().Points().clear();
    for (const math::Vec3& p : c.points) s.Path().AppendPoint(DX_SmartPnt(p), nullptr);
    auto run = Running(s, c.duration);
    // Three seconds is longer than the 2 s phase, so a particle placed late would show as well.
    for (int i = 0; i < 30; ++i) run->Emit(0.1f);
    EXPECT_TRUE((*run)->Particles().Empty()) << c.what;
    // A NaN left by a division by zero would compare unequal to 0 and fail here, even though no
    // particle was placed.
    EXPECT_EQ((*run)->Accumulator(), 0.0f) << c.what;
  }
}

TEST_F(ParticleTraceTest, AShortDurationPlacesSeveralInAStepOneSpacingApart) {
  auto run = Running(Trace(), 0.01f);
  // The step is ten times the duration, so the walk is 6000 units, or 40 spacings of 150. One step
  // places no more than the count, 5, and the surplus is dropped rather than kept for later steps.
  run->Emit(0.1f);
  ExpectXs(Xs(**run), {100, 250, 400, 550, 700}, "the count at most");
  EXPECT_LT((*run)->Accumulator(), (*run)->Path().TotalLength() / 4.0f) << "what is left is less than a spacing";
  // The cursor is already at the end of the path and doesn't wrap, so another five particles all
  // land at x = 700.
  run->Emit(0.1f);
  ExpectXs(Xs(**run), {100, 250, 400, 550, 700, 700, 700, 700, 700, 700}, "at the end it stays");
}

TEST_F(ParticleTraceTest, StepsOfZeroPlaceNothingAndTheNextStepTheStartOnce) {
  auto run = Running(Trace());
  for (int i = 0; i < 3; ++i) run->Emit(0.0f);
  EXPECT_TRUE((*run)->Particles().Empty()) << "a paused trace piles nothing up";
  run->Emit(0.1f);
  ExpectXs(Xs(**run), {100}, "the start");
  // The start has been placed by now. A pause followed by a step brings the walk to 60 units,
  // short of the 150 spacing, so the list must not change.
  run->Emit(0.0f);
  run->Emit(0.1f);
  ExpectXs(Xs(**run), {100}, "once");
}

TEST_F(ParticleTraceTest, AHugeCountPlacesNoMoreThanTheListHolds) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  auto run = Running(Trace(4000000000u), 0.001f);
  run->Emit(0.1f);
  EXPECT_EQ((*run)->Particles().Size(), size_t(kMaxParticles));
  run->Emit(0.1f);
  EXPECT_EQ((*run)->Particles().Size(), size_t(kMaxParticles));
  EXPECT_TRUE(std::isfinite((*run)->Accumulator()));
  // The spacing follows from the capped count, not from the 4 billion asked for, so what is left
  // over must be under the length divided by kMaxParticles - 1.
  EXPECT_LT((*run)->Accumulator(), (*run)->Path().TotalLength() / float(kMaxParticles - 1));
}

TEST_F(ParticleTraceTest, ParticlesDriftAcrossThePathAtTheDriftSpeed) {
  const struct {
    const char* what;
    std::vector<math::Vec3> points;
    math::Vec3 across;  // the direction the drift is square to
  } cases[] = {
      {"along x", {kPathStart, kPathEnd}, {1, 0, 0}},
      {"down the screen", {kPathStart, {100, 600, 0}}, {0, 1, 0}},
      {"first two points alike, then down", {kPathStart, kPathStart, {100, 600, 0}}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPX_ParticleTrace s = Trace();
    s.Path().Points().clear();
    for (const math::Vec3& p : c.points) s.Path().AppendPoint(DX_SmartPnt(p), nullptr);
    s.DriftSpeed().SetValue(100u);
    s.Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
    auto run = Running(s);
    for (int i = 0; i < 20; ++i) run->Emit(0.1f);
    ASSERT_FALSE((*run)->Particles().Empty());
    // The front particle is the one placed at the start, so the direction expected is the path's
    // there. In the third case it stands on the span of no length, where x is expected although
    // the path goes down afterwards.
    const Particle& p = *(*run)->Particles().Front();
    EXPECT_NEAR(math::Length(p.velocity), 100.0f, 1e-3f);
    EXPECT_NEAR(math::Dot(p.velocity, c.across), 0.0f, 1e-3f);
    // Turned with the path: (1, 0, 0) onto the direction.
    const math::Vec3 turned = math::TransformNormal({1, 0, 0}, p.orientation);
    // Together with the zero product above, this shows that the picture is turned along the path
    // while the particle moves square to it, even though the rotation mode is named after the
    // velocity.
    EXPECT_NEAR(math::Dot(turned, c.across), 1.0f, 1e-5f);
  }
}

TEST_F(ParticleTraceTest, WhereThePathHasNoDirectionTheDriftKeepsTheLastOne) {
  // A span of no length at the start, at the origin and its handles 0 so
  // that it has no direction at all, then straight down.
  TPX_ParticleTrace s = Trace();
  s.Path().Points().clear();
  for (const math::Vec3& p : {math::Vec3(), math::Vec3(), math::Vec3(0, 300, 0)}) {
    s.Path().AppendPoint(DX_SmartPnt(p), nullptr);
  }
  for (auto& point : s.Path().Points()) {
    // Handles can lend a direction even to a span whose ends coincide, so both are cleared on
    // every point to leave the start with none.
    point->OutHandle().Store(math::Vec3());
    point->InHandle().Store(math::Vec3());
  }
  s.DriftSpeed().SetValue(100u);
  s.Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
  // A step of 0.1 s is ten times this duration, so one emission places all five, 300 / 4 = 75
  // units apart: the first where there is no direction, the rest on the way down.
  auto run = Running(s, 0.01f);
  plat::SRand(23);
  run->Emit(0.1f);
  ASSERT_EQ((*run)->Particles().Size(), 5u);
  // A cursor of its own probes the start without moving the one the running trace walks with.
  const ZQ_SafePtr<PathCursor> start = (*run)->Path().CreateCursor();
  math::Vec3 position, direction;
  start->AdvanceOffset(0.0f, 0.0f, position, direction);
  ASSERT_EQ(direction, math::Vec3()) << "the start has no direction";
  const auto expectDrift = [](const Particle& p, math::Vec3 along, const char* what) {
    EXPECT_NEAR(math::Length(p.velocity), 100.0f, 1e-3f) << what;
    EXPECT_NEAR(math::Dot(p.velocity, along), 0.0f, 1e-3f) << what;
    EXPECT_NEAR(math::Dot(math::TransformNormal({1, 0, 0}, p.orientation), along), 1.0f, 1e-5f) << what;
  };
  // Before any direction: along x, turned by its draw as on a path along x.
  expectDrift(*(*run)->Particles().Front(), {1, 0, 0}, "the first");
  // The copy keeps the drift speed and rotation mode and changes the points alone. With the same
  // seed its first particle takes the same draws, so the two first velocities can be compared
  // directly.
  TPX_ParticleTrace across = s;
  across.Path().Points().clear();
  for (const math::Vec3& p : {math::Vec3(), math::Vec3(300, 0, 0)}) across.Path().AppendPoint(DX_SmartPnt(p), nullptr);
  auto along = Running(across, 0.01f);
  plat::SRand(23);
  along->Emit(0.1f);
  ASSERT_FALSE((*along)->Particles().Empty());
  const math::Vec3 drift = (*along)->Particles().Front()->velocity;
  // A drift purely along z would be square to both x and y, and the comparison below couldn't tell
  // a path along x from one going down.
  ASSERT_GT(std::fabs(drift.y), 1.0f) << "a seed that turns it off the screen's plane";
  ExpectNear((*run)->Particles().Front()->velocity, drift, 1e-3f, "as along x");
  for (const ParticleList::Holder& p : (*run)->Particles()) {
    if (p.Get() != (*run)->Particles().Front().Get()) expectDrift(*p, {0, 1, 0}, "down the path");
  }
  // The walk again from the start: the way down stands.
  run->Line().SetState(TPX_Timing::kOff);
  // The walk goes back to the start during a step taken in the off state, so this emission is
  // needed before the line is turned on again.
  run->Emit(0.1f);
  run->Line().SetState(TPX_Timing::kOn);
  // A tenth of the duration walks 30 units, less than the 75 unit spacing, so only the start is
  // placed and the list goes from 5 to 6. The start still has no direction, so the way down must
  // come from the earlier walk.
  run->Emit(0.001f);
  ASSERT_EQ((*run)->Particles().Size(), 6u);
  EXPECT_NEAR((*run)->Particles().Back()->position.y, 0.0f, 1e-3f);
  expectDrift(*(*run)->Particles().Back(), {0, 1, 0}, "the start again");
}

TEST_F(ParticleTraceTest, AParticleEndsAfterItsLifetime) {
  TPX_ParticleTrace s = Trace();
  s.Lifetime().SetValue(150u);
  auto run = Running(s);
  run->Emit(0.1f);
  const ParticleList::Holder p = (*run)->Particles().Front();
  EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 1.5f);
  // The particle is advanced directly, with no system step between: 1.45 s is inside its 1.5 s,
  // and another 0.1 s makes 1.55 s, past it.
  EXPECT_TRUE(p->Advance(1.45f));
  EXPECT_FALSE(p->Advance(0.1f));
}

TEST_F(ParticleTraceTest, ACopyHasAnEmptyCursorHolderThatItsAttachFills) {
  auto run = Running(Trace());
  for (int i = 0; i < 8; ++i) run->Emit(0.1f);
  const int32_t walked = (*run)->CursorHolder()->Index();
  ASSERT_GT(walked, 0);
  const std::unique_ptr<TPX_ParticleSystemCtrl> clone = (*run)->Clone();
  const auto& copy = static_cast<const TPX_ParticleTrace&>(*clone);
  // A cursor shared with the copy would let one system's walk move the other's, so the copy starts
  // with none and with nothing walked.
  EXPECT_FALSE(copy.CursorHolder());
  EXPECT_EQ(copy.Accumulator(), 0.0f);
  // The mech plays its own control, which is where the new cursor appears. It must outlive the
  // reference taken from it on the next line.
  const std::unique_ptr<TPX_ParticleSystemMech> attached = MakeMech(copy);
  const auto& played = static_cast<const TPX_ParticleTrace&>(*attached->Control());
  ASSERT_TRUE(played.CursorHolder());
  EXPECT_NE(played.CursorHolder().Get(), (*run)->CursorHolder().Get());
  EXPECT_EQ((*run)->CursorHolder()->Index(), walked) << "the original's walk goes on";
}

}  // namespace
