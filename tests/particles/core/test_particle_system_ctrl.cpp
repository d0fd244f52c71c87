// The particle-system control: its clock, the particle step that spreads
// new particles over the step, the warm-up of a restart, and the plain
// quads some systems fill instead of the appearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "particles/core/particle_system_ctrl.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/render/frame_stop.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/particles_test_util.h"
#include "tests/particles/point_system.h"
#include "tests/particles/stop_routine.h"

namespace {

TEST(ParticleSystemCtrl, TheClockStepsAtMostAFifthOfASecondTimesTheSpeed) {
  const struct {
    uint32_t speed;
    float t0, t1, step;
  } cases[] = {
      {100, 0.0f, 1.0f, 0.2f},  // capped before the speed
      {50, 0.0f, 1.0f, 0.1f},   {100, 0.0f, 0.05f, 0.05f},
      {200, 0.0f, 0.05f, 0.1f}, {100, 1.0f, 0.5f, 0.0f},  // time went back: no jump
  };
  for (const auto& c : cases) {
    TestPointSystem s;
    s.counter.Rate().SetValue(0u);
    s.Speed().SetValue(c.speed);
    s.Update(c.t0);
    s.Update(c.t1);
    EXPECT_FLOAT_EQ(s.Speed().Step(), c.step) << c.speed << " " << c.t0 << " -> " << c.t1;
    EXPECT_FLOAT_EQ(s.Speed().LastTime(), c.t1);
    EXPECT_EQ(s.emissions, 2) << "one particle step a frame";
  }
}

TEST(ParticleSystemCtrl, TheAppearanceClocksFollowTheFrameTime) {
  TestPointSystem s;
  s.Appearance().TextureClock().SetValue(50u);   // 0.5
  s.Appearance().RotationClock().SetValue(40u);  // 2.0
  s.Speed().SetValue(10u);
  s.Update(0.0f);
  s.Update(0.1f);
  EXPECT_FLOAT_EQ(s.Appearance().TextureClock().Elapsed(), 0.05f);
  EXPECT_FLOAT_EQ(s.Appearance().RotationClock().Elapsed(), 0.2f) << "not slowed by the system's speed";
  EXPECT_FLOAT_EQ(s.Speed().Elapsed(), 0.01f);
}

TEST(ParticleSystemCtrl, NewParticlesAreSpreadOverTheirStep) {
  TestPointSystem s;
  s.counter.Rate().SetValue(150u);  // 30 a second: 3 in a step of 0.1 s
  s.StepParticles(0.1f);
  ASSERT_EQ(s.Particles().Size(), 3u);
  auto it = s.Particles().begin();
  for (int i = 0; i < 3; ++i, ++it) {
    const Particle& p = **it;
    EXPECT_FLOAT_EQ(p.Age(), float(i) * 0.1f / 3.0f) << i;
    EXPECT_NEAR(math::Length(p.position - math::Vec3()), p.Age() * 50.0f, 1e-4f) << "moved for its share";
    // Advanced by 0 still makes the first one face its way.
    EXPECT_NEAR(math::Length(p.direction), 1.0f, 1e-6f) << i;
    EXPECT_NEAR(p.direction.x, p.velocity.x / 50.0f, 1e-6f) << i;
  }
  // The next step moves all three by the whole step.
  s.counter.Rate().SetValue(0u);
  s.StepParticles(0.1f);
  it = s.Particles().begin();
  for (int i = 0; i < 3; ++i, ++it) EXPECT_FLOAT_EQ((*it)->Age(), float(i) * 0.1f / 3.0f + 0.1f) << i;
}

TEST(ParticleSystemCtrl, WarmUpRunsTenStepsASecondAndIsBounded) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float time;
    int32_t steps;
  } cases[] = {{5.0f, 51}, {8.0f, 81}, {15.0f, 150}, {0.05f, 1}, {0.0f, 0},
               {-1.0f, 0}, {kNaN, 0},  {kInf, 601},  {1e9f, 601}};
  for (const auto& c : cases) {
    TestPointSystem s;
    s.counter.Rate().SetValue(0u);
    s.warmUp = c.time;
    s.Reset();
    EXPECT_EQ(s.emissions, c.steps) << c.time;
  }
}

