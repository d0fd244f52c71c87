/*
 * Checks how many particles a step owes and where they are placed, and then both together through
 * EmitFromPair. The counters keep time or a fraction between calls, so several tests feed one
 * counter a run of steps and compare the whole run. Tests of random placement seed the generator,
 * note the draws, seed again and work out the expected values from the same draws, which makes the
 * order of the draws part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "particles/core/emitters.h"
#include "platform/random.h"
#include "scene/render/render_context.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Maps a draw of 0..32767 to 0..1. Some results are compared exactly, so the expected values must
// use the same float arithmetic as the code under test.
float Unit(int r) { return static_cast<float>(r) / 32767.0f; }

std::vector<int> DrawsAfter(unsigned seed, int n) {
  plat::SRand(seed);
  std::vector<int> r;
  for (int i = 0; i < n; ++i) r.push_back(plat::Rand());
  // Seeding again rewinds the generator. Call this right before the code under test, because a
  // draw in between would shift the values.
  plat::SRand(seed);
  return r;
}

// The counter is changed by the calls: what one step leaves over counts towards the next.
std::vector<int32_t> Counts(TPX_ImetterCaunter& counter, float dt, int steps) {
  std::vector<int32_t> counts;
  for (int i = 0; i < steps; ++i) counts.push_back(counter.CountToEmit(dt));
  return counts;
}

// --- counters ----------------------------------------------------------------

TEST(TPX_EvenImitter, DefaultRateGivesTwoPerTenthOfASecond) {
  TPX_EvenImitter even;
  EXPECT_FLOAT_EQ(even.Rate().Result(), 20.0f);
  EXPECT_EQ(Counts(even, 0.1f, 20), std::vector<int32_t>(20, 2));
}

// A step owes about 0.2 of a particle, so one falls due about every five steps. The first comes at
// step 6 and not 5, so a change in how the carry is summed or compared can move the whole series.
TEST(TPX_EvenImitter, SmallStepsCarryTheFractionInSinglePrecision) {
  TPX_EvenImitter even;
  std::vector<int> emitting;
  int total = 0;
  for (int step = 1; step <= 51; ++step) {
    const int32_t n = even.CountToEmit(0.01f);
    ASSERT_LE(n, 1);
    if (n == 1) emitting.push_back(step);
    total += n;
  }
  // The first on the sixth step, then one on every fifth.
  std::vector<int> expected;
  for (int step = 6; step <= 51; step += 5) expected.push_back(step);
  EXPECT_EQ(emitting, expected);
  EXPECT_EQ(total, 10);
}

TEST(TPX_EvenImitter, RateZeroNeverEmitsAndKeepsItsCarry) {
  TPX_EvenImitter even;
  even.Rate().SetValue(0u);
  // A carry other than zero shows that a rate of zero neither spends nor clears it.
  even.SetCarry(0.3f);
  EXPECT_EQ(Counts(even, 0.2f, 10), std::vector<int32_t>(10, 0));
  EXPECT_EQ(even.Carry(), 0.3f);
}

TEST(TPX_EvenImitter, AHugeRateIsCappedAndNeverOverflows) {
  TPX_EvenImitter even;
  even.Rate().SetValue(0xFFFFFFFFu);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(even.CountToEmit(0.2f), kMaxParticles);
    EXPECT_TRUE(std::isfinite(even.Carry()));
  }
  TPX_EvenImitter huge;
  huge.Rate().SetValue(100u);
  // An enormous step must end at the cap too. The NaN step after it has to be caught before any
  // conversion, since turning a NaN into an integer is undefined in C++.
  EXPECT_EQ(huge.CountToEmit(std::numeric_limits<float>::max()), kMaxParticles);
  EXPECT_EQ(huge.CountToEmit(kNaN), 0);
}

TEST(TPX_RndImitter, FirstStepThenOnePerDrawnInterval) {
  TPX_RndImitter rnd;
  EXPECT_EQ(rnd.Lower().Value(), 0.5f);
  EXPECT_EQ(rnd.Upper().Value(), 1.5f);
  EXPECT_EQ(rnd.CountToEmit(0.0f), 0);  // no time has passed

  // Emission times: 0, then the running sum of the drawn intervals.
  const std::vector<int> r = DrawsAfter(17, 64);
  // The 64 intervals last at least 0.5 s each and so reach 32 s, past the 20 s tested; the list of
  // times can't run out.
  std::vector<float> times{0.0f};
  for (int v : r) times.push_back(times.back() + (Unit(v) * (1.5f - 0.5f) + 0.5f));
  const float dt = 0.25f;
  size_t due = 0;
  int total = 0;
  for (int step = 1; step <= 80; ++step) {
    const float t = step * dt;  // exact in binary
    int expected = 0;
    // The comparison is strict: a particle due exactly at t waits for the next step. Step 1 ends
    // at 0.25 s and passes time 0 but not the second time, which is 0.5 s at the earliest.
    while (due < times.size() && t > times[due]) {
      ++due;
      ++expected;
    }
    const int32_t n = rnd.CountToEmit(dt);
    ASSERT_EQ(n, expected) << "step " << step;
    if (step == 1) {
      EXPECT_EQ(n, 1);
    }
    total += n;
  }
  // The longest gap fits 13 times (13 x 1.5 = 19.5), the shortest 40 times; the first particle
  // makes that 14 and 41.
  EXPECT_GE(total, 14);  // 20 s at 0.5 to 1.5 s apart, plus the first
  EXPECT_LE(total, 41);

  // Several intervals ending within one step give several particles.
  TPX_RndImitter burst;
  // Equal bounds fix the interval at 0.1 s. Particles are due at 0, 0.1 and so on to 0.9, which
  // makes ten; the next isn't due before the step ends.
  burst.Lower() = 0.1f;
  burst.Upper() = 0.1f;
  EXPECT_EQ(burst.CountToEmit(1.0f), 10);
}

TEST(TPX_RndImitter, BoundsThatCannotAdvanceGiveOnePerCall) {
  // Intervals that are zero, negative or NaN would not move the next time forward, and a loop
  // waiting for it to pass the clock would not end.
  const std::pair<float, float> cases[] = {{0, 0}, {-1, -1}, {kNaN, 1}, {1, kNaN}, {0, -1}};
  for (const auto& [lower, upper] : cases) {
    SCOPED_TRACE(testing::Message() << lower << " " << upper);
    TPX_RndImitter rnd;
    rnd.Lower() = lower;
    rnd.Upper() = upper;
    EXPECT_EQ(Counts(rnd, 0.1f, 5), std::vector<int32_t>(5, 1));
    EXPECT_TRUE(std::isfinite(rnd.NextTime()));
  }
  // A positive interval too small to move the next time counts up to the cap.
  TPX_RndImitter tiny;
  // Near 1000 neighbouring floats lie about 0.00006 apart, so adding 1e-30 leaves the time at 1000
  // and the cap has to end the count.
  tiny.Lower() = 1e-30f;
  tiny.Upper() = 1e-30f;
  tiny.SetTimes(1000.0f, 1000.0f);
  EXPECT_EQ(tiny.CountToEmit(1.0f), kMaxParticles);
}

// --- geometries ----------------------------------------------------------------

std::vector<math::Vec3> Positions(const ParticleList& list) {
  std::vector<math::Vec3> out;
  for (const auto& p : list) out.push_back(p->position);
  return out;
}

TEST(TPX_PointImitter, EveryParticleAtThePointAndTheCountClamped) {
  TPX_PointImitter point;
  point.Point() = math::Vec3(3, 4, 5);
  ParticleList out;
  // This particle must be gone afterwards: CreateParticles replaces what the list holds.
  out.SpawnAt({9, 9, 9});
  point.CreateParticles(out, 3);
  EXPECT_EQ(Positions(out), std::vector<math::Vec3>(3, math::Vec3(3, 4, 5)));
  for (const auto& p : out) {
    EXPECT_EQ(p.Count(), 1);  // the list is their only holder
    EXPECT_EQ(p->channels[1], 1.0f);
  }
  point.CreateParticles(out, -5);
  EXPECT_TRUE(out.Empty());
  point.CreateParticles(out, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(out.Size(), static_cast<size_t>(kMaxParticles));
}

TEST(TPX_PointImitter, PlaceAtScreenCentreStoresQuietly) {
  RenderContext context;
  ScopedRenderContext slot(&context);
  // The expected centre is half of the 640 x 480 picture, not of the 1920 x 1080 view.
  context.SetupView(0, 0, 1920, 1080, 1000, 1000, 640, 480, kPictureFit, false);
  TPX_PointImitter point;
  struct Watch final : MediaControl {
    int calls = 0;
    void OnParamChanged(MediaControl*) override { ++calls; }
  } watch;
  point.Point().AddControl(&watch);
  point.PlaceAtScreenCentre();
  EXPECT_EQ(point.Point().Value(), math::Vec3(320, 240, 0));
  EXPECT_EQ(watch.calls, 0);
  // The watcher is destroyed before the point, so it has to be detached first.
  point.Point().RemoveControl(&watch);
}

TEST(TPX_RectImitter, SpansTheBoxEitherWayRoundDrawingYFirst) {
  TPX_RectImitter rect;
  rect.Rect().Corner(0).Store({100, 50, 7});
  rect.Rect().Corner(3).Store({20, 10, 7});  // left of and above corner 0
  const std::vector<int> r = DrawsAfter(23, 4);
  ParticleList out;
  rect.CreateParticles(out, 2);
  const std::vector<math::Vec3> at = Positions(out);
  ASSERT_EQ(at.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // Each particle takes two draws, y and then x. A draw of 0 gives y = 50 and the largest gives
    // 10; the negative span handles corners given the other way round.
    EXPECT_EQ(at[i].y, Unit(r[2 * i]) * (10.0f - 50.0f) + 50.0f);
    EXPECT_EQ(at[i].x, Unit(r[2 * i + 1]) * (20.0f - 100.0f) + 100.0f);
    EXPECT_EQ(at[i].z, 0.0f);
  }
  rect.CreateParticles(out, 200);
  for (const math::Vec3& p : Positions(out)) {
    EXPECT_GE(p.x, 20.0f);
    EXPECT_LE(p.x, 100.0f);
    EXPECT_GE(p.y, 10.0f);
    EXPECT_LE(p.y, 50.0f);
  }
}

TEST(TPX_CircleImitter, RadiusThenAngleAroundThePoint) {
  TPX_CircleImitter circle;
  circle.Point() = math::Vec3(10, 20, 0);
  circle.SetDiameter(8);
  const std::vector<int> r = DrawsAfter(31, 6);
  ParticleList out;
  circle.CreateParticles(out, 3);
  const std::vector<math::Vec3> at = Positions(out);
  ASSERT_EQ(at.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The radius is drawn evenly from 0 to half the diameter, so particles lie denser near the
    // centre.
    const float length = Unit(r[2 * i]) * 4.0f;
    const float angle = Unit(r[2 * i + 1]) * 360.0f * math::kPi / 180.0f;
    EXPECT_NEAR(at[i].x, 10 + length * std::cos(angle), 1e-4);
    EXPECT_NEAR(at[i].y, 20 - length * std::sin(angle), 1e-4);  // counter-clockwise on screen
  }
}

TEST(TPX_SectorImitter, WidthZeroPutsEveryParticleOnOneRay) {
  TPX_SectorImitter sector;
  sector.Point() = math::Vec3(100, 100, 0);
  sector.Sector().SetValue(30u);
  sector.Radius().SetValue(50u);
  const std::vector<int> r = DrawsAfter(41, 40);
  ParticleList out;
  sector.CreateParticles(out, 20);
  const std::vector<math::Vec3> at = Positions(out);
  const float c = std::cos(30.0f * math::kPi / 180.0f), s = std::sin(30.0f * math::kPi / 180.0f);
  for (int i = 0; i < 20; ++i) {
    const float length = Unit(r[2 * i]) * 50.0f;  // the angle's draw follows
    EXPECT_NEAR(at[i].x, 100 + length * c, 1e-3) << i;
    EXPECT_NEAR(at[i].y, 100 - length * s, 1e-3) << i;
  }

  // An angle past a full turn is the same direction; the arc spans ± width / 2.
  TPX_SectorImitter wide;
  // 390 degrees is 30 after a full turn, and a width of 60 reaches 30 to each side: 0 to 60.
  wide.Sector().SetValue(390u);
  wide.Sector().Width().SetValue(60u);
  wide.Radius().SetValue(10u);
  ParticleList arc;
  wide.CreateParticles(arc, 100);
  for (const math::Vec3& p : Positions(arc)) {
    // Screen y grows downwards, so it is negated to get a counter-clockwise angle.
    const float deg = std::atan2(-p.y, p.x) * 180.0f / math::kPi;
    EXPECT_GE(deg, -1e-3f);
    EXPECT_LE(deg, 60.0f + 1e-3f);
    EXPECT_LE(std::hypot(p.x, p.y), 10.0f + 1e-4f);
  }
}

TEST(TPX_SectorImitter, AWidthPastTheWholeCircleFillsItEvenly) {
  TPX_SectorImitter sector;
  sector.Point() = math::Vec3(0, 0, 0);
  sector.Sector().SetValue(0u);
  sector.Sector().Width().SetValue(540u);
  sector.Radius().SetValue(100u);
  plat::SRand(9);
  ParticleList out;
  sector.CreateParticles(out, 20000);
  int quadrant[4] = {};
  // Bit 0 marks x below zero and bit 1 y below zero, so (-1, -1) counts in quadrant 3.
  for (const math::Vec3& p : Positions(out)) ++quadrant[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
  // About 5,000 each (one standard deviation is about 61); a width taken
  // unclamped puts twice as many in one half as in the other.
  for (int q = 0; q < 4; ++q) {
    // The margin of 300 is nearly five standard deviations, and the fixed seed makes the counts
    // repeatable.
    EXPECT_GT(quadrant[q], 4700) << q;
    EXPECT_LT(quadrant[q], 5300) << q;
  }
}

TEST(EmitFromPair, TheCounterSaysHowManyTheGeometryPlaces) {
  TPX_PointImitter point;
  point.Point() = math::Vec3(1, 1, 0);
  TPX_EvenImitter even;
  ParticleList out;
  EmitFromPair(point, even, out, 0.1f);
  EXPECT_EQ(out.Size(), 2u);
  // A step of no time owes nothing, yet the two earlier particles must leave the list.
  EmitFromPair(point, even, out, 0.0f);
  EXPECT_TRUE(out.Empty());
}

}  // namespace
