// The document's budgets as systems meet them: systems take particles and
// rays in the order they ask and keep them, a later one gets what is left,
// one that goes or stops gives its share back, and a share follows the
// particles alive; particle quads stay within the
// size bound, and the quads of a frame within the drawn area, the first
// systems' first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/ray_of_light.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/particles/point_system.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/systems/path_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

using Pool = DocumentBudget::Pool;

class SharedBudgets : public SystemTest {
 protected:
  // Pools of `each` units (the warm-ups' steps as by default).
  void Limit(uint64_t each) {
    std::array<uint64_t, DocumentBudget::kPools> limits{};
    limits.fill(each);
    limits[size_t(Pool::WarmUpSteps)] = DocumentBudget::kDefaultLimits[size_t(Pool::WarmUpSteps)];
    scope.manager.SetBounds(DocumentBudget::Make(limits));
  }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }
};

TPX_BurstPtclSys Burst(unsigned count) {
  TPX_BurstPtclSys b;
  b.Emitter().Point().Store(math::Vec3(100, 100, 0));
  b.ParticleSpeed().SetValue(25u);
  b.Range().Store(200u);
  b.Count().Store(count);
  return b;
}

TPX_BrownAnimation Swarm(unsigned count) {
  TPX_BrownAnimation s;
  s.Emitter().Rect().SetCentered(100, 100, math::Vec3(50, 50, 0));
  s.Count().Store(count);
  s.Timing().Kind().Store(1);
  return s;
}

ZQ_RayOfLight Rays(unsigned count) {
  ZQ_RayOfLight r;
  r.RayCount().Store(count);
  r.Lifetime().SetValue(20u);
  return r;
}