TEST(ParticleSystemCtrl, ACrowdedWarmUpTakesEveryStepAndReachesItsSteadyState) {
  // 5 s of warm-up, particles living 5 s: 51 steps of 0.1 s, and then as
  // many particles as 5 s of emission give (a step's worth either way).
  const struct {
    uint32_t rate;  // the counter's value: a fifth of it a second
    double perSecond;
  } rows[] = {{50'000u, 10'000.0}, {100'000u, 20'000.0}};
  for (const auto& r : rows) {
    gfx::RecordingDevice device;
    ParticleScope scope(&device);
    TestPointSystem s;
    s.counter.Rate().SetValue(r.rate);
    s.Reset();
    EXPECT_EQ(s.emissions, 51) << r.perSecond;
    EXPECT_NEAR(double(s.Particles().Size()), 5.0 * r.perSecond, 0.1 * r.perSecond) << r.perSecond;
  }
}

// A minute of warm-up, `births` a step as far as a list of that many and
// the document's budget leave room, each living `lifetime` (under a step:
// every step all of them die and as many are born).
TestPointSystem WarmingUp(uint32_t births, float lifetime) {
  TestPointSystem s;
  s.most = births;
  s.warmUp = TPX_ParticleSystemCtrl::kMaxWarmUpTime;
  s.lifetime = lifetime;
  s.counter.Rate().SetValue(births * 50);  // the counter's value is five times its rate
  return s;
}

