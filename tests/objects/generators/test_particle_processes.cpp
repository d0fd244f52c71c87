// Generator particles and their processes: fades that keep nothing back,
// window and limit comparisons, flicker and wander under a known random
// sequence, copies that go on exactly where the original stands, the list
// update and the particle list record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "document/zq_error.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particle_state.h"
#include "platform/random.h"
#include "scene/params/shape_params.h"
#include "tests/common/doc_fixtures.h"
#include "generator_test_util.h"

namespace {

using math::Vec3;

// Runs the steps and returns, per step, whether the particle lived on.
std::vector<bool> Steps(ParticleState& p, const std::vector<float>& steps) {
  std::vector<bool> kept;
  for (float dt : steps) kept.push_back(p.Apply(dt));
  return kept;
}

TEST(ParticleState, ConstructionCopyAndClear) {
  const ParticleState d;
  EXPECT_EQ(d.position, Vec3());
  EXPECT_EQ(d.start, Vec3());
  const float channels[5] = {0, 1, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.channels[i], channels[i]) << i;
    EXPECT_EQ(d.extra[i], 1.0f) << i;
  }
  ParticleState p(Vec3(1, 2, 3));
  EXPECT_EQ(p.start, Vec3(1, 2, 3));
  p.AddProcess(std::make_unique<PSpin>(2.0f));
  p.AddProcess(std::make_unique<PAgeConst>(5.0f));
  p.extra[4] = 7.0f;
  const ParticleState copy(p);
  ASSERT_EQ(copy.Processes().size(), 2u);
  EXPECT_NE(copy.Processes()[0].get(), p.Processes()[0].get()) << "cloned, not shared";
  EXPECT_NE(dynamic_cast<const PSpin*>(copy.Processes()[0].get()), nullptr) << "in order";
  EXPECT_NE(dynamic_cast<const PAgeConst*>(copy.Processes()[1].get()), nullptr);
  EXPECT_EQ(copy.extra[4], 7.0f);
  p.position = {4, 5, 6};
  p.Clear();
  EXPECT_TRUE(p.Processes().empty());
  EXPECT_EQ(p.position, Vec3(4, 5, 6)) << "clearing keeps the values";
  p.MarkStart();
  EXPECT_EQ(p.start, Vec3(4, 5, 6));
}

TEST(ParticleProcesses, FadeAddsExactlyItsAmountWhateverTheSteps) {
  const struct {
    float from, to;
    std::vector<float> steps;
    std::vector<float> alpha;  // after each step
  } cases[] = {
      {0.0f, 1.0f, {0.3f, 0.3f, 0.5f}, {0.7f, 0.4f, 0.0f}},
      {0.0f, 1.0f, {1.0f}, {0.0f}},
      {0.0f, 1.0f, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}},
      // A window of no length adds everything in the first step that reaches it.
      {0.5f, 0.5f, {0.3f, 0.3f, 0.3f}, {1.0f, 0.0f, 0.0f}},
      // Not started before its window.
      {2.0f, 3.0f, {1.0f, 1.0f, 0.5f, 0.5f}, {1.0f, 1.0f, 0.5f, 0.0f}},
  };
  for (const auto& c : cases) {
    ParticleState p;
    p.AddProcess(std::make_unique<PAgeConst>(100.0f));
    p.AddProcess(std::make_unique<PFade>(ParticleState::kAlpha, c.from, c.to, -1.0f));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      p.Apply(c.steps[i]);
      EXPECT_NEAR(p.channels[ParticleState::kAlpha], c.alpha[i], 1e-6f) << c.from << ".." << c.to << " step " << i;
    }
    const auto& fade = static_cast<const PFade&>(*p.Processes()[1]);
    EXPECT_EQ(fade.remaining, 0.0f) << "nothing kept back";
    EXPECT_FLOAT_EQ(p.channels[ParticleState::kAlpha], 0.0f);
  }
}