TEST_F(SharedBudgets, SystemsTakeInTheOrderTheyAskAndKeepWhatTheyGot) {
  Limit(1000);
  // Each row: what the systems of a document ask for, in document order,
  // and what each of them holds after its first frame.
  struct Row {
    std::string name;
    Pool pool;
    std::vector<unsigned> asked;
    std::vector<size_t> held;
    std::function<std::unique_ptr<TPX_ParticleSystemMech>(unsigned)> make;
  };
  const Row rows[] = {
      {"bursts", Pool::Particles, {600, 300, 400, 50}, {600, 300, 100, 0},
       [](unsigned n) { return MakeMech(Burst(n)); }},
      {"swarms", Pool::Particles, {200, 900, 100}, {200, 800, 0}, [](unsigned n) { return MakeMech(Swarm(n)); }},
      {"rays of light", Pool::Rays, {999, 5}, {999, 1}, [](unsigned n) { return MakeMech(Rays(n)); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Limit(1000);
    testing::internal::CaptureStderr();
    std::vector<std::unique_ptr<TPX_ParticleSystemMech>> systems;
    for (unsigned n : r.asked) {
      systems.push_back(r.make(n));
      systems.back()->Update(0.0);
      systems.back()->Update(0.1);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < systems.size(); ++i)
      EXPECT_EQ(systems[i]->Control()->Particles().Size(), r.held[i]) << "system " << i;
    EXPECT_EQ(Budget().Used(r.pool), 1000u);
    EXPECT_NE(told.find("meets its budget of 1000 " + std::string(DocumentBudget::PoolName(r.pool))),
              std::string::npos)
        << told;
    // The first system goes: what it held is free for the next that grows.
    const size_t first = r.held[0];
    systems.front().reset();
    EXPECT_EQ(Budget().Used(r.pool), 1000u - first);
  }
}

TEST_F(SharedBudgets, AFreedShareGoesToTheNextThatGrows) {
  Limit(1000);
  auto first = MakeMech(Burst(1000));
  first->Update(0.0);
  auto second = MakeMech(Burst(500));
  second->Update(0.0);
  EXPECT_EQ(second->Control()->Particles().Size(), 0u);
  first.reset();
  second->Control()->Reset();  // a burst restarted throws its count again
  second->Update(0.1);
  EXPECT_EQ(second->Control()->Particles().Size(), 500u);
}

TEST_F(SharedBudgets, AShareFollowsTheParticlesAliveAndAStopGivesItAllBack) {
  Limit(1000);
  // 1,000 particles living 0.4 s take the pool; the second system finds
  // nothing until they die.
  TPX_BurstPtclSys shortLived = Burst(1000);
  shortLived.Range().Store(10u);
  auto first = MakeMech(shortLived);
  first->Update(0.0);
  first->Update(0.1);
  auto second = MakeMech(Burst(500));
  second->Update(0.0);
  EXPECT_EQ(first->Control()->Particles().Size(), 1000u);
  EXPECT_EQ(second->Control()->Particles().Size(), 0u);
  for (double t : {0.2, 0.3, 0.4, 0.5, 0.6}) first->Update(t);
  EXPECT_EQ(first->Control()->Particles().Size(), 0u);
  EXPECT_EQ(Budget().Used(Pool::Particles), 0u) << "the dead gave their share back";
  second->Control()->Reset();
  second->Update(0.1);
  EXPECT_EQ(second->Control()->Particles().Size(), 500u);

  // A stop frees the particles and their room and gives the share back;
  // the next start takes it again.
  second->Stop();
  EXPECT_EQ(second->Control()->Particles().Size(), 0u);
  EXPECT_EQ(second->BatchCount(), 0);
  EXPECT_EQ(Budget().Used(Pool::Particles), 0u);
  second->Restart();
  second->Update(0.0);
  EXPECT_EQ(second->Control()->Particles().Size(), 500u);
  EXPECT_EQ(second->BatchCount(), 1);
  EXPECT_EQ(Budget().Used(Pool::Particles), 500u);
}

TEST_F(SharedBudgets, ParticleQuadsStayWithinFourDiagonalsOfTheScreen) {
  // 320 x 180: the bound is 4 x 367.2 = 1468.8 units.
  const float bound = 4.0f * std::hypot(320.0f, 180.0f);
  const ZQ_ImageFileLink dot = scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFF);
  const struct {
    unsigned size;
    bool boundsOn;
    float width;  // of the quad
  } rows[] = {
      {100, true, 100.0f},
      {1u << 31, true, bound},
      {4000000000u, true, bound},
      {1u << 20, false, float(1u << 20)},  // the test switch: as the document says
  };
  for (const auto& r : rows) {
    std::unique_ptr<ScopedBoundsOff> off = r.boundsOn ? nullptr : std::make_unique<ScopedBoundsOff>();
    TPX_BurstPtclSys b = Burst(1);
    b.ParticleSpeed().SetValue(0u);
    b.Appearance().Size().Store(r.size);
    b.Appearance().ImageSet().MutableValue().frames = {dot};
    RunningSystem<TPX_BurstPtclSys> run(b);
    run.Mech().Update(0.0);
    run.Mech().Update(0.1);
    ParticleBatch& batch = *run.Mech().Batch(0);
    ASSERT_EQ(batch.QuadCount(), 1) << r.size;
    ASSERT_TRUE(batch.Lock());
    const DX_V::PCT* q = batch.Quad(0);
    const float w = q[2].x - q[0].x, h = q[0].y - q[1].y;
    batch.Unlock();
    EXPECT_NEAR(w, r.width, r.width * 1e-5f) << r.size;
    EXPECT_NEAR(h, r.width, r.width * 1e-5f) << r.size << ": square picture, square quad";
  }
}

// Quads of a size whose area is not zero, of the system's batch 0.
int32_t DrawnQuadCount(TPX_ParticleSystemMech& mech) {
  ParticleBatch& batch = *mech.Batch(0);
  if (!batch.Lock()) return -1;
  int32_t drawn = 0;
  for (int32_t k = 0; k < batch.QuadCount(); ++k) {
    const DX_V::PCT* q = batch.Quad(k);
    drawn += (q[2].x - q[0].x) != 0.0f && (q[0].y - q[1].y) != 0.0f;
  }
  batch.Unlock();
  return drawn;
}

TEST_F(SharedBudgets, TheQuadsOfAFrameShareTheDrawnAreaInDocumentOrder) {
  // 320 x 180; each quad 120 x 120, a quarter of the screen, and its own
  // cost: 2.5 screens and ten and a half quads' own are ten quads.
  const ZQ_ImageFileLink dot = scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFF);
  auto burst = [&](unsigned count) {
    TPX_BurstPtclSys b = Burst(count);
    b.ParticleSpeed().SetValue(0u);
    b.Appearance().Size().Store(120u);
    b.Appearance().ImageSet().MutableValue().frames = {dot};
    return MakeMech(b);
  };
  for (const bool boundsOn : {true, false}) {
    SCOPED_TRACE(boundsOn ? "bounds on" : "bounds off");
    std::unique_ptr<ScopedBoundsOff> off = boundsOn ? nullptr : std::make_unique<ScopedBoundsOff>();
    Limit(1000);
    const double quad = DocumentBudget::kQuadPixels / (320.0 * 180.0);
    Budget().SetDrawnLimit(2.5 + 10.5 * quad);
    testing::internal::CaptureStderr();
    std::vector<std::unique_ptr<TPX_ParticleSystemMech>> systems;
    for (unsigned n : {4u, 4u, 4u, 1u}) systems.push_back(burst(n));
    const std::vector<int32_t> drawn = boundsOn ? std::vector<int32_t>{4, 4, 2, 0} : std::vector<int32_t>{4, 4, 4, 1};
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      Budget().StartFrame();
      for (auto& s : systems) s->Update(0.1 * frame);
      // A system updated again within the frame gives back what it took.
      systems.front()->Update(0.1 * frame);
      for (size_t i = 0; i < systems.size(); ++i) {
        EXPECT_EQ(systems[i]->Batch(0)->QuadCount(), int32_t(i < 3 ? 4 : 1)) << "system " << i;
        EXPECT_EQ(DrawnQuadCount(*systems[i]), drawn[i]) << "system " << i;
      }
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find("meets its budget of 2.5 screens of quads a frame") != std::string::npos, boundsOn) << told;
    if (!boundsOn) continue;
    EXPECT_EQ(Budget().DrawnLeft(), 0.0);
    // The third system goes: the fourth gets its share the next frame.
    systems[2].reset();
    Budget().StartFrame();
    for (auto& s : systems)
      if (s) s->Update(0.4);
    EXPECT_EQ(DrawnQuadCount(*systems[3]), 1);
    EXPECT_DOUBLE_EQ(Budget().DrawnLeft(), 0.25 + 1.5 * quad);
  }
}