TEST(ParticleSystemCtrl, TheWarmUpsOfOneStartShareTheDocumentsSteps) {
  // The steps follow from the particles: every step of a whole pool, each
  // of its particles born twice. Systems that hold what they make, within
  // the pool together, take every step; systems whose particles die and
  // are born again pay for the same particles at each step and meet the
  // steps (a step of the whole pool born anew costs 17 of its 633 steps).
  constexpr uint64_t kParticles = 1'000;
  constexpr uint64_t kSteps =
      (uint64_t(TPX_ParticleSystemCtrl::kMaxWarmUpSteps) + 2 * TPX_ParticleSystemCtrl::kWarmUpBirthSteps) * kParticles;
  constexpr auto kPool = DocumentBudget::Pool::WarmUpSteps;
  constexpr float kChurning = 0.05f, kSteady = 100.0f;
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, float>> systems;  // births a step, lifetime
    std::vector<int32_t> steps;                       // each system takes
  } rows[] = {
      {"a steady system of the whole pool", {{1000, kSteady}}, {601}},
      {"four steady systems sharing it", {{250, kSteady}, {250, kSteady}, {250, kSteady}, {250, kSteady}},
       {601, 601, 601, 601}},
      // 308,500 steps for the steady one; 38 of 8,500 and the one that finds too little.
      {"a steady system of 500 and a churning one", {{500, kSteady}, {500, kChurning}}, {601, 39}},
      {"one churning system of the whole pool", {{1000, kChurning}}, {38}},
      // 601 steps of 425 for two, 287 and the one that finds too little for the
      // third, none for the rest.
      {"many small churning ones", std::vector<std::pair<uint32_t, float>>(6, {25, kChurning}), {601, 601, 288, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    gfx::RecordingDevice device;
    ParticleScope scope(&device);
    std::array<uint64_t, DocumentBudget::kPools> limits = DocumentBudget::kDefaultLimits;
    limits[size_t(DocumentBudget::Pool::Particles)] = kParticles;
    limits[size_t(kPool)] = kSteps;
    scope.manager.SetBounds(DocumentBudget::Make(limits));
    const DocumentBudget& budget = *scope.manager.Bounds();
    std::vector<TestPointSystem> systems;
    for (const auto& [births, lifetime] : r.systems) systems.push_back(WarmingUp(births, lifetime));
    std::vector<int32_t> steps;
    testing::internal::CaptureStderr();
    for (TestPointSystem& s : systems) {
      s.Reset();
      steps.push_back(s.emissions);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(steps, r.steps);
    const bool every = std::all_of(steps.begin(), steps.end(), [](int32_t n) { return n == 601; });
    EXPECT_EQ(budget.Met(kPool), !every);
    if (every) {
      EXPECT_EQ(budget.Used(kPool), 617'000u) << "601 steps of the whole pool and its births";
    }
    EXPECT_EQ(told.find("warm-up particle steps") != std::string::npos, !every) << told;
  }

  // Each start of the slide has the whole budget again.
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  std::array<uint64_t, DocumentBudget::kPools> limits = DocumentBudget::kDefaultLimits;
  limits[size_t(DocumentBudget::Pool::Particles)] = kParticles;
  limits[size_t(kPool)] = kSteps;
  scope.manager.SetBounds(DocumentBudget::Make(limits));
  DocumentBudget& budget = *scope.manager.Bounds();
  const auto warmUpAlone = [] {
    TestPointSystem s = WarmingUp(1000, kChurning);
    s.Reset();
    return s.emissions;  // its particles go back as it goes
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(warmUpAlone(), 38);
  EXPECT_EQ(warmUpAlone(), 0);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(budget.Met(kPool));
  EXPECT_NE(told.find(std::to_string(kSteps) + " warm-up particle steps"), std::string::npos) << told;
  budget.Refill(kPool);
  EXPECT_EQ(warmUpAlone(), 38);
}

// Where a system's particles are and how old, in list order.
std::vector<std::array<float, 4>> Where(const TPX_ParticleSystemCtrl& s) {
  std::vector<std::array<float, 4>> at;
  for (const ParticleList::Holder& p : s.Particles()) at.push_back({p->position.x, p->position.y, p->position.z, p->Age()});
  return at;
}

// Particles of a and b not at the same place and age (all of them when
// the lists differ in size).
size_t Differing(const std::vector<std::array<float, 4>>& a, const std::vector<std::array<float, 4>>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(ParticleSystemCtrl, AFrameGivenUpHalfwayThroughTheListLeavesNoLag) {
  // 2,000 new particles a frame of 0.1 s; in the fifth frame the stop comes
  // at the middle of the list. Every frame after is where a run without a
  // stop is, and so is the frame given up.
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  constexpr int kFrames = 8, kGivenUp = 5;
  const auto run = [](bool stopping) {
    FrameStop stop, unused;
    TestPointSystem s;
    s.counter.Rate().SetValue(100'000u);  // 20,000 a second
    s.warmUp = 0.0f;
    plat::SRand(1);
    std::vector<std::vector<std::array<float, 4>>> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
      if (frame == kGivenUp) {
        auto middle = std::next(s.Particles().begin(), std::ptrdiff_t(s.Particles().Size() / 2));
        (*middle)->AddRoutine(MakeRoutine<StopRoutine>(stopping ? &stop : &unused));
      }
      stop.Restart();
      {
        ScopedFrameStop installed(&stop);
        s.Update(0.1 * frame);
      }
      EXPECT_EQ(stop.StopRequested(), stopping && frame == kGivenUp) << frame;
      frames.push_back(Where(s));
    }
    return frames;
  };
  const auto plain = run(false);
  const auto given = run(true);
  ASSERT_GT(plain[kGivenUp].size(), 3000u);
  for (int frame = 0; frame < kFrames; ++frame)
    EXPECT_EQ(Differing(given[size_t(frame)], plain[size_t(frame)]), 0u) << "frame " << frame;
}

// A point system that gives the frame up in its warm-up: the 100th
// particle of its fifth step asks the stop once it is 1.5 s old (in the
// middle of its list, at the 20th step).
class StoppingSystem : public TestPointSystem {
 public:
  explicit StoppingSystem(FrameStop* stop) : stop_(stop) {}
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<StoppingSystem>(*this); }
  void EmitParticles(ParticleList& out, float dt) override {
    TestPointSystem::EmitParticles(out, dt);
    if (emissions == 5 && out.Size() > 100) (*std::next(out.begin(), 100))->AddRoutine(MakeRoutine<StopRoutine>(stop_, 1.5f));
  }

 private:
  FrameStop* stop_;
};

TEST(ParticleSystemCtrl, AWarmUpEndedByAFrameStopIsAShorterWarmUp) {
  // 200 particles a step living 10 s. A stop asked in the 20th step ends
  // the warm-up after that step, whole: the system is as one that warms up
  // 20 steps. One asked before steps nothing.
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  const auto warmUp = [](float time, bool installed, bool stoppedBefore) {
    FrameStop stop;
    if (stoppedBefore) stop.RequestStop();
    StoppingSystem s(&stop);
    s.counter.Rate().SetValue(10'000u);
    s.lifetime = 10.0f;
    s.warmUp = time;
    plat::SRand(1);
    {
      std::optional<ScopedFrameStop> stopping;
      if (installed) stopping.emplace(&stop);
      s.Reset();
    }
    return std::make_pair(s.emissions, Where(s));
  };
  const auto [twentySteps, expected] = warmUp(1.95f, false, false);
  ASSERT_EQ(twentySteps, 20);
  ASSERT_GT(expected.size(), 3000u);
  const auto [steps, warmed] = warmUp(60.0f, true, false);
  EXPECT_EQ(steps, 20);
  EXPECT_EQ(Differing(warmed, expected), 0u);
  const auto [none, empty] = warmUp(60.0f, true, true);
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(empty.empty());
}

TEST(ParticleSystemCtrl, WarmUpFillsTheSteadyStateAndARestartGoesOnFromIt) {
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  TestPointSystem s;
  s.counter.Rate().SetValue(100u);  // 20 a second, living 5 s
  auto mech = MakeMech(s);
  TestPointSystem& clone = PointSystemOf(*mech);
  EXPECT_EQ(clone.emissions, 51);
  EXPECT_NEAR(double(clone.Particles().Size()), 100.0, 2.0);
  EXPECT_EQ(clone.Speed().LastTime(), 0.0f) << "the clock does not move in a warm-up";
  const ParticleList::Holder oldest = clone.Particles().Front();
  mech->Restart();
  EXPECT_EQ(clone.emissions, 102);
  EXPECT_NEAR(double(clone.Particles().Size()), 100.0, 2.0);
  EXPECT_NE(clone.Particles().Front().Get(), oldest.Get()) << "five more seconds went by";
}

TEST(ParticleSystemCtrl, AnythingButAContinuousTimeLineRestartsEmpty) {
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  TestPointSystem s;
  s.counter.Rate().SetValue(100u);
  s.Timing().Kind().Store(1);
  auto mech = MakeMech(s);
  TestPointSystem& clone = PointSystemOf(*mech);
  EXPECT_TRUE(clone.Particles().Empty());
  EXPECT_EQ(clone.emissions, 0);
  mech->Update(0.0f);
  mech->Update(0.1f);
  EXPECT_FALSE(clone.Particles().Empty());
  mech->Restart();
  EXPECT_TRUE(clone.Particles().Empty());
}

TEST(ParticleSystemCtrl, PlainQuadsAreThePicturesSizeTimesChannelOneColouredByChannelTwo) {
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  scope.CarryParticleEffects();
  TestPointSystem s;
  // 12 x 6 pixels, kept at its size in a 16 x 8 texture.
  s.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"wide.png", 12, 6, 0xFFFFFFFFu));
  s.Appearance().Colour().Color().SetValue(0x00336699u);  // red 0x99, green 0x66, blue 0x33
  s.counter.Rate().SetValue(0u);
  s.warmUp = 0.0f;
  auto mech = MakeMech(s);
  TestPointSystem& clone = PointSystemOf(*mech);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto a = clone.Particles().SpawnAt({100, 50, 3});
  a->channels[1] = 0.5f;
  a->channels[2] = 0.2f;
  // Neither turned nor drawn off its place, whatever the appearance would do.
  a->orientation = math::RotationZ(1.0f);
  a->factors[4] = a->factors[5] = 3.0f;
  a->texTransform[0] = 2.0f;
  auto b = clone.Particles().SpawnAt({10, 20, 0});
  b->channels[1] = 2.0f;
  b->channels[2] = 1.0f;
  auto c = clone.Particles().SpawnAt({nan, 0, 0});
  c->channels[1] = 1.0f;
  c->channels[2] = nan;

  clone.FillPlainQuads(2.0f);  // 24 x 12 at channel 1 = 1
  ParticleBatch& batch = *mech->Batch(0);
  ASSERT_EQ(batch.QuadCount(), 3);
  ASSERT_TRUE(batch.Lock());
  const struct {
    float x0, y0, x1, y1, z;  // left, top, right, bottom
    uint32_t colour;
  } want[] = {
      {94, 47, 106, 53, 3, 0x33996633u},  // half sizes 6 x 3; alpha 0.2 x 255
      {-14, 8, 34, 32, 0, 0xFF996633u},   // 24 x 12
      {0, 0, 0, 0, 0, 0x00996633u},       // not a number: nothing shown
  };
  for (int k = 0; k < 3; ++k) {
    const DX_V::PCT* q = batch.Quad(k);
    ASSERT_TRUE(q) << k;
    const auto& w = want[k];
    // Strip order: left-bottom, left-top, right-bottom, right-top.
    const float xy[4][2] = {{w.x0, w.y1}, {w.x0, w.y0}, {w.x1, w.y1}, {w.x1, w.y0}};
    const float uv[4][2] = {{0, 0.75f}, {0, 0}, {0.75f, 0.75f}, {0.75f, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(q[i].x, xy[i][0]) << k << " vertex " << i;
      EXPECT_FLOAT_EQ(q[i].y, xy[i][1]) << k << " vertex " << i;
      EXPECT_EQ(q[i].z, w.z) << k << " vertex " << i;
      EXPECT_EQ(q[i].diffuse, w.colour) << k << " vertex " << i;
      EXPECT_FLOAT_EQ(q[i].u, uv[i][0]) << k << " vertex " << i;
      EXPECT_FLOAT_EQ(q[i].v, uv[i][1]) << k << " vertex " << i;
    }
  }
  batch.Unlock();

  // Nothing to draw with: no quads.
  clone.Appearance().SetEffect(nullptr);
  clone.FillPlainQuads(2.0f);
  EXPECT_EQ(batch.QuadCount(), 0);
}

// An interaction may empty a holder the list keeps until the next step:
// both fills give its place a quad of nothing and draw the rest.
TEST(ParticleSystemCtrl, AHolderAnInteractionEmptiedFillsAQuadOfNothing) {
  struct EmptyFirstPartner : RoutineAction {
    bool Execute(Particle&, ZQ_SafePtr<Particle>& other) override {
      if (!done) other.Release();
      done = true;
      return true;
    }
    bool done = false;
  };
  gfx::RecordingDevice device;
  ParticleScope scope(&device);
  scope.CarryParticleEffects();
  TestPointSystem s;
  s.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFFu));
  s.Appearance().Size().Store(8u);
  s.counter.Rate().SetValue(0u);
  s.warmUp = 0.0f;
  auto mech = MakeMech(s);
  TestPointSystem& clone = PointSystemOf(*mech);
  for (float y : {10.0f, 12.0f, 14.0f}) clone.Particles().SpawnAt({20, y, 0});
  EmptyFirstPartner action;
  clone.Particles().InteractPairs(8.0f, action);
  ASSERT_EQ(clone.Particles().Size(), 3u);
  auto it = clone.Particles().begin();
  ASSERT_TRUE(*it);
  ASSERT_FALSE(*++it) << "the second is emptied";

  ParticleBatch& batch = *mech->Batch(0);
  for (bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain quads" : "the appearance's fill");
    if (plain) {
      clone.FillPlainQuads(1.0f);
    } else {
      clone.Appearance().FillBatch(clone.Particles(), mech.get(), 8u, 0);
    }
    ASSERT_EQ(batch.QuadCount(), 3);
    ASSERT_TRUE(batch.Lock());
    for (int i = 0; i < 4; ++i) {
      const DX_V::PCT& v = batch.Quad(1)[i];
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.y, 0.0f);
      EXPECT_EQ(v.diffuse, 0u) << "no colour";
    }
    EXPECT_NE(batch.Quad(2)[0].diffuse, 0u) << "the next one drawn";
    EXPECT_NEAR(batch.Quad(2)[0].x, 16.0f, 1.5f);
    batch.Unlock();
  }
  clone.Particles().AdvanceAndDropDead(0.0f);
  EXPECT_EQ(clone.Particles().Size(), 2u) << "dropped at the next step";
}

TEST(ParticleSystemCtrl, ClonesShareTheParticlesAndKeepTheClock) {
  TestPointSystem s;
  s.counter.Rate().SetValue(100u);
  s.Speed().SetValue(80u);
  s.Update(0.0f);
  s.Update(0.1f);
  std::unique_ptr<TPX_ParticleSystemCtrl> c = s.Clone();
  EXPECT_EQ(c->Particles().Size(), s.Particles().Size());
  EXPECT_EQ(c->Particles().Front().Get(), s.Particles().Front().Get());
  EXPECT_FLOAT_EQ(c->Speed().Result(), 0.8f);
  EXPECT_FLOAT_EQ(c->Speed().LastTime(), 0.1f);
  EXPECT_EQ(c->GetKind(), 8);
  EXPECT_FALSE(c->HitTest(0, 0));
}

}  // namespace
