/*
 * Checks the routines that change a particle as it is advanced, the settings that attach
 * oscillations, the conditions and the path followers. Most tests set a particle's channels and
 * factors by hand, apply one routine and read the result back; channel 0 is the age, which path
 * routines use as the distance covered. Routines run in the order they were added, and the motion
 * tests show that this order changes the result. Where a routine draws random numbers, the test
 * seeds the generator and also checks how many draws were taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "document/archive_holder.h"
#include "particles/core/inner_routines.h"
#include "platform/random.h"
#include "scene/params/shape_params.h"
#include "scene/paths/spline_path.h"
#include "tests/common/doc_fixtures.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The draws that follow a seed, so expectations use the same values.
std::vector<int> DrawsAfter(unsigned seed, int n) {
  // Callers ask for one value more than they expect to be used; the next Rand() must then return
  // that spare, which proves the number of draws.
  plat::SRand(seed);
  std::vector<int> r;
  for (int i = 0; i < n; ++i) r.push_back(plat::Rand());
  plat::SRand(seed);
  return r;
}

TEST(IPR_Increment, SpreadsTheAmountOverTheDurationOfAge) {
  struct Case {
    float amount, start, duration;
    std::vector<std::pair<float, float>> ageToChannel;  // after the step at that age
  };
  // The total given follows the age, not the step length. With amount 0.5 over 2, age 0.5 is a
  // quarter of the way and gives 0.125; going from age 1.5 to 3 adds just the remaining 0.125.
  const Case cases[] = {
      {0.5f, 0, 2, {{0, 0}, {0.5f, 0.125f}, {1, 0.25f}, {2, 0.5f}, {4, 0.5f}, {8, 0.5f}}},
      {-0.5f, 0, 2, {{0.5f, -0.125f}, {1, -0.25f}, {2, -0.5f}, {4, -0.5f}}},
      // Past its end in one step: only what is left.
      {0.5f, 0, 2, {{1.5f, 0.375f}, {3, 0.5f}}},
      // Nothing before the start age.
      {1, 2, 1, {{1, 0}, {2, 0}, {2.5f, 0.5f}, {3, 1}, {5, 1}}},
      // A duration that is not positive gives it all at the first step past the start.
      {0.5f, 1, 0, {{1, 0}, {1.25f, 0.5f}, {9, 0.5f}}},
      {-0.5f, 1, -3, {{1.25f, -0.5f}, {9, -0.5f}}},
      {0.5f, 1, kNaN, {{1.25f, 0.5f}, {9, 0.5f}}},
      {kNaN, 0, 1, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " " << c.start << " " << c.duration);
    Particle p({0, 0, 0});
    p.channels[2] = 0;
    // One routine serves all ages of a case, because it has to remember how much it has already
    // given.
    IPR_Increment inc(c.amount, c.start, c.duration);
    EXPECT_EQ(inc.Index(), 2);
    for (const auto& [age, channel] : c.ageToChannel) {
      p.channels[0] = age;
      EXPECT_TRUE(inc.Apply(0.1f, p));
      // Exact comparison works because the expected values are binary fractions.
      EXPECT_EQ(p.channels[2], channel) << "age " << age;
    }
  }
}

TEST(IPR_IncrementM, RampsFactorSixBetweenTwoAges) {
  // The arguments are the factor before and after, then the two ages. At age 1.5, halfway from 1
  // to 2, the factor is 0.5.
  IPR_IncrementM ramp(0, 1, 1, 2);
  EXPECT_EQ(ramp.Index(), 6);
  const std::pair<float, float> table[] = {{0.5f, 0}, {1, 0}, {1.5f, 0.5f}, {2, 1}, {3, 1}};
  for (const auto& [age, factor] : table) {
    Particle p({0, 0, 0});
    p.channels[0] = age;
    // A new particle with factor 6 at 1 for every age keeps the last result from affecting the
    // next.
    p.factors[6] = 1;
    ramp.Apply(0, p);
    EXPECT_EQ(p.factors[6], factor) << age;
  }
  // A ramp of no length jumps at its age and never divides by zero.
  IPR_IncrementM step(0.25f, 4, 1, 1);
  Particle p({0, 0, 0});
  // At the age itself the first value, 0.25, still holds; the second, 4, applies past it.
  p.channels[0] = 1;
  step.Apply(0, p);
  EXPECT_EQ(p.factors[6], 0.25f);
  p.factors[6] = 1;
  p.channels[0] = 1.5f;
  step.Apply(0, p);
  EXPECT_EQ(p.factors[6], 4.0f);
}

TEST(Motion, DragActsOnlyWhenItComesBeforeTheKinematicRoutine) {
  // dt 0.5, k 0.5, velocity 10: the drag force is -5.
  Particle before({0, 0, 0}), after({0, 0, 0});
  before.velocity = after.velocity = {10, 0, 0};
  // Advance clears the force, then runs the routines in the order they were added, so the
  // kinematic routine sees just the forces added ahead of it.
  before.AddRoutine(MakeRoutine<IPR_AirResist>(0.5f));
  before.AddRoutine(MakeRoutine<IPR_Kinematic>());
  after.AddRoutine(MakeRoutine<IPR_Kinematic>());
  after.AddRoutine(MakeRoutine<IPR_AirResist>(0.5f));

  before.Advance(0.5f);
  // The velocity becomes 10 - 5 x 0.5 = 7.5. The position uses the velocity from before the step:
  // 10 x 0.5 - 5 x 0.25 / 2 = 4.375.
  EXPECT_EQ(before.velocity, math::Vec3(7.5f, 0, 0));
  EXPECT_EQ(before.position, math::Vec3(4.375f, 0, 0));
  after.Advance(0.5f);
  EXPECT_EQ(after.velocity, math::Vec3(10, 0, 0));
  EXPECT_EQ(after.position, math::Vec3(5, 0, 0));
  EXPECT_EQ(after.force, math::Vec3(-5, 0, 0));  // left for nobody: the next step clears it
  after.Advance(0.5f);
  EXPECT_EQ(after.velocity, math::Vec3(10, 0, 0));
  EXPECT_EQ(after.position, math::Vec3(10, 0, 0));
}

TEST(Motion, KinematicUsesAccelerationAndWindPullsTowardsTheWind) {
  Particle p({1, 2, 3});
  p.velocity = {0, 4, 0};
  p.acceleration = {0, 8, 0};
  // The wind's z is given apart from its x and y, and the last argument scales the pull.
  p.AddRoutine(MakeRoutine<IPR_Wind>(math::Vec2(6, 0), 2.0f, 0.5f));
  p.AddRoutine(MakeRoutine<IPR_Kinematic>());
  p.Advance(0.5f);
  // force = ((6, 0, 2) - (0, 4, 0)) x 0.5 = (3, -2, 1); a = (3, 6, 1).
  EXPECT_EQ(p.force, math::Vec3(3, -2, 1));
  // The acceleration is the particle's own plus the force, so y is 8 - 2 = 6. That gives a
  // velocity of 4 + 6 x 0.5 = 7 and a position of 2 + 4 x 0.5 + 6 x 0.25 / 2 = 4.75.
  EXPECT_EQ(p.velocity, math::Vec3(1.5f, 7, 0.5f));
  EXPECT_EQ(p.position, math::Vec3(1.375f, 4.75f, 3.125f));
}

TEST(IPR_Harmonic, MultipliesTheFactorAlreadyAtConstruction) {
  Particle p({0, 0, 0});
  // The age must be set before the routine is made, since the constructor already applies it once.
  p.channels[0] = 0.5f;
  IPR_Harmonic h(2.0f, p, 4, 3.0f, 0.25f, 1.0f);
  const float expected = std::cos(0.5f * 2.0f + 0.25f) * 3.0f + 1.0f;
  EXPECT_FLOAT_EQ(p.factors[4], expected);
  // Starting from 2 instead of 1 tells multiplying from overwriting.
  p.factors[4] = 2;
  h.Apply(0.1f, p);
  EXPECT_FLOAT_EQ(p.factors[4], 2 * expected);
}

TEST(OscillationSettings, ModeOneSwingsTheFactorBetweenZeroAndOne) {
  OscillationSettings s;
  s.Mode() = 1;
  const std::vector<int> r = DrawsAfter(11, 2);
  Particle p({0, 0, 0});
  s.Attach(2, p);
  EXPECT_EQ(plat::Rand(), r[1]);  // one draw: the phase
  ASSERT_EQ(p.Routines().size(), 1u);
  const float phase = r[0] / 32767.0f * 6.2831855f;
  // An amplitude of 0.5 around 0.5 keeps the factor within 0 and 1: a cosine of -1 gives 0, and 1
  // gives 1.
  EXPECT_FLOAT_EQ(p.factors[2], std::cos(phase) * 0.5f + 0.5f);

  float low = 1, high = 0;
  for (int i = 0; i < 400; ++i) {
    // The routine multiplies into the factor, so without this reset the product of earlier steps
    // would hide the swing.
    p.factors[2] = 1;
    p.channels[0] = i * 0.0625f;
    p.Routines()[0]->Apply(0.0625f, p);
    low = std::min(low, p.factors[2]);
    high = std::max(high, p.factors[2]);
  }
  EXPECT_GE(low, 0.0f);
  EXPECT_LE(high, 1.0f);
  EXPECT_LT(low, 0.01f);  // it does swing the whole way
  EXPECT_GT(high, 0.99f);
}

TEST(OscillationSettings, ModeTwoAddsNoiseAndOtherModesNothing) {
  OscillationSettings s;
  s.Mode() = 2;
  const std::vector<int> r = DrawsAfter(5, 2);
  Particle p({0, 0, 0});
  s.Attach(1, p);
  EXPECT_EQ(plat::Rand(), r[1]);
  ASSERT_EQ(p.Routines().size(), 1u);
  const auto* noise = dynamic_cast<const IPR_Perlin*>(p.Routines()[0].Get());
  ASSERT_NE(noise, nullptr);
  EXPECT_EQ(noise->Index(), 1);
  EXPECT_EQ(noise->Noise().persistence, 0.5);
  EXPECT_DOUBLE_EQ(noise->Noise().frequency, 5.0);
  EXPECT_DOUBLE_EQ(noise->Noise().amplitude, 1.0);  // 4 x 0.5, halved
  EXPECT_EQ(noise->Noise().octaves, 3);
  // The remainder keeps k at 32766 or less, so k * k is at most 1,073,610,756 and fits in 32 bits.
  // A draw of 3 gives the offset 11.
  const int32_t k = r[0] % 32767;
  EXPECT_EQ(noise->Noise().offset, k * k + 2);
  // Its first step, of 0, ran at construction.
  const float n0 = static_cast<float>(noise->Noise().Sample(0, 0));
  EXPECT_FLOAT_EQ(p.factors[1], n0 * 1.0f + 0.5f);

  // Unknown modes must not draw either, or every random value after them would change.
  for (int mode : {0, 3, -1}) {
    s.Mode() = mode;
    const std::vector<int> d = DrawsAfter(9, 1);
    Particle q({0, 0, 0});
    s.Attach(1, q);
    EXPECT_TRUE(q.Routines().empty()) << mode;
    EXPECT_EQ(plat::Rand(), d[0]) << mode;
  }
}

TEST(AbsoluteOscillationSettings, SwingsAroundZeroInSceneUnits) {
  AbsoluteOscillationSettings s;
  EXPECT_FLOAT_EQ(s.Amplitude().Result(), 100.0f);
  s.Mode() = 1;
  const std::vector<int> r = DrawsAfter(21, 1);
  Particle p({0, 0, 0});
  s.Attach(5, p);
  // Unlike the relative settings there is no 0.5 added, so the value runs from -100 to 100.
  const float phase = r[0] / 32767.0f * 6.2831855f;
  EXPECT_FLOAT_EQ(p.factors[5], std::cos(phase) * 100.0f);

  s.Mode() = 2;
  Particle q({0, 0, 0});
  s.Attach(4, q);
  const auto* noise = dynamic_cast<const IPR_Perlin*>(q.Routines()[0].Get());
  ASSERT_NE(noise, nullptr);
  // The noise amplitude is twice the setting, as with the relative kind, where 0.5 became 1.
  EXPECT_DOUBLE_EQ(noise->Noise().amplitude, 200.0);
  EXPECT_FLOAT_EQ(q.factors[4], static_cast<float>(noise->Noise().Sample(0, 0)) * 200.0f);
}

TEST(OscillationSettings, DefaultsRecordAndFixture) {
  OscillationSettings s;
  EXPECT_EQ(s.Mode().Value(), 0);
  EXPECT_EQ(s.Frequency().Value(), 50u);
  EXPECT_FLOAT_EQ(s.Frequency().Result(), 5.0f);
  EXPECT_EQ(s.Amplitude().Value(), 100u);
  // The stored value 100 means 0.5 here and 100 in the absolute kind; the scale belongs to the
  // class and isn't saved.
  EXPECT_FLOAT_EQ(s.Amplitude().Result(), 0.5f);
  AbsoluteOscillationSettings a;
  EXPECT_FLOAT_EQ(a.Frequency().Result(), 5.0f);
  EXPECT_FLOAT_EQ(a.Amplitude().Result(), 100.0f);

  // Round trip of both kinds: each keeps its own scale.
  s.Amplitude().SetValue(40u);
  s.Frequency().SetValue(7u);
  s.Mode() = 2;
  a.Amplitude().SetValue(12u);
  a.Mode() = 1;
  RoundTrip rt;
  s.Save(rt.writer);
  a.Save(rt.writer);
  // A record is three 32-bit values: amplitude, frequency, mode. The 50 is the absolute kind's
  // untouched default frequency.
  EXPECT_EQ(rt.out.Bytes(), Bytes().U32(40).U32(7).I32(2).U32(12).U32(50).I32(1).Data());
  OscillationSettings s2;
  AbsoluteOscillationSettings a2;
  // Both records come back from one stream, so reading too much or too little of the first would
  // spoil the second or leave bytes over.
  s2.Load(rt.Reader());
  a2.Load(rt.reader);
  EXPECT_EQ(rt.Left(), 0u);
  EXPECT_FLOAT_EQ(s2.Amplitude().Result(), 0.2f);
  EXPECT_FLOAT_EQ(s2.Frequency().Result(), 0.7f);
  EXPECT_EQ(s2.Mode().Value(), 2);
  EXPECT_FLOAT_EQ(a2.Amplitude().Result(), 12.0f);
  EXPECT_EQ(a2.Mode().Value(), 1);

  // Hand-made bytes: amplitude 200, frequency 30, mode 1.
  FixtureReader f(Bytes().U32(200).U32(30).I32(1));
  OscillationSettings s3;
  s3.Load(f.ar);
  EXPECT_FLOAT_EQ(s3.Amplitude().Result(), 1.0f);
  EXPECT_FLOAT_EQ(s3.Frequency().Result(), 3.0f);
  EXPECT_EQ(s3.Mode().Value(), 1);
  EXPECT_EQ(f.in.BytesLeft(), 0u);
}

// --- conditions ---------------------------------------------------------------

class Fixed : public RoutineCondition {
 public:
  // A condition with a fixed answer that counts how often it is asked. The counter belongs to the
  // test and must outlive the condition.
  Fixed(bool r, int* tests) : r_(r), tests_(tests) {}
  bool Test(float, Particle&) override {
    ++*tests_;
    return r_;
  }

 private:
  bool r_;
  int* tests_;
};

TEST(PRC_OR, TrueAtTheFirstTrueConditionFalseWhenEmpty) {
  Particle p({0, 0, 0});
  PRC_OR empty;
  EXPECT_FALSE(empty.Test(0, p));
  int tests = 0;
  PRC_OR any;
  any.Add(ZQ_SafePtr<RoutineCondition>(std::make_unique<Fixed>(false, &tests)));
  any.Add(ZQ_SafePtr<RoutineCondition>(std::make_unique<Fixed>(true, &tests)));
  any.Add(ZQ_SafePtr<RoutineCondition>(std::make_unique<Fixed>(true, &tests)));
  EXPECT_TRUE(any.Test(0, p));
  // The false and the first true condition were asked; the third was not, because the answer was
  // already known.
  EXPECT_EQ(tests, 2);
}

TEST(PRC_CrossQuad, TrueExactlyOutsideTheRectangle) {
  MediaQuad q;
  q.SetCentered(100, 50, {200, 100, 0});  // x 150..250, y 75..125
  PRC_CrossQuad outside(q);
  EXPECT_EQ(outside.Size(), 4u);
  struct Case {
    math::Vec3 at;
    bool outside;
  };
  const Case cases[] = {
      {{200, 100, 0}, false}, {{151, 76, 0}, false},  {{249, 124, 0}, false},
      {{149, 100, 0}, true},  {{251, 100, 0}, true},  {{200, 74, 0}, true},
      {{200, 126, 0}, true},  {{0, 0, 0}, true},      {{300, 200, 0}, true},
      // On an edge or a corner is still inside.
      {{150, 100, 0}, false}, {{250, 100, 0}, false}, {{200, 75, 0}, false},
      {{200, 125, 0}, false}, {{150, 75, 0}, false},  {{250, 125, 0}, false},
  };
  for (const Case& c : cases) {
    Particle p({c.at.x, c.at.y, 0});
    // Factors 4 and 5 move the drawn centre away from the position, so they are zeroed to test the
    // position alone.
    p.factors[4] = p.factors[5] = 0;  // drawn at the position
    EXPECT_EQ(outside.Test(0, p), c.outside) << c.at.x << ", " << c.at.y;
  }
  // The drawn centre counts, not the position.
  Particle p({245, 100, 0});
  p.direction = {1, 0, 0};
  // The position, x = 245, is inside, but factor 4 moves the centre 10 along the direction to 255,
  // past the edge at 250.
  p.factors[4] = 10;
  p.factors[5] = 0;
  EXPECT_TRUE(outside.Test(0, p));
}

// --- paths ---------------------------------------------------------------

SplinePath Straight(float length) {
  SplinePath path;
  path.AppendPoint(DX_SmartPnt({0, 0, 0}), nullptr);
  path.AppendPoint(DX_SmartPnt({length, 0, 0}), nullptr);
  // The curve is made from the points, so it is rebuilt after the last one is added.
  path.RebuildCurve();
  return path;
}

TEST(PathRoutines, TrackerMovesAlongBesideAndEndsAtThePathsEnd) {
  SplinePath path = Straight(100);
  UINTSclaleTo<float> speed;
  speed.SetValue(10u);
  MediaParamT<unsigned> width(5u);
  const std::vector<int> r = DrawsAfter(3, 1);
  IPR_PathTracker tracker(path, speed, width, 0.5f);
  // With jitter 0.5 the drawn part lies between 0.5 and 1, so the factor lies between 1 and 1.5.
  // With jitter 1 the draw cancels out and the factor is 1.
  EXPECT_FLOAT_EQ(tracker.SpeedFactor(), 2 - (r[0] / 32767.0f * 0.5f + 0.5f));
  EXPECT_NEAR(tracker.GetLifetime(), 100, 1e-3);

  IPR_PathTracker steady(path, speed, width, 1.0f);  // jitter 1: factor 1
  EXPECT_EQ(steady.SpeedFactor(), 1.0f);
  Particle p({0, 0, 0});
  p.channels[6] = 1;
  ASSERT_TRUE(steady.Apply(2.0f, p));
  // The age of a path particle is distance: 2 s at speed 10 makes 20, which is also its x on this
  // straight path.
  EXPECT_FLOAT_EQ(p.Age(), 20.0f);
  EXPECT_NEAR(p.position.x, 20, 1e-3);
  EXPECT_NEAR(p.position.y, -5, 1e-3);  // beside the path by factor 6 x channel 6 x width
  EXPECT_GT(p.velocity.x, 0);
  // The tracker sees the new speed, so it refers to the caller's parameter, which must outlive it.
  // The distance would now be 20 + 100 = 120, past the path's 100.
  speed.SetValue(100u);  // read at every step
  EXPECT_FALSE(steady.Apply(1.0f, p));
}

TEST(PathRoutines, ConstPathLivesWhileTheDistanceIsWithinThePath) {
  SplinePath path = Straight(30);
  UINTSclaleTo<float> speed;
  speed.SetValue(16u);
  Particle p({0, 0, 0});
  p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstPath>(path, speed));
  EXPECT_TRUE(p.Advance(1.0f));
  // The first second covers 16 of 30; the second would reach 32 and ends the particle.
  EXPECT_EQ(p.Age(), 16.0f);
  EXPECT_NEAR(p.AgeRoutine()->GetLifetime(), 30, 1e-3);
  EXPECT_FALSE(p.Advance(1.0f));

  // Exactly at its distance it still lives; a step beyond ends it.
  IPR_ConstDistance atLimit(20.0f, speed);
  Particle r({0, 0, 0});
  // 16 x 1.25 is exactly 20, so the limit itself is tested without rounding.
  ASSERT_TRUE(atLimit.Apply(1.25f, r));
  EXPECT_EQ(r.Age(), 20.0f);
  EXPECT_FALSE(atLimit.Apply(0.001f, r));

  // An infinite distance is never passed, however long the particle moves.
  IPR_ConstDistance forever(std::numeric_limits<float>::infinity(), speed);
  Particle q({0, 0, 0});
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(forever.Apply(10.0f, q));
}

TEST(PathRoutines, PathPointsPlaceByAgeAndByIndex) {
  SplinePath path = Straight(100);
  ZQ_SafePtr<PathCursor> cursor = path.CreateCursor();
  MediaParamT<unsigned> width(4u);
  IPR_PathPoint byAge(cursor, width);
  IPR_IndexedPathPoint byIndex(cursor, width);
  // Three holders share the cursor: this test and the two routines.
  EXPECT_EQ(cursor.Count(), 3);

  Particle p({0, 0, 0});
  p.channels[0] = 50;
  p.channels[6] = -0.5f;
  ASSERT_TRUE(byAge.Apply(0, p));
  EXPECT_NEAR(p.position.x, 50, 1e-3);
  // Channel 6 at -0.5 times width 4 is -2, and a negative amount lies on the side of positive y.
  EXPECT_NEAR(p.position.y, 2, 1e-3);
  // Placing by age also records the cursor's index in the particle; placing by index starts from
  // that field.
  EXPECT_EQ(p.pathIndex, cursor->Index());
  EXPECT_GT(p.pathIndex, 0);
  p.channels[0] = 101;
  EXPECT_FALSE(byAge.Apply(0, p));

  Particle q({0, 0, 0});
  // The last record is the end of the path, so x must be 100.
  q.pathIndex = static_cast<int32_t>(path.Records().size()) - 1;
  ASSERT_TRUE(byIndex.Apply(0, q));
  EXPECT_NEAR(q.position.x, 100, 1e-3);

  // Without a cursor there is nowhere to put the particle.
  UINTSclaleTo<float> none;
  IPR_PathPoint lost(ZQ_SafePtr<PathCursor>(), none);
  EXPECT_FALSE(lost.Apply(0, q));
  IPR_IndexedPathPoint lostToo(ZQ_SafePtr<PathCursor>(), none);
  EXPECT_FALSE(lostToo.Apply(0, q));
}

TEST(ParamRef, ReadsAScaledResultOrAPlainValueAtEveryCall) {
  UINTSclaleTo<float> scaled;
  scaled.SetScaleOffset(0.5f, 1.0f);
  scaled.SetValue(4u);
  MediaSpeedParam speed;
  MediaParamT<unsigned> plain(7u);
  // The references follow their parameters, so later changes show through. One made without a
  // parameter reads as 0.
  const ParamRef a(scaled), b(plain), c(speed), none;
  // 4 x 0.5 + 1 = 3, and after the change 8 x 0.5 + 1 = 5.
  EXPECT_EQ(a.Value(), 3.0f);
  EXPECT_EQ(b.Value(), 7.0f);
  EXPECT_EQ(c.Value(), 1.0f);
  EXPECT_EQ(none.Value(), 0.0f);
  scaled.SetValue(8u);
  plain.SetValue(9u);
  EXPECT_EQ(a.Value(), 5.0f);
  EXPECT_EQ(b.Value(), 9.0f);
}

}  // namespace
