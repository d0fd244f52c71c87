// The document's budgets as systems meet them: systems take particles and
// rays in the order they ask and keep them, a later one gets what is left,
// one that goes or stops gives its share back, and a share follows the
// particles alive; particle quads stay within the
// size bound, and the quads of a frame within the drawn area, the first
// systems' first.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/ray_of_light.h"
#include "scene/resman/document_budget.h"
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
  // 320 x 180; each quad 120 x 120, a quarter of the screen: 2.5 screens
  // are ten quads.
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
    Budget().SetDrawnLimit(2.5);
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
    EXPECT_EQ(Budget().DrawnLeft(), 0.25);
  }
}

}  // namespace
