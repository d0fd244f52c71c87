// The rain on glass: its routines alone (landing, running, merging), the
// system as a slide runs it (which drops run, the glass border, the bounds
// of its emission), and the pair pass against a plain sweep over the
// layouts a pane of drops takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "particles/core/inner_routines.h"
#include "particles/systems/rain_on_glass.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

void ExpectNear(math::Vec3 v, math::Vec3 want, float eps, const std::string& what) {
  EXPECT_NEAR(v.x, want.x, eps) << what;
  EXPECT_NEAR(v.y, want.y, eps) << what;
  EXPECT_NEAR(v.z, want.z, eps) << what;
}

// The atlas quadrant a drop shows: 0 top left .. 3 bottom right.
int Quadrant(const Particle& p) { return (p.texTransform[2] > 0.0f ? 1 : 0) + (p.texTransform[3] > 0.0f ? 2 : 0); }

ZQ_SafePtr<Particle> Drop(math::Vec3 at, float size, uint32_t flags = 0) {
  ZQ_SafePtr<Particle> p = MakeSafe<Particle>(at);
  p->channels[1] = size;
  p->flags = flags;
  return p;
}

// --- the routines alone ------------------------------------------------------------

TEST(RainRoutines, MergingDropsAddTheirVolumesUpToTheCapAndTheSurvivorRuns) {
  const struct {
    float p, q, merged;
  } cases[] = {{0.8f, 0.8f, 1.00794f}, {1.3f, 1.3f, 1.3f}, {0.5f, 1.0f, 1.04004f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    ZQ_SafePtr<Particle> p = Drop({0, 0, 0}, c.p, rain::kRunning);
    p->velocity = {3, 4, 0};
    p->acceleration = {0, 9, 0};
    ZQ_SafePtr<Particle> q = Drop({10, 0, 0}, c.q);
    q->texTransform[2] = q->texTransform[3] = 0.5f;
    q->orientation = math::RotationZ(1.0f);
    PRA_RainMerge merge;
    EXPECT_FALSE(merge.Execute(*p, q)) << "p stops looking";
    EXPECT_EQ(p->flags & rain::kAbsorbed, rain::kAbsorbed);
    EXPECT_EQ(p->velocity, math::Vec3());
    EXPECT_EQ(p->acceleration, math::Vec3());
    ASSERT_EQ(p->Routines().size(), 1u);
    EXPECT_EQ(q.Count(), 2) << "the routine holds the other drop";

    EXPECT_FALSE(p->Advance(0.2f)) << "merged in one step longer than the merge";
    EXPECT_NEAR(q->channels[1], c.merged, 1e-5f);
    EXPECT_TRUE(q->flags & rain::kRunning);
    EXPECT_EQ(Quadrant(*q), 0);
    EXPECT_EQ(q->texTransform[0], 0.5f);
    EXPECT_EQ(q->texTransform[1], 0.5f);
    EXPECT_EQ(q->orientation, math::Matrix::Identity());
  }
}

TEST(RainRoutines, PairsWithALandingOrMergingDropAreLeftAlone) {
  PRA_RainMerge merge;
  for (uint32_t busy : {rain::kAbsorbed, rain::kLanding}) {
    ZQ_SafePtr<Particle> p = Drop({0, 0, 0}, 1.0f, busy), q = Drop({0, 0, 0}, 1.0f);
    EXPECT_FALSE(merge.Execute(*p, q)) << "p busy: stop looking for p";
    EXPECT_TRUE(merge.Execute(*q, p)) << "q busy: go on with the next";
    EXPECT_TRUE(p->Routines().empty());
    EXPECT_TRUE(q->Routines().empty());
  }
}

TEST(RainRoutines, AnAbsorbedDropSlidesAndFadesIntoTheOtherAndEndsWhenItsTimeIsUsedUp) {
  ZQ_SafePtr<Particle> q = Drop({100, 50, 0}, 1.0f);
  {
    ZQ_SafePtr<Particle> p = Drop({0, 50, 0}, 1.0f);
    IPR_RainMerge merge(q, 0.1f);
    EXPECT_TRUE(merge.Apply(0.05f, *p));
    EXPECT_FLOAT_EQ(p->channels[2], 0.5f);
    ExpectNear(p->position, {50, 50, 0}, 1e-4f, "halfway");
    EXPECT_FALSE(merge.Apply(0.06f, *p)) << "dies in the step longer than what is left";
  }
  // 0.05 + 0.05 use 0.1 up exactly; a step of 0 after them ends the merge.
  q->channels[1] = 1.0f;
  ZQ_SafePtr<Particle> p = Drop({0, 50, 0}, 1.0f);
  IPR_RainMerge merge(q, 0.1f);
  EXPECT_TRUE(merge.Apply(0.05f, *p));
  EXPECT_TRUE(merge.Apply(0.05f, *p));
  EXPECT_FLOAT_EQ(p->channels[2], 0.0f);
  ExpectNear(p->position, {100, 50, 0}, 1e-4f, "at the other drop");
  EXPECT_FALSE(merge.Apply(0.0f, *p));
  EXPECT_TRUE(std::isfinite(p->channels[2]));
  EXPECT_NEAR(q->channels[1], std::cbrt(2.0f), 1e-5f);
}

TEST(RainRoutines, ALandingDropSlidesOntoItsSpotFadingInAndStaysWhereTheLastSlideLeftIt) {
  Particle p({50, 300, 0});
  IPR_RainFall fall(p, math::Vec3(0, 1, 0) * 20.0f);
  EXPECT_EQ(p.flags, rain::kLanding);
  EXPECT_EQ(fall.Spot(), math::Vec3(50, 300, 0));
  ExpectNear(p.position, {50, 100, 0}, 1e-4f, "ten offsets back");
  EXPECT_EQ(p.channels[2], 0.0f);

  EXPECT_TRUE(fall.Apply(0.075f, p));
  ExpectNear(p.position, {50, 200, 0}, 1e-3f, "halfway");
  EXPECT_NEAR(p.channels[2], 0.5f, 1e-6f);
  EXPECT_TRUE(p.flags & rain::kLanding);

  EXPECT_TRUE(fall.Apply(0.075f, p));
  EXPECT_EQ(p.flags, 0u) << "landed";
  EXPECT_EQ(p.channels[2], 1.0f);
  ExpectNear(p.position, {50, 200, 0}, 1e-3f, "never snapped to the spot");

  // Steps of a third of the time: two thirds of the way left each, then half.
  Particle r({50, 300, 0});
  IPR_RainFall thirds(r, math::Vec3(0, 1, 0) * 20.0f);
  EXPECT_TRUE(thirds.Apply(0.05f, r));
  ExpectNear(r.position, {50, 300.0f - 200.0f * 2.0f / 3.0f, 0}, 1e-3f, "a third of the way");
  EXPECT_NEAR(r.channels[2], 1.0f / 3.0f, 1e-6f);
  EXPECT_TRUE(thirds.Apply(0.05f, r));
  ExpectNear(r.position, {50, 300.0f - 200.0f / 3.0f, 0}, 1e-3f, "two thirds of the way");
  EXPECT_NEAR(r.channels[2], 2.0f / 3.0f, 1e-6f);
  EXPECT_TRUE(r.flags & rain::kLanding);

  // Landed for good: opaque at every later step, unless it is merging.
  p.channels[2] = 0.3f;
  EXPECT_TRUE(fall.Apply(0.0f, p));
  EXPECT_EQ(p.channels[2], 1.0f);
  p.flags = rain::kAbsorbed;
  p.channels[2] = 0.3f;
  EXPECT_TRUE(fall.Apply(0.1f, p));
  EXPECT_EQ(p.channels[2], 0.3f);
}

// Steps of the drop's running, then its motion, as a drop's routines do.
void RunSteps(IPR_RainDynamic& dynamic, Particle& p, int steps, float dt = 0.01f) {
  IPR_Kinematic kinematic;
  for (int i = 0; i < steps; ++i) {
    dynamic.Apply(dt, p);
    kinematic.Apply(dt, p);
  }
}

TEST(RainRoutines, ARunningDropSlowsWithItsSizeNeverRunsBackAndDriesDownToTheFloor) {
  plat::SRand(3);
  // Run speed 0: friction only, which a drop above 1.0 does not feel.
  IPR_RainDynamic still(math::Vec3{});
  EXPECT_GE(still.Friction(), 1.0f);
  EXPECT_LE(still.Friction(), 20.0f);
  EXPECT_GE(still.Interval(), 0.1f);
  EXPECT_LE(still.Interval(), 1.0f);
  Particle small({0, 0, 0});
  small.flags = rain::kRunning;
  small.velocity = {0, 50, 0};
  RunSteps(still, small, 800);
  EXPECT_LT(math::Length(small.velocity), 0.5f) << "comes to rest";
  Particle big({0, 0, 0});
  big.flags = rain::kRunning;
  big.channels[1] = 1.2f;
  big.velocity = {0, 50, 0};
  RunSteps(still, big, 10);
  EXPECT_EQ(big.velocity, math::Vec3(0, 50, 0)) << "keeps its velocity";
  EXPECT_LT(big.channels[1], 1.2f) << "losing water as it runs";

  IPR_RainDynamic down(math::Vec3{0, 10, 0});
  // Below 1.0 the friction grows as one over the size cubed.
  for (const float size : {0.8f, 0.5f, 1.0f}) {
    Particle p({0, 0, 0});
    p.flags = rain::kRunning;
    p.channels[1] = size;
    p.velocity = {0, 5, 0};
    down.Apply(0.0f, p);
    EXPECT_NEAR(p.acceleration.y, 10.0f - 5.0f * down.Friction() / (size * size * size), 1e-3f) << size;
    EXPECT_EQ(p.acceleration.x, 0.0f) << size;
  }
  Particle back({0, 0, 0});
  back.flags = rain::kRunning;
  back.velocity = {0, -5, 0};
  down.Apply(0.01f, back);
  EXPECT_EQ(back.velocity, math::Vec3());
  EXPECT_EQ(back.acceleration, math::Vec3());

  // However fast, one step dries it only down to 0.7; a smaller drop keeps
  // its size.
  Particle fast({0, 0, 0});
  fast.flags = rain::kRunning;
  fast.channels[1] = 1.3f;
  fast.velocity = {0, 1e7f, 0};
  down.Apply(0.1f, fast);
  EXPECT_EQ(fast.channels[1], 0.7f);
  Particle dry({0, 0, 0});
  dry.flags = rain::kRunning;
  dry.channels[1] = 0.6f;
  dry.velocity = {0, 1e3f, 0};
  down.Apply(0.1f, dry);
  EXPECT_EQ(dry.channels[1], 0.6f);

  // Not running, landing or merging: nothing at all.
  for (uint32_t flags : {0u, rain::kRunning | rain::kLanding, rain::kRunning | rain::kAbsorbed}) {
    Particle p({0, 0, 0});
    p.flags = flags;
    p.velocity = {0, -5, 0};
    down.Apply(0.1f, p);
    EXPECT_EQ(p.velocity, math::Vec3(0, -5, 0)) << flags;
    EXPECT_EQ(p.acceleration, math::Vec3()) << flags;
  }
}

// --- the system ------------------------------------------------------------------

// A glass of (0, 0) - (300, 180), kept; drops of size s; no rate, so no
// warm-up drop, until a test sets one on the clone.
ZQ_RainOnGlass Rain(unsigned size = 4) {
  ZQ_RainOnGlass r;
  r.Glass().Rect().SetCentered(300, 180, math::Vec3(150, 90, 0));
  r.Counter().Rate().SetValue(0u);
  r.Appearance().Size().Store(size);
  return r;
}

using RainSystem = SystemTest;

TEST_F(RainSystem, AttachingSetsTheChannelsAsSizeAndAlphaAndANewSystemCoversTheScreen) {
  ZQ_RainOnGlass document = Rain();
  document.SetKeepGuid(false);
  RunningSystem<ZQ_RainOnGlass> run(document);
  const uint32_t flags = run->Appearance().Flags();
  EXPECT_TRUE(flags & ParticleAppearance::kFlagSizeIsChannel);
  EXPECT_TRUE(flags & ParticleAppearance::kFlagAlphaIsChannel);
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  EXPECT_EQ(run->Glass().Rect().Corner(0).Value(), math::Vec3(0, 0, 0));
  EXPECT_EQ(run->Glass().Rect().Corner(3).Value(), math::Vec3(320, 180, 0));
  EXPECT_FLOAT_EQ(run->GetWarmUpTime(), 15.0f);
  ASSERT_TRUE(run->InteractionRoutine());
  EXPECT_FALSE(document.InteractionRoutine()) << "the clone built its own";

  // Every copy, and every drop, shares the one border routine.
  run->Counter().Rate().SetValue(1000u);
  run.Emit(0.1f);
  ASSERT_EQ(run->Particles().Size(), 20u);
  for (const ParticleList::Holder& p : run->Particles()) {
    ASSERT_EQ(p->Routines().size(), 4u);
    EXPECT_EQ(p->Routines()[3].Get(), run->InteractionRoutine().Get());
  }
  std::unique_ptr<TPX_ParticleSystemCtrl> copy = run->Clone();
  EXPECT_EQ(static_cast<ZQ_RainOnGlass&>(*copy).InteractionRoutine().Get(), run->InteractionRoutine().Get());
}

TEST_F(RainSystem, QuadrantZeroDropsRunAsSoonAsTheyLandTheOthersOnlyAfterAMerge) {
  ZQ_RainOnGlass document = Rain(2);
  document.RunSpeed().SetValue(100u);
  document.RunDirection().SetValue(270u);
  document.Appearance().InitialAngle().Store(30u);
  document.Appearance().AngleSpread().Store(20u);
  RunningSystem<ZQ_RainOnGlass> run(document, 5);
  run->Counter().Rate().SetValue(1000u);  // 200 a second
  EXPECT_TRUE(run.Emit(0.2f).Empty()) << "the new drops are not handed back";
  run->Counter().Rate().SetValue(0u);
  const size_t n = run->Particles().Size();
  ASSERT_EQ(n, 40u);
  int running = 0;
  for (const ParticleList::Holder& p : run->Particles()) {
    const bool zero = Quadrant(*p) == 0;
    EXPECT_EQ((p->flags & rain::kRunning) != 0, zero);
    EXPECT_TRUE(p->flags & rain::kLanding);
    EXPECT_EQ(p->channels[2], 0.0f);
    EXPECT_EQ(p->texTransform[0], 0.5f);
    if (zero) {
      EXPECT_EQ(p->channels[1], 1.0f);
      EXPECT_EQ(p->orientation, math::RotationZ(30.0f * math::kPi / 180.0f));
    } else {
      EXPECT_GE(p->channels[1], 0.5f);
      EXPECT_LE(p->channels[1], 0.8f);
      // 30 ± 20, whole degrees.
      const float angle = std::atan2(p->orientation.m[0][1], p->orientation.m[0][0]) * 180.0f / math::kPi;
      EXPECT_GE(angle, 9.99f);
      EXPECT_LE(angle, 50.01f);
      EXPECT_NEAR(angle, std::round(angle), 1e-3f);
    }
    running += zero;
  }
  EXPECT_GT(running, 0);
  EXPECT_LT(running, 40);
  for (int frame = 1; frame <= 4; ++frame) run.Mech().Update(0.1 * frame);
  int moving = 0;
  for (const ParticleList::Holder& p : run->Particles()) {
    EXPECT_FALSE(p->flags & rain::kLanding);
    EXPECT_EQ((p->flags & rain::kRunning) != 0, Quadrant(*p) == 0) << "a merge makes the survivor quadrant 0";
    if (p->flags & rain::kRunning) {
      EXPECT_GT(p->velocity.y, 0.0f) << "down the screen";
      ++moving;
    } else {
      EXPECT_EQ(p->velocity, math::Vec3());
    }
  }
  EXPECT_GT(moving, 0);
}

TEST_F(RainSystem, EachQuadrantDrawShowsItsQuarterOfTheAtlas) {
  // One drop a step: the glass draws y and x, then the drop its quadrant
  // and its running's friction.
  RunningSystem<ZQ_RainOnGlass> run(Rain());
  run->Counter().Rate().SetValue(5u);  // one a second
  const float offsets[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  bool seen[4] = {false, false, false, false};
  for (uint32_t seed = 1; seed < 200; ++seed) {
    run->Particles().Clear();
    plat::SRand(seed);
    run.Emit(1.0f);
    ASSERT_EQ(run->Particles().Size(), 1u);
    Lcg draws(seed);
    draws.Next();
    draws.Next();
    const int k = draws.Next() % 4;
    const Particle& p = *run->Particles().Front();
    const auto& running = dynamic_cast<const IPR_RainDynamic&>(*p.Routines()[1]);
    ASSERT_EQ(running.Friction(), draws.Unit() * 19.0f + 1.0f) << "the draws in their order";
    EXPECT_EQ(p.texTransform[0], 0.5f) << k;
    EXPECT_EQ(p.texTransform[1], 0.5f) << k;
    EXPECT_EQ(p.texTransform[2], offsets[k][0]) << k;
    EXPECT_EQ(p.texTransform[3], offsets[k][1]) << k;
    seen[k] = true;
  }
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(seen[k]) << k;
}

TEST_F(RainSystem, ADropOnTheBorderIsNeverTestedWhileLandingAndDiesAtTheFirstStepOutside) {
  // Glass (0, 0) - (300, 180); drops land downwards (270), 2 units a size.
  ZQ_RainOnGlass document = Rain(2);
  document.RunDirection().SetValue(270u);
  document.RunSpeed().SetValue(400u);
  RunningSystem<ZQ_RainOnGlass> run(document, 2);
  // Lands from above the glass, outside all the while it lands.
  ZQ_SafePtr<Particle> top = Drop({150, 5, 0}, 1.0f);
  run->InitDrop(*top);
  top->flags &= ~rain::kRunning;
  EXPECT_LT(top->position.y, 0.0f) << "starts outside";
  EXPECT_TRUE(top->Advance(0.1f)) << "landing: not tested";
  EXPECT_LT(DrawnCentre(*top).y, 0.0f);
  EXPECT_FALSE(top->Advance(0.1f)) << "landed outside";

  // Lands inside and runs down out of the glass.
  ZQ_SafePtr<Particle> low = Drop({150, 170, 0}, 1.0f);
  run->InitDrop(*low);
  low->flags |= rain::kRunning;
  low->channels[1] = 1.0f;
  int step = 0;
  bool alive = true;
  for (; step < 100 && alive; ++step) {
    const bool landing = low->flags & rain::kLanding;
    alive = low->Advance(0.05f);
    const bool outside = DrawnCentre(*low).y > 180.0f;
    if (!landing) {
      EXPECT_EQ(alive, !outside) << "step " << step;
    }
  }
  EXPECT_FALSE(alive) << "ran off the glass";
  EXPECT_GT(step, 3);
}

TEST_F(RainSystem, TheRateIgnoresTheTimeLineAndTheDropsStayBounded) {
  for (float value : {1.0f, 0.5f, 0.0f}) {
    RunningSystem<ZQ_RainOnGlass> run(Rain(), 1, value);
    run->Counter().Rate().SetValue(100u);  // 20 a second
    run.Emit(0.5f);
    EXPECT_EQ(run->Particles().Size(), 10u) << "time-line value " << value;
  }
  RunningSystem<ZQ_RainOnGlass> heavy(Rain(1));
  heavy->Counter().Rate().SetValue(10000000u);
  for (int i = 0; i < 3; ++i) {
    heavy.Emit(0.1f);
    EXPECT_LE(heavy->Particles().Size(), size_t(ZQ_RainOnGlass::kMaxDrops));
  }
  EXPECT_GT(heavy->Particles().Size(), size_t(ZQ_RainOnGlass::kMaxDrops) * 9 / 10);
}

TEST_F(RainSystem, AContinuousLineWarmsUpFifteenSecondsOfDrops) {
  ZQ_RainOnGlass document = Rain();
  document.Counter().Rate().SetValue(100u);  // 20 a second
  RunningSystem<ZQ_RainOnGlass> run(document);
  // 300 landed over 15 s, less those merged away.
  EXPECT_GT(run->Particles().Size(), 200u);
  EXPECT_LE(run->Particles().Size(), 300u);
}

TEST_F(RainSystem, AWarmUpStepCountsEveryDropsTwoStepsThePairPassAndEveryNewDrop) {
  // 100 new drops a step, big enough to merge: drops die as others are
  // born, so the list grows by less than it gains.
  RunningSystem<ZQ_RainOnGlass> run(Rain(30));
  run->Counter().Rate().SetValue(5000u);
  uint64_t work = 0, least = 0;
  for (int step = 0; step < 20; ++step) {
    work += run->WarmUpStep(0.1f);
    // Each drop advanced twice, each new one a birth; the pair pass's
    // boxes come on top.
    least += 2 * uint64_t(run->Particles().Size()) + TPX_ParticleSystemCtrl::kWarmUpBirthSteps * 100;
  }
  EXPECT_LT(run->Particles().Size(), 20u * 100u) << "drops merged away";
  EXPECT_GT(work, least);
}

// --- the pair pass ------------------------------------------------------------------

// The (p, q) tags of the calls, each passed on to the rain's merge.
class LoggedMerge : public RoutineAction {
 public:
  bool Execute(Particle& p, ZQ_SafePtr<Particle>& other) override {
    calls.emplace_back(p.pathIndex, other->pathIndex);
    return merge.Execute(p, other);
  }
  std::vector<std::pair<int32_t, int32_t>> calls;
  PRA_RainMerge merge;
};

// The plain sweep down the sorted list, boxes that are not finite in no pair.
void PlainSweep(ParticleList& list, float size, RoutineAction& action) {
  const float h = size * 0.5f;
  std::vector<ParticleList::Holder> sorted(list.begin(), list.end());
  std::stable_sort(sorted.begin(), sorted.end(), ParticleList::LowerEdgeLess{h});
  const auto finite = [h](const Particle& p) {
    const float e = p.channels[1] * h;
    return std::isfinite(p.position.x - e) && std::isfinite(p.position.x + e) && std::isfinite(p.position.y - e) &&
           std::isfinite(p.position.y + e);
  };
  for (size_t i = 0; i < sorted.size(); ++i) {
    Particle& p = *sorted[i];
    if (!finite(p)) continue;
    const float pe = p.channels[1] * h;
    for (size_t j = i + 1; j < sorted.size(); ++j) {
      const Particle& q = *sorted[j];
      if (!finite(q)) continue;
      const float qe = q.channels[1] * h;
      if (q.position.y - qe > p.position.y + pe) break;
      if (q.position.x - qe > p.position.x + pe || p.position.x - pe > q.position.x + qe) continue;
      if (!action.Execute(p, sorted[j])) break;
    }
  }
}

struct Layout {
  std::string name;
  // The i-th drop of n: position, channel 1 and flags from the sequence.
  std::function<void(Particle&, int i, Lcg&)> place;
  int n;
  float size = 4.0f;
};

ParticleList Lay(const Layout& layout, uint32_t seed) {
  Lcg random(seed);
  ParticleList list;
  for (int i = 0; i < layout.n; ++i) {
    ParticleList::Holder p = list.SpawnAt({});
    p->pathIndex = i;
    p->channels[1] = 1.0f;
    layout.place(*p, i, random);
  }
  return list;
}

TEST(RainPairPass, MakesThePlainSweepsCallsInItsOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Layout> layouts = {
      {"uniform",
       [](Particle& p, int, Lcg& r) {
         p.position = {r.Unit() * 300, r.Unit() * 200, 0};
         p.channels[1] = r.Unit() * 0.8f + 0.5f;
       },
       600},
      {"one band",
       [](Particle& p, int i, Lcg& r) {
         p.position = {float(i) * 1.5f + r.Unit(), 7, 0};
         p.channels[1] = r.Unit() * 0.8f + 0.5f;
       },
       600},
      {"clusters",
       [](Particle& p, int i, Lcg& r) {
         const float cx = float(i % 5) * 60, cy = float(i % 3) * 40;
         p.position = {cx + r.Unit() * 8, cy + r.Unit() * 8, 0};
       },
       400},
      {"touching boxes, on a grid of exactly two half-sizes",
       [](Particle& p, int i, Lcg&) { p.position = {float(i % 20) * 4, float(i / 20) * 4, 0}; }, 400},
      {"far out, by the rounding of large places",
       [](Particle& p, int i, Lcg& r) {
         p.position = {1e6f + float(i) * 3.9999f, r.Unit() * 2, 0};
         p.channels[1] = r.Unit() * 0.1f + 0.95f;
       },
       300},
      // 1 - 2^-24 + 0.5 rounds to 1.5: the boxes touch, yet their places
      // lie more than two half-sizes apart.
      {"touching by rounding",
       [](Particle& p, int i, Lcg&) { p.position = {i == 0 ? 0.99999994f : 2.0f, 0, 0}; }, 2, 1.0f},
      {"landing and absorbed drops",
       [](Particle& p, int, Lcg& r) {
         p.position = {r.Unit() * 100, r.Unit() * 100, 0};
         const int k = r.Next() % 3;
         p.flags = k == 0 ? rain::kLanding : k == 1 ? rain::kAbsorbed : 0u;
       },
       400},
      {"not finite",
       [nan, inf](Particle& p, int i, Lcg& r) {
         p.position = {r.Unit() * 40, r.Unit() * 40, 0};
         if (i % 7 == 0) p.position.x = nan;
         if (i % 11 == 0) p.position.y = nan;
         if (i % 13 == 0) p.channels[1] = inf;
         if (i % 17 == 0) p.position.x = inf;
       },
       300},
      {"no size", [](Particle& p, int i, Lcg&) { p.position = {float(i % 4), float(i % 3), 0}; }, 60, 0.0f},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ParticleList swept = Lay(layout, 9), passed = Lay(layout, 9);
    LoggedMerge sweep, pass;
    PlainSweep(swept, layout.size, sweep);
    passed.InteractPairs(layout.size, pass);
    EXPECT_EQ(pass.calls, sweep.calls);
    EXPECT_GT(sweep.calls.size(), 0u) << "the layout has pairs";
    // The list is left sorted as a stable sort leaves it.
    std::vector<ParticleList::Holder> sorted(swept.begin(), swept.end());
    std::stable_sort(sorted.begin(), sorted.end(), ParticleList::LowerEdgeLess{layout.size * 0.5f});
    size_t i = 0;
    for (const ParticleList::Holder& p : passed) EXPECT_EQ(p->pathIndex, sorted[i++]->pathIndex);
    // A drop whose box is not finite is in no pair.
    if (layout.name != "not finite") continue;
    for (const auto& [a, b] : pass.calls) {
      for (int32_t t : {a, b}) EXPECT_TRUE(t % 7 && t % 11 && t % 13 && t % 17) << t;
    }
  }
}

TEST(RainPairPass, AnActionThatEmptiesAPartnerHolderIsNotHandedItAgain) {
  // Empties every partner: each particle is p at most once and q at most
  // once, and an emptied one is never p.
  class Emptying : public RoutineAction {
   public:
    bool Execute(Particle& p, ZQ_SafePtr<Particle>& other) override {
      calls.emplace_back(p.pathIndex, other->pathIndex);
      other.Release();
      return true;
    }
    std::vector<std::pair<int32_t, int32_t>> calls;
  } action;
  ParticleList list;
  for (int i = 0; i < 4; ++i) {
    ParticleList::Holder p = list.SpawnAt({0, float(i), 0});
    p->pathIndex = i;
  }
  list.InteractPairs(4.0f, action);
  EXPECT_EQ(action.calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {0, 3}}));
  list.AdvanceAndDropDead(0.0f);
  EXPECT_EQ(list.Size(), 1u);
}

}  // namespace