// Where each system's particles are after the warm-ups of one start, made
// one after another as a slide makes them, from the thread's first random
// state: x, y, z and age of each, in list order.
using Warmed = std::vector<std::vector<std::array<float, 4>>>;

Warmed WarmUps(const std::vector<std::unique_ptr<TPX_ParticleSystemCtrl>>& systems, std::vector<int32_t>* emissions) {
  plat::SRand(1);
  std::vector<std::unique_ptr<TPX_ParticleSystemMech>> mechs;
  for (const auto& s : systems) mechs.push_back(MakeMech(*s));
  Warmed warmed;
  for (const auto& m : mechs) {
    warmed.emplace_back();
    for (const ParticleList::Holder& p : m->Control()->Particles())
      warmed.back().push_back({p->position.x, p->position.y, p->position.z, p->Age()});
    if (const auto* point = dynamic_cast<const TestPointSystem*>(m->Control())) emissions->push_back(point->emissions);
  }
  return warmed;
}

// Particles of a and b not at the same place and age (all of them when
// the lists differ in size).
size_t Differing(const std::vector<std::array<float, 4>>& a, const std::vector<std::array<float, 4>>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST_F(SharedBudgets, AuthorsWarmUpsTakeEveryStepAndStartAsWithTheBoundsOff) {
  const ZQ_ImageFileLink dot = scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFF);
  using Systems = std::vector<std::unique_ptr<TPX_ParticleSystemCtrl>>;
  const struct {
    std::string name;
    std::function<Systems()> make;
    size_t fewest;  // particles each system holds after its warm-up at least
  } rows[] = {
      {"3 systems of 2,000 a second living 10 s, warming up 60 s",
       [] {
         Systems all;
         for (int i = 0; i < 3; ++i) {
           auto s = std::make_unique<TestPointSystem>();
           s->counter.Rate().SetValue(10'000u);
           s->lifetime = 10.0f;
           s->warmUp = 60.0f;
           all.push_back(std::move(s));
         }
         return all;
       },
       19'000},
      {"5 path systems of 200 a second over 60 s",
       [&] {
         Systems all;
         for (int i = 0; i < 5; ++i) {
           auto s = std::make_unique<TPX_ParticlePath>(OnStraightPath<TPX_ParticlePath>(dot));
           s->Timing().Kind().Store(0);  // continuous: it warms up
           s->Counter().Rate().SetValue(1'000u);
           s->TravelSpeed().SetValue(10u);  // 600 units in 60 s
           all.push_back(std::move(s));
         }
         return all;
       },
       11'900},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    scope.manager.SetBounds(DocumentBudget::Make());  // the default pools, whole
    std::vector<int32_t> on, off;
    testing::internal::CaptureStderr();
    const Warmed bounded = WarmUps(r.make(), &on);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find("meets its budget"), std::string::npos) << told;
    Warmed unbounded;
    {
      ScopedBoundsOff bounds;
      unbounded = WarmUps(r.make(), &off);
    }
    for (int32_t steps : on) EXPECT_EQ(steps, TPX_ParticleSystemCtrl::kMaxWarmUpSteps);
    EXPECT_EQ(on, off);
    ASSERT_EQ(bounded.size(), unbounded.size());
    for (size_t i = 0; i < bounded.size(); ++i) {
      EXPECT_GE(bounded[i].size(), r.fewest) << "system " << i;
      EXPECT_EQ(bounded[i].size(), unbounded[i].size()) << "system " << i;
      EXPECT_EQ(Differing(bounded[i], unbounded[i]), 0u) << "system " << i;
    }
  }
}

TEST_F(SharedBudgets, AfterAQuadThatDoesNotFitNoLaterQuadOfTheFrameIsDrawn) {
  // 320 x 180: a quad of 120 x 120 is a quarter of the screen, one of
  // 12 x 12 a 400th. Of 1.1 screens the first system draws four quarters;
  // its fifth does not fit, and neither does any later quad of the frame,
  // however small.
  const ZQ_ImageFileLink dot = scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFF);
  auto burst = [&](unsigned count, unsigned size) {
    TPX_BurstPtclSys b = Burst(count);
    b.ParticleSpeed().SetValue(0u);
    b.Appearance().Size().Store(size);
    b.Appearance().ImageSet().MutableValue().frames = {dot};
    return MakeMech(b);
  };
  Limit(1000);
  Budget().SetDrawnLimit(1.1);
  testing::internal::CaptureStderr();
  auto large = burst(5, 120);
  auto small = burst(4, 12);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Budget().StartFrame();
    large->Update(0.1 * frame);
    small->Update(0.1 * frame);
    EXPECT_EQ(DrawnQuadCount(*large), 4);
    EXPECT_EQ(DrawnQuadCount(*small), 0);
    EXPECT_EQ(Budget().DrawnLeft(), 0.0);
  }
  testing::internal::GetCapturedStderr();
}

// Each start of a slide gives the warm-ups of that start the whole pool of
// steps. Two slides take turns, each with a system whose warm-up takes
// most of the pool; the load warms both up from one pool, and every start
// warms its slide's system up again: each start takes every step, as with
// the bounds off.
TEST_F(SharedBudgets, EveryStartOfASlideWarmsUpAsWithTheBoundsOff) {
  TestPointSystem point;
  point.counter.Rate().SetValue(200u);
  point.lifetime = 1.0f;
  point.warmUp = 3.0f;
  struct Played {
    std::vector<int32_t> steps;  // each slide's system's particle steps, after each frame
    uint64_t loaded = 0, started = 0;  // warm-up steps the load took, and the first start
    bool met = false;
  };
  auto play = [&](uint64_t pool) {
    std::array<uint64_t, DocumentBudget::kPools> limits = DocumentBudget::kDefaultLimits;
    limits[size_t(Pool::WarmUpSteps)] = pool;
    scope.manager.SetBounds(DocumentBudget::Make(limits));
    Played played;
    ZQ_SlideShow_Light show;
    for (int i = 0; i < 2; ++i) {
      auto slide = std::make_unique<ZQ_SlideContainer>();
      slide->FadeIn().Assign(0.1f);
      slide->ShowTime().Assign(0.2f);
      slide->FadeOut().Assign(0.1f);
      slide->SetLight(MakeSafe<ZQ_2D_Light>());
      slide->FirstConstructors().push_back(std::make_unique<TestPointSystem>(point));
      slide->BuildRenderObjects();
      show.Slides().emplace_back(std::move(slide));
    }
    played.loaded = Budget().Used(Pool::WarmUpSteps);
    // 3 s: seven starts, each slide three or four times.
    for (int frame = 0; frame < 30; ++frame) {
      show.Update(0.1 * frame);
      if (frame == 0) played.started = Budget().Used(Pool::WarmUpSteps);
      for (const auto& slide : show.Slides())
        played.steps.push_back(PointSystemOf(static_cast<TPX_ParticleSystemMech&>(*slide->FirstObjects()[0])).emissions);
    }
    played.met = Budget().Met(Pool::WarmUpSteps);
    return played;
  };
  Played off;
  {
    ScopedBoundsOff bounds;
    off = play(1);
  }
  const Played measured = play(uint64_t(1) << 40);
  ASSERT_GT(measured.loaded, 0u);
  ASSERT_GT(measured.started, 0u);
  ASSERT_EQ(measured.steps, off.steps);
  // A pool that holds the load's warm-ups and any one start's, but not the
  // load's and a start's together.
  const uint64_t most = std::max(measured.loaded, measured.started), both = measured.loaded + measured.started;
  const Played on = play((most + both) / 2);
  EXPECT_FALSE(on.met);
  EXPECT_EQ(on.steps, off.steps);
}

}  // namespace