TEST(ParticleProcesses, LimitsAndWindowsCompare) {
  // The age limit ends the particle in the step that reaches it.
  ParticleState aged;
  aged.AddProcess(std::make_unique<PAgeConst>(1.0f));
  EXPECT_EQ(Steps(aged, {0.5f, 0.5f}), (std::vector<bool>{true, false}));

  // Life per second; a rate of 0 never ends.
  ParticleState life;
  life.AddProcess(std::make_unique<PLifeConst>(0.5f));
  EXPECT_EQ(Steps(life, {1.0f, 1.0f}), (std::vector<bool>{true, false}));
  ParticleState still;
  still.AddProcess(std::make_unique<PLifeConst>(0.0f));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(still.Apply(10.0f));

  // Strict window on the life channel: no growth at life exactly 0 or at its end.
  ParticleState steady;
  steady.AddProcess(std::make_unique<PSteady>(ParticleState::kSize, 0.0f, 1.0f, 2.0f));
  steady.Apply(1.0f);
  EXPECT_EQ(steady.channels[ParticleState::kSize], 1.0f);
  steady.channels[ParticleState::kLife] = 0.5f;
  steady.Apply(0.25f);
  EXPECT_EQ(steady.channels[ParticleState::kSize], 1.5f);
  steady.channels[ParticleState::kLife] = 1.0f;
  steady.Apply(0.25f);
  EXPECT_EQ(steady.channels[ParticleState::kSize], 1.5f);

  // Spin and constant acceleration.
  ParticleState moving(Vec3(10, 20, 0));
  moving.AddProcess(std::make_unique<PSpin>(3.0f));
  moving.AddProcess(std::make_unique<PKinetic>(Vec3(1, 2, 0), Vec3(6, 4, 2)));
  moving.Apply(0.5f);
  EXPECT_EQ(moving.channels[ParticleState::kAngle], 1.5f);
  EXPECT_EQ(moving.position, Vec3(11.25f, 21.5f, 0.25f)) << "a dt²/2 + v dt on every axis";
  const auto& kinetic = static_cast<const PKinetic&>(*moving.Processes()[1]);
  EXPECT_EQ(kinetic.velocity, Vec3(4, 4, 1)) << "the velocity after the move";

  // A channel index from outside 0..4 changes nothing and keeps the particle.
  ParticleState odd;
  odd.AddProcess(std::make_unique<PFade>(7, 0.0f, 1.0f, -1.0f));
  odd.AddProcess(std::make_unique<PSteady>(-1, -1.0f, 1.0f, 1.0f));
  odd.AddProcess(std::make_unique<PTwinkle>(5, 0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(odd.Apply(1.0f));
  const ParticleState fresh;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(odd.channels[i], fresh.channels[i]) << i;
}

TEST(ParticleProcesses, TwinkleDrawsInItsOrder) {
  plat::SRand(11);
  Lcg r(11);
  ParticleState p;
  p.AddProcess(std::make_unique<PTwinkle>(ParticleState::kAlpha, 0.0f, 0.6f, 0.5f));
  const auto& t = static_cast<const PTwinkle&>(*p.Processes()[0]);
  p.Apply(0.5f);
  EXPECT_EQ(t.timer, 0.5f) << "held while timer <= hold";
  EXPECT_EQ(r.state, 11u) << "no draw while holding";
  for (int step = 0; step < 12; ++step) {
    p.Apply(t.hold - t.timer + 0.01f);
    const int k = r.Next() % 3;
    if (k != 0) {
      EXPECT_EQ(p.channels[ParticleState::kAlpha], 0.6f) << step;
      EXPECT_EQ(t.hold, r.Unit() * 2.3f + 0.2f) << step;
    } else {
      EXPECT_EQ(p.channels[ParticleState::kAlpha], 0.6f * (r.Unit() * 0.5f + 1.0f)) << step;
      EXPECT_EQ(t.hold, 0.2f) << step;
    }
    EXPECT_EQ(t.timer, 0.0f);
    EXPECT_GE(t.hold, 0.2f);
    EXPECT_LE(t.hold, 2.5f);
  }
  EXPECT_EQ(plat::Rand(), r.Next()) << "no other draws";
}

// An owner with a square rectangle from (0, 0).
struct Owner final : BrownianOwner {
  explicit Owner(float side = 100) {
    rect.Corner(0).Store({0, 0, 0});
    rect.Corner(1).Store({0, side, 0});
    rect.Corner(2).Store({side, 0, 0});
    rect.Corner(3).Store({side, side, 0});
  }
  const MediaQuad& BrownianRect() const override { return rect; }
  float BrownianSpeedScale() const override { return speed; }
  float BrownianPauseLength() const override { return pause; }
  float BrownianRampTime() const override { return ramp; }
  MediaQuad rect;
  float speed = 1.0f, pause = 2.0f, ramp = 0.5f;
};

TEST(ParticleProcesses, BrownianConstructionAndSteps) {
  Owner owner(100000);
  plat::SRand(5);
  Lcg r(5);
  PBrownian b(owner);
  const float r1 = r.Unit() * 200 - 100, r2 = r.Unit() * 200 - 100;
  EXPECT_EQ(b.velocity, Vec3(r2, r1, 0)) << "the second draw gives x";
  EXPECT_EQ(b.pause, r.Unit() * 4 + 1);
  EXPECT_EQ(b.acceleration, Vec3());
  EXPECT_EQ(b.ramp, 0.0f);
  EXPECT_TRUE(b.inside);

  // Inside, before the pause ends: a plain move at the owner's speed scale.
  owner.speed = 2.0f;
  ParticleState p(Vec3(50000, 50000, 0));
  p.AddProcess(b.Clone());
  auto& w = static_cast<PBrownian&>(*p.Processes()[0]);
  p.Apply(0.25f);
  EXPECT_EQ(p.position, Vec3(50000 + r2 * 0.25f * 2, 50000 + r1 * 0.25f * 2, 0));
  owner.speed = 0.1f;

  // The pause ends: a new pause between 0.5 and 1.5 pause lengths, then a
  // target velocity reached over the ramp time.
  w.pause = 0.1f;
  const Vec3 v = w.velocity;
  const Vec3 at = p.position;
  p.Apply(0.25f);
  EXPECT_EQ(w.pause, r.Unit() * (3.0f - 1.0f) + 1.0f);
  const float t1 = r.Unit() * 200 - 100, t2 = r.Unit() * 200 - 100;
  const Vec3 a((t2 - v.x) / 0.5f, (t1 - v.y) / 0.5f, 0.0f);
  EXPECT_EQ(w.acceleration, a);
  EXPECT_EQ(w.ramp, 0.25f) << "the ramp counts down in the same step";
  EXPECT_FLOAT_EQ(p.position.x, at.x + (a.x * 0.5f * 0.0625f + v.x * 0.25f) * 0.1f);
  EXPECT_FLOAT_EQ(w.velocity.x, v.x + a.x * 0.25f);
  p.Apply(0.25f);
  p.Apply(0.01f);
  EXPECT_EQ(w.acceleration, Vec3()) << "the ramp is over";
  EXPECT_EQ(w.ramp, 0.0f);
  EXPECT_NEAR(w.velocity.x, t2, 1e-3f) << "the target reached";
  EXPECT_NEAR(w.velocity.y, t1, 1e-3f);
}

TEST(ParticleProcesses, BrownianOutsideTurnsTowardsTheCentre) {
  Owner owner;
  plat::SRand(9);
  ParticleState p(Vec3(250, 50, 0));
  p.AddProcess(std::make_unique<PBrownian>(owner));
  auto& w = static_cast<PBrownian&>(*p.Processes()[0]);
  const Vec3 v = w.velocity;
  p.Apply(0.1f);
  EXPECT_FALSE(w.inside);
  // Towards (50, 50) at speed 100 over the ramp time of 0.5 s.
  EXPECT_FLOAT_EQ(w.acceleration.x, (-100.0f - v.x) / 0.5f);
  EXPECT_FLOAT_EQ(w.acceleration.y, (0.0f - v.y) / 0.5f);
  EXPECT_FLOAT_EQ(w.velocity.x, v.x + w.acceleration.x * 0.1f);
  // Still outside: the course is kept, not set again.
  const Vec3 a = w.acceleration;
  p.Apply(0.1f);
  EXPECT_EQ(w.acceleration, a);

  // Back inside, then out at the other side: a new course.
  p.position = {50, 50, 0};
  p.Apply(0.0f);
  EXPECT_TRUE(w.inside);
  p.position = {50, -20, 0};
  p.Apply(0.0f);
  EXPECT_FLOAT_EQ(w.acceleration.y, (100.0f - w.velocity.y) / 0.5f);
}

TEST(ParticleProcesses, BrownianRampShorterThanTheStepTakesTheTargetAtOnce) {
  // 0.02 s of ramp at 20 steps a second: a ramp cleared in the step that
  // set it would leave a particle outside flying away for good.
  Owner owner;
  owner.ramp = 0.02f;
  plat::SRand(9);
  ParticleState p(Vec3(250, 50, 0));
  p.AddProcess(std::make_unique<PBrownian>(owner));
  auto& w = static_cast<PBrownian&>(*p.Processes()[0]);
  p.Apply(0.05f);
  EXPECT_FLOAT_EQ(w.velocity.x, -100.0f);
  EXPECT_FLOAT_EQ(w.velocity.y, 0.0f);
  EXPECT_EQ(w.acceleration, Vec3());
  for (int i = 0; i < 100 && p.position.x > 100; ++i) p.Apply(0.05f);
  EXPECT_LE(p.position.x, 100.0f) << "back inside";
  // A ramp of exactly the step still eases, and ends on the target.
  owner.ramp = 0.05f;
  p.position = {50, -20, 0};
  w.inside = true;
  p.Apply(0.05f);
  EXPECT_NEAR(w.velocity.y, 100.0f, 1e-3f);
  EXPECT_NE(w.acceleration, Vec3());
}

TEST(ParticleProcesses, BrownianWithoutRampOrPauseStaysBounded) {
  Owner owner;
  owner.ramp = 0.0f;
  owner.pause = 0.0f;
  plat::SRand(3);
  ParticleState p(Vec3(250, 50, 0));
  p.AddProcess(std::make_unique<PBrownian>(owner));
  auto& w = static_cast<PBrownian&>(*p.Processes()[0]);
  p.Apply(0.1f);
  EXPECT_FLOAT_EQ(w.velocity.x, -100.0f) << "the target at once";
  EXPECT_FLOAT_EQ(w.velocity.y, 0.0f);
  EXPECT_EQ(w.acceleration, Vec3());
  EXPECT_EQ(w.ramp, 0.0f);

  // Inside with a pause length of 0: one new target every step, no more.
  p.position = {50, 50, 0};
  w.pause = 0.0f;
  for (float ramp : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    owner.ramp = ramp;
    const int before = plat::Rand();
    plat::SRand(uint32_t(before));
    Lcg r{uint32_t(before)};
    p.Apply(0.1f);
    r.Next();  // the pause
    const float r1 = r.Unit() * 200 - 100, r2 = r.Unit() * 200 - 100;
    EXPECT_EQ(w.velocity, Vec3(r2, r1, 0)) << ramp;
    EXPECT_EQ(w.pause, 0.0f);
    EXPECT_EQ(plat::Rand(), r.Next()) << "three draws in the step";
    EXPECT_TRUE(std::isfinite(p.position.x));
  }
}

TEST(ParticleProcesses, CopyGoesOnExactlyAsTheOriginal) {
  Owner owner;
  plat::SRand(21);
  ParticleState p(Vec3(10, 10, 0));
  p.AddProcess(std::make_unique<PAgeConst>(10.0f));
  p.AddProcess(std::make_unique<PFade>(ParticleState::kAlpha, 0.0f, 2.0f, -1.0f));
  p.AddProcess(std::make_unique<PKinetic>(Vec3(3, -1, 0), Vec3(0, 9.8f, 0)));
  p.AddProcess(std::make_unique<PTwinkle>(ParticleState::kSize, 0.0f, 1.0f, 0.1f));
  p.AddProcess(std::make_unique<PBrownian>(owner));
  const std::vector<float> steps = {0.05f, 0.3f, 0.2f, 0.01f, 0.5f, 0.15f};
  for (int i = 0; i < 3; ++i) p.Apply(steps[size_t(i)]);

  ParticleState copy(p);
  plat::SRand(77);
  for (size_t i = 3; i < steps.size(); ++i) p.Apply(steps[i]);
  plat::SRand(77);
  for (size_t i = 3; i < steps.size(); ++i) copy.Apply(steps[i]);
  EXPECT_EQ(copy.position, p.position);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy.channels[i], p.channels[i]) << i;
}

// A process that logs its calls and answers as told.
struct Probe final : PProcessT<Probe> {
  Probe(std::vector<int>* log, int id, bool keep) : log(log), id(id), keep(keep) {}
  bool Apply(float, ParticleState&) override {
    log->push_back(id);
    return keep;
  }
  std::vector<int>* log;
  int id;
  bool keep;
};

TEST(ParticleList, UpdateAppliesEveryProcessAndKeepsTheOrder) {
  ParticleStateList empty;
  UpdateParticleList(empty, 1.0f);
  EXPECT_TRUE(empty.empty());

  std::vector<int> log;
  ParticleStateList list;
  for (int i = 0; i < 4; ++i) list.emplace_back(Vec3(float(i), 0, 0));
  list[1].AddProcess(std::make_unique<Probe>(&log, 10, false));
  list[1].AddProcess(std::make_unique<Probe>(&log, 11, true));
  list[2].AddProcess(std::make_unique<Probe>(&log, 20, true));
  list[3].AddProcess(std::make_unique<Probe>(&log, 30, true));
  list[3].AddProcess(std::make_unique<Probe>(&log, 31, false));
  UpdateParticleList(list, 0.1f);
  EXPECT_EQ(log, (std::vector<int>{10, 11, 20, 30, 31})) << "later processes run after a false";
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].position.x, 0.0f) << "no processes: kept";
  EXPECT_EQ(list[1].position.x, 2.0f);
  ASSERT_EQ(list[1].Processes().size(), 1u);
}

TEST(ParticleList, RecordRoundTripAppends) {
  ParticleStateList list;
  list.emplace_back(Vec3(1.5f, -2, 3));
  list.emplace_back(Vec3(4, 5, 6));
  list[0].channels[ParticleState::kAlpha] = 0.25f;
  list[0].AddProcess(std::make_unique<PSpin>(1.0f));
  RoundTrip rt;
  WriteParticleList(rt.writer, list);
  ParticleStateList back;
  back.emplace_back(Vec3(9, 9, 9));
  ReadParticleList(rt.Reader(), back);
  EXPECT_EQ(rt.Left(), 0u);
  ASSERT_EQ(back.size(), 3u) << "appended, not replaced";
  EXPECT_EQ(back[1].position, Vec3(1.5f, -2, 3));
  EXPECT_EQ(back[2].position, Vec3(4, 5, 6));
  EXPECT_EQ(back[1].start, Vec3()) << "only the position is stored";
  EXPECT_EQ(back[1].channels[ParticleState::kAlpha], 1.0f);
  EXPECT_TRUE(back[1].Processes().empty());
}

TEST(ParticleList, RecordFromBytes) {
  // Count 2, then x, y, z of each; a coordinate that is not a number reads as 0.
  FixtureReader f(Bytes()
                      .U32(2)
                      .F32(1)
                      .F32(2)
                      .F32(3)
                      .F32(std::numeric_limits<float>::quiet_NaN())
                      .F32(std::numeric_limits<float>::infinity())
                      .F32(6));
  ParticleStateList list;
  ReadParticleList(f.ar, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].position, Vec3(1, 2, 3));
  EXPECT_EQ(list[1].position, Vec3(0, 0, 6));

  FixtureReader none(Bytes().U32(0));
  ReadParticleList(none.ar, list);
  EXPECT_EQ(list.size(), 2u);

  // A count the bytes left cannot hold fails the opening.
  FixtureReader huge(Bytes().U32(0xFFFFFFFFu).F32(1).F32(2).F32(3));
  EXPECT_THROW(ReadParticleList(huge.ar, list), ZQ_Error);
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
