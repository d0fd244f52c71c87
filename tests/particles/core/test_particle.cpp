/*
 * Checks how a particle is stepped by its age routine and its list of routines, and how a particle
 * list shares, orders, caps and pairs its particles. Small routine, condition and action classes
 * report back through raw pointers to locals of the test, so those locals must stay in place while
 * the particles run. The list tests number their particles in flags and compare the order of these
 * tags. Holder counts show who still shares an object; an expected count includes the test's own
 * holder where it has one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "scene/render/frame_stop.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle.h"
#include "tests/particles/stop_routine.h"

namespace {

// Compares with an absolute tolerance because a direction scaled to length 1 is rounded: (3, 4, 0)
// gives 0.6 and 0.8, which a float cannot hold exactly.
void ExpectVec(const math::Vec3& v, math::Vec3 e, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, e.x, tol);
  EXPECT_NEAR(v.y, e.y, tol);
  EXPECT_NEAR(v.z, e.z, tol);
}

// Counts its calls and returns what it is told.
class CountingRoutine : public InnerParticleRoutine {
 public:
  // The counter is only borrowed, so it must outlive every Advance of a particle that holds this
  // routine.
  CountingRoutine(bool result, int* calls) : result_(result), calls_(calls) {}
  bool Apply(float, Particle&) override {
    ++*calls_;
    return result_;
  }

 private:
  bool result_;
  int* calls_;
};

TEST(Particle, InitSetsTheStartValues) {
  Particle p({1, 2, 3});
  EXPECT_EQ(p.orientation, math::Matrix::Identity());
  EXPECT_EQ(p.position, math::Vec3(1, 2, 3));
  EXPECT_EQ(p.velocity, math::Vec3());
  EXPECT_EQ(p.direction, math::Vec3());
  EXPECT_EQ(p.normal, math::Vec3());
  // Channels 1 and 2 start at 1, the others at 0. The factors all start at 1, so multiplying by
  // them changes nothing until something writes one.
  const float channels[7] = {0, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p.channels[i], channels[i]) << i;
    EXPECT_EQ(p.factors[i], 1.0f) << i;
  }
  EXPECT_EQ(p.texTransform[0], 1.0f);
  EXPECT_EQ(p.texTransform[1], 1.0f);
  EXPECT_EQ(p.texTransform[2], 0.0f);
  EXPECT_EQ(p.texTransform[3], 0.0f);
  EXPECT_EQ(p.pathIndex, 0);
  EXPECT_EQ(p.flags, 0u);
  EXPECT_TRUE(p.Routines().empty());
  EXPECT_FALSE(p.AgeRoutine());
}

struct AdvanceCase {
  const char* name;
  math::Vec3 velocity;
  float lifetime;  // below 0: no age routine
  // One CountingRoutine is added per entry and returns that entry. The calls field needs as many
  // entries, since the two vectors are compared whole.
  std::vector<bool> results;
  bool alive;
  math::Vec3 direction;
  math::Vec3 normal;  // z as preset unless a routine writes it
  std::vector<int> calls;
  bool stepped;  // factors reset, force cleared
};

// The age routine comes first: with lifetime 0.5 a step of 1 ends the particle before anything
// else is written, so the preset 7s, the factor 5 and the force stay. Otherwise the direction is
// the velocity at length 1 and the normal is (-direction.y, direction.x): (3, 4, 0) has length 5
// and gives (0.6, 0.8) and (-0.8, 0.6). A zero velocity falls back to (0, 1, 0). The first routine
// that returns false stops the later ones, but the direction has been written by then.
TEST(Particle, AdvanceRunsAgeRoutinesAndDirectionInOrder) {
  // Preset as the normal's z in every case and expected back unchanged, which shows that Advance
  // writes just x and y of the normal.
  constexpr float kZ = 0.25f;
  const AdvanceCase cases[] = {
      {"zero velocity", {0, 0, 0}, -1, {true}, true, {0, 1, 0}, {-1, 0, kZ}, {1}, true},
      {"along y", {0, 50, 0}, -1, {}, true, {0, 1, 0}, {-1, 0, kZ}, {}, true},
      {"age ends it", {3, 4, 0}, 0.5f, {true, true}, false, {7, 7, 7}, {7, 7, kZ}, {0, 0}, false},
      {"false in the middle", {3, 4, 0}, 10, {true, false, true}, false, {0.6f, 0.8f, 0}, {-0.8f, 0.6f, kZ},
       {1, 1, 0}, true},
      {"age within lifetime", {0, 0, -2}, 1, {true}, true, {0, 0, -1}, {0, 0, kZ}, {1}, true},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Particle p({10, 20, 0});
    p.velocity = c.velocity;
    // Values that no case produces, so a field that Advance left alone can be told from one it
    // wrote.
    p.direction = {7, 7, 7};
    p.normal = {7, 7, kZ};
    p.force = {1, 1, 1};
    p.factors[3] = 5;
    if (c.lifetime >= 0) p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(c.lifetime));
    // Sized in full before the loop: the routines keep pointers to the elements, and growing the
    // vector later would move them.
    std::vector<int> calls(c.results.size(), 0);
    for (size_t i = 0; i < c.results.size(); ++i) p.AddRoutine(MakeRoutine<CountingRoutine>(c.results[i], &calls[i]));

    EXPECT_EQ(p.Advance(1.0f), c.alive);
    ExpectVec(p.direction, c.direction);
    ExpectVec(p.normal, c.normal);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(p.factors[3], c.stepped ? 1.0f : 5.0f);
    EXPECT_EQ(p.force, c.stepped ? math::Vec3() : math::Vec3(1, 1, 1));
  }
}

// The centre is position + direction x factor 4 + normal x factor 5. With direction (0, 1) and
// normal (-1, 0), factors of 1 turn (10, 20) into (9, 21); factors 2 and -3 give x = 10 + 3 = 13
// and y = 20 + 2 = 22.
TEST(Particle, DrawnCentreIsOneUnitAlongDirectionAndNormalWithoutOffsetRoutines) {
  Particle p({10, 20, 3});
  p.velocity = {0, 50, 0};
  // A step of 0 seconds moves nothing but derives direction and normal from the velocity. It also
  // resets the factors, so the test sets its own factors after it.
  ASSERT_TRUE(p.Advance(0.0f));
  ExpectVec(DrawnCentre(p), {9, 21, 3});
  p.factors[4] = 2;
  p.factors[5] = -3;
  ExpectVec(DrawnCentre(p), {13, 22, 3});
}

// The particle goes through 1000 steps of 100 s, and its age stays exactly 0 because the age
// routine is what advances it.
TEST(Particle, WithoutAgeRoutineOnlyRoutinesEndIt) {
  Particle p({0, 0, 0});
  int calls = 0;
  p.AddRoutine(MakeRoutine<CountingRoutine>(true, &calls));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(p.Advance(100.0f));
  EXPECT_EQ(p.Age(), 0.0f);  // nothing ages it
  EXPECT_EQ(calls, 1000);
}

TEST(Particle, ConstantAgeKeepsTheParticleUpToItsLifetimeInclusive) {
  Particle p({0, 0, 0});
  p.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(1.0f));
  // 0.125 is exact in binary, so eight steps add up to exactly 1.0 and the comparison with the
  // lifetime is not blurred by rounding. An age equal to the lifetime still lives; the ninth step
  // reaches 1.125 and ends it.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(p.Advance(0.125f)) << i;
  EXPECT_EQ(p.Age(), 1.0f);
  EXPECT_FALSE(p.Advance(0.125f));
  EXPECT_EQ(p.AgeRoutine()->GetLifetime(), 1.0f);
}

TEST(Particle, RoutinesAndAgeRoutineAreSharedHolders) {
  auto age = MakeAgeRoutine<IPR_ConstantAge>(2.0f);
  int calls = 0;
  auto routine = MakeRoutine<CountingRoutine>(true, &calls);
  {
    Particle a({0, 0, 0}), b({0, 0, 0});
    a.SetAgeRoutine(age);
    a.SetAgeRoutine(age);  // the same holder again changes nothing
    b.SetAgeRoutine(a.AgeRoutine());
    // Three holders: the local one, a's and b's. Setting the same holder twice on a must neither
    // add a count nor release the routine in between.
    EXPECT_EQ(age.Count(), 3);
    a.AddRoutine(routine);
    b.AddRoutine(routine);
    a.AddRoutine(ZQ_SafePtr<InnerParticleRoutine>());  // empty: nothing added
    EXPECT_EQ(a.Routines().size(), 1u);
    EXPECT_EQ(routine.Count(), 3);
    // An empty holder takes the age routine away from a, which leaves the local holder and b's.
    a.SetAgeRoutine(ZQ_SafePtr<IPR_ConstantAge>());
    EXPECT_EQ(age.Count(), 2);
  }
  // Both particles are gone here, so the count of 1 is the test's own holder: their destructors
  // gave back the age routine and the routines.
  EXPECT_EQ(age.Count(), 1);
  EXPECT_EQ(routine.Count(), 1);
}

// Classes of their own: Advance calls them as any routine.
class PlainAge : public IPR_ConstantAge {
 public:
  using IPR_ConstantAge::IPR_ConstantAge;
};
// Adds no behaviour, so it computes what IPR_Kinematic computes. Only the class differs, and the
// comparison of bits below rests on that.
class PlainKinematic : public IPR_Kinematic {};
class CountingAge : public IPR_ConstantAge {
 public:
  // Counts the call, then hands over to the base class, so the particle ages and dies as it would
  // without the counter.
  CountingAge(float lifetime, int* calls) : IPR_ConstantAge(lifetime), calls_(calls) {}
  bool Apply(float dt, Particle& p) override {
    ++*calls_;
    return IPR_ConstantAge::Apply(dt, p);
  }

 private:
  int* calls_;
};
class CountingKinematic : public IPR_Kinematic {
 public:
  explicit CountingKinematic(int* calls) : calls_(calls) {}
  bool Apply(float dt, Particle& p) override {
    ++*calls_;
    return IPR_Kinematic::Apply(dt, p);
  }

 private:
  int* calls_;
};

// Compares bytes, not values: -0 differs from 0, and two NaNs with the same bits count as equal.
// Orientation, acceleration and texTransform are left out, so a difference there goes unnoticed.
bool SameBits(const Particle& a, const Particle& b) {
  const auto same = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
  return same(&a.position, &b.position, sizeof a.position) && same(&a.velocity, &b.velocity, sizeof a.velocity) &&
         same(&a.force, &b.force, sizeof a.force) && same(&a.direction, &b.direction, sizeof a.direction) &&
         same(&a.normal, &b.normal, sizeof a.normal) && same(a.channels, b.channels, sizeof a.channels) &&
         same(a.factors, b.factors, sizeof a.factors);
}

// Steps two particles side by side, one with the exact age and kinematic classes and one with
// classes derived from them. Whatever way Advance runs the exact classes, it must round as their
// Apply does, since the states are compared bit by bit after each step.
TEST(Particle, AgeAndKinematicRoutinesRunWithoutTheirCallToTheSameBits) {
  // Kinematic first (the step's zero force), after drag (a force of its
  // own), and twice; a particle that dies of age on the way.
  const struct {
    const char* name;
    bool dragFirst;
    int moves;
  } cases[] = {{"moves alone", false, 1}, {"drag, then moves", true, 1}, {"moves twice", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Particle fast({3, -7, 0.5f}), called({3, -7, 0.5f});
    for (Particle* p : {&fast, &called}) {
      p->velocity = {-40.3f, 17.9f, 0.25f};
      // Both particles start from the same velocity and acceleration; the uneven values make
      // rounding likely, so a different order of operations would show in the bits.
      p->acceleration = {0, 98.1f, 0};
    }
    fast.SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(1.3f));
    called.SetAgeRoutine(MakeAgeRoutine<PlainAge>(1.3f));
    if (c.dragFirst) {
      fast.AddRoutine(MakeRoutine<IPR_AirResist>(0.7f));
      called.AddRoutine(MakeRoutine<IPR_AirResist>(0.7f));
    }
    for (int i = 0; i < c.moves; ++i) {
      fast.AddRoutine(MakeRoutine<IPR_Kinematic>());
      called.AddRoutine(MakeRoutine<PlainKinematic>());
    }
    EXPECT_EQ(fast.Lifetime(), called.Lifetime());
    for (int step = 0; step < 40; ++step) {
      // Step lengths cycle through 0.01, 0.033, 0.056, 0.079 and 0.102, which is 0.28 s for five
      // steps. After 24 steps the age is about 1.298, still within 1.3; the 25th brings it to
      // about 1.4. The particle therefore dies well inside the 40 steps.
      const float dt = 0.01f + 0.023f * float(step % 5);
      const bool alive = fast.Advance(dt);
      ASSERT_EQ(alive, called.Advance(dt)) << step;
      // Checked before the break, so the step in which the particles die is compared too.
      ASSERT_TRUE(SameBits(fast, called)) << "step " << step;
      if (!alive) break;
    }
    EXPECT_FALSE(fast.Advance(1.0f)) << "dies of age";
  }
}

// A derived class may override Apply, so Advance must call it and not treat it as its base. Three
// steps of 0.5 s at speed 1 bring both x and the age to 1.5.
TEST(Particle, ClassesDerivedFromTheAgeAndKinematicRoutinesAreCalled) {
  int ageCalls = 0, moveCalls = 0;
  Particle p({0, 0, 0});
  p.velocity = {1, 0, 0};
  p.SetAgeRoutine(MakeAgeRoutine<CountingAge>(10.0f, &ageCalls));
  p.AddRoutine(MakeRoutine<CountingKinematic>(&moveCalls));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.Advance(0.5f));
  EXPECT_EQ(ageCalls, 3);
  EXPECT_EQ(moveCalls, 3);
  EXPECT_FLOAT_EQ(p.position.x, 1.5f);
  EXPECT_FLOAT_EQ(p.Age(), 1.5f);
}

// Appends its index to a log.
class OrderRoutine : public InnerParticleRoutine {
 public:
  // The log is shared by all the routines of a test and not owned, so the order of its entries is
  // the order of the calls.
  OrderRoutine(int index, std::vector<int>* log) : index_(index), log_(log) {}
  bool Apply(float, Particle&) override {
    log_->push_back(index_);
    return true;
  }

 private:
  int index_;
  std::vector<int>* log_;
};

// Follows 17 routines from being added to being released, once through Init and once through the
// particle's destructor.
TEST(Particle, LongRoutineListsKeepTheirOrderAndAreReleasedWithTheParticle) {
  std::vector<int> log;
  std::vector<ZQ_SafePtr<InnerParticleRoutine>> routines;
  for (int i = 0; i < 17; ++i) routines.push_back(MakeRoutine<OrderRoutine>(i, &log));
  std::vector<int> order(17);
  for (int i = 0; i < 17; ++i) order[size_t(i)] = i;
  {
    Particle p({0, 0, 0});
    for (const auto& r : routines) p.AddRoutine(r);
    ASSERT_EQ(p.Routines().size(), 17u);
    for (size_t i = 0; i < 17; ++i) EXPECT_EQ(p.Routines()[i].Get(), routines[i].Get()) << i;
    // One holder in the vector and one in the particle.
    EXPECT_EQ(routines[16].Count(), 2);
    ASSERT_TRUE(p.Advance(0.1f));
    EXPECT_EQ(log, order);
    // Init drops the routines as well as setting the start values, so their counts fall back to 1.
    p.Init({1, 1, 1});
    EXPECT_TRUE(p.Routines().empty());
    EXPECT_EQ(routines[0].Count(), 1);
    // Two routines are added again so that the destructor at the end of the block has holders to
    // release.
    p.AddRoutine(routines[3]);
    p.AddRoutine(routines[5]);
  }
  for (const auto& r : routines) EXPECT_EQ(r.Count(), 1);
}

TEST(Particle, RoutinesAddedAfterAClearRunAsThemselves) {
  // Moves at places 0 and 1, then cleared: the routines added in their
  // places are called, and the particle does not move.
  for (const bool byInit : {false, true}) {
    SCOPED_TRACE(byInit ? "Init" : "ClearRoutines");
    Particle p({0, 0, 0});
    p.AddRoutine(MakeRoutine<IPR_Kinematic>());
    p.AddRoutine(MakeRoutine<IPR_Kinematic>());
    if (byInit) p.Init({0, 0, 0});
    else p.ClearRoutines();
    // Set after the clearing, because Init would put the velocity back to zero. If a move were
    // still remembered for place 0 or 1, the step would carry the particle to x = 10.
    p.velocity = {10, 0, 0};
    int first = 0, second = 0;
    p.AddRoutine(MakeRoutine<CountingRoutine>(true, &first));
    // Returns false so that the result of Advance also has to come from the newly added routine.
    p.AddRoutine(MakeRoutine<CountingRoutine>(false, &second));
    EXPECT_FALSE(p.Advance(1.0f));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(p.position, math::Vec3(0, 0, 0));
  }
}

// --- list ------------------------------------------------------------------

std::vector<uint32_t> Tags(const ParticleList& list) {
  std::vector<uint32_t> tags;
  for (const auto& p : list) tags.push_back(p->flags);
  return tags;
}

// Tags the particles 0 to n - 1 in list order through flags. They get no age routine, so they live
// until a test gives them one.
ParticleList Tagged(int n) {
  ParticleList list;
  for (int i = 0; i < n; ++i) list.SpawnAt({0, 0, 0})->flags = static_cast<uint32_t>(i);
  return list;
}

TEST(ParticleList, AdvanceAndDropDeadVisitsEachOnceAndKeepsSurvivorsInOrder) {
  ParticleList empty;
  empty.AdvanceAndDropDead(1.0f);
  EXPECT_TRUE(empty.Empty());

  ParticleList dying = Tagged(4);
  for (auto& p : dying) p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(0.5f));
  dying.AdvanceAndDropDead(1.0f);
  EXPECT_TRUE(dying.Empty());

  ParticleList mixed = Tagged(6);
  std::vector<int> calls(6, 0);
  for (auto& p : mixed) {
    // Odd tags live 0.5 s and die in the step of 1 s; even tags live 5 s and stay.
    p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(p->flags % 2 ? 0.5f : 5.0f));
    p->AddRoutine(MakeRoutine<CountingRoutine>(true, &calls[p->flags]));
  }
  mixed.AdvanceAndDropDead(1.0f);
  EXPECT_EQ(Tags(mixed), (std::vector<uint32_t>{0, 2, 4}));
  EXPECT_EQ(calls, (std::vector<int>{1, 0, 1, 0, 1, 0}));  // the dead die of age first

  // The oldest die, and the list grows at the back into the room they left.
  ParticleList aging = Tagged(8);
  // Tags 0, 1, 2 and 5 die: a run at the front and one in the middle. The 32 particles added next
  // are more than the four that left, so the list has to grow past the freed places and still keep
  // its order.
  for (auto& p : aging) p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(p->flags < 3 || p->flags == 5 ? 0.5f : 5.0f));
  aging.AdvanceAndDropDead(1.0f);
  for (uint32_t tag = 8; tag < 40; ++tag) aging.SpawnAt({0, 0, 0})->flags = tag;
  std::vector<uint32_t> want = {3, 4, 6, 7};
  for (uint32_t tag = 8; tag < 40; ++tag) want.push_back(tag);
  EXPECT_EQ(Tags(aging), want);
}

TEST(ParticleList, AFrameGivenUpStillStepsTheWholeList) {
  // 3,000 particles, every third dying this step, the frame given up
  // before the step or halfway through it: a list is stepped whole, since
  // the system's clock has moved on for all of them.
  constexpr int kCount = 3000;
  // -1 asks for the stop before the step; the other values are the tag of the particle whose
  // routine asks for it. 0, 1500 and 2999 leave remainders 0, 0 and 2 by 3, so none of them is
  // among the dying and their routines do run.
  for (const int stopAt : {-1, 0, 1500, 2999}) {
    SCOPED_TRACE(stopAt);
    FrameStop stop;
    if (stopAt < 0) stop.RequestStop();
    ParticleList list = Tagged(kCount);
    std::vector<int> calls(kCount, 0);
    for (auto& p : list) {
      p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(p->flags % 3 == 1 ? 0.5f : 5.0f));
      p->AddRoutine(MakeRoutine<CountingRoutine>(true, &calls[p->flags]));
      if (int(p->flags) == stopAt) p->AddRoutine(MakeRoutine<StopRoutine>(&stop));
    }
    {
      // Makes stop the one that FrameStopRequested answers for. The block ends before the checks,
      // so the stop applies to the step alone.
      ScopedFrameStop stopping(&stop);
      list.AdvanceAndDropDead(1.0f);
      EXPECT_TRUE(FrameStopRequested());
    }
    std::vector<uint32_t> want;
    // Mistakes are summed and checked once, so a failure prints one line and not thousands.
    int wrongCalls = 0, notStepped = 0;
    for (int i = 0; i < kCount; ++i) {
      if (i % 3 != 1) want.push_back(uint32_t(i));
      wrongCalls += calls[size_t(i)] != (i % 3 != 1 ? 1 : 0);
    }
    EXPECT_EQ(wrongCalls, 0) << "every survivor's routines run once";
    EXPECT_EQ(Tags(list), want);
    // A survivor stepped once has an age of exactly 1.0; one that was passed over would still be
    // at 0, and one stepped twice at 2.
    for (const auto& p : list) notStepped += p->Age() != 1.0f;
    EXPECT_EQ(notStepped, 0);
  }
}

TEST(ParticleList, ParticleInTwoListsSurvivesRemovalFromOne) {
  ParticleList system = Tagged(2);
  ParticleList fresh;
  fresh.AppendShared(system);
  ParticleList::Holder first = system.Front();
  // Held by system, by fresh and by first.
  EXPECT_EQ(first.Count(), 3);
  // A lifetime of 0 ends the particle in a step of 1 s. Dropping it from system must leave it in
  // fresh, with its tag intact.
  first->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(0.0f));
  system.AdvanceAndDropDead(1.0f);
  EXPECT_EQ(Tags(system), (std::vector<uint32_t>{1}));
  EXPECT_EQ(first.Count(), 2);
  EXPECT_EQ(fresh.Front().Get(), first.Get());
  first.Release();
  EXPECT_EQ(fresh.Front().Count(), 1);
  EXPECT_EQ(fresh.Front()->flags, 0u);
  // The other particle is still in both lists, so its count stays at 2.
  EXPECT_EQ(fresh.Back().Count(), 2);

  ParticleList copy = fresh;  // a copy shares
  EXPECT_EQ(copy.Front().Get(), fresh.Front().Get());
  EXPECT_EQ(fresh.Front().Count(), 2);
}

TEST(ParticleList, CopiesOfAListWhoseFirstParticlesDiedHoldOnlyTheSurvivors) {
  ParticleList system = Tagged(5);
  for (auto& p : system) p->SetAgeRoutine(MakeAgeRoutine<IPR_ConstantAge>(p->flags < 2 ? 0.5f : 5.0f));
  system.AdvanceAndDropDead(1.0f);
  ASSERT_EQ(Tags(system), (std::vector<uint32_t>{2, 3, 4}));
  // A fatal assertion in a lambda leaves just the lambda, so the callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to end the test as well.
  const auto expectSurvivors = [&](const ParticleList& copy) {
    ASSERT_EQ(copy.Size(), 3u);
    for (const auto& h : copy) ASSERT_TRUE(h);
    EXPECT_EQ(Tags(copy), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(copy.Front().Get(), system.Front().Get());
  };
  ParticleList constructed(system);
  ASSERT_NO_FATAL_FAILURE(expectSurvivors(constructed));
  ParticleList assigned = Tagged(1);
  assigned = system;
  ASSERT_NO_FATAL_FAILURE(expectSurvivors(assigned));
  // The copies grow at both ends as any list does.
  assigned.SpawnAt({0, 0, 0})->flags = 9;
  assigned.PushFront(constructed.Back());
  EXPECT_EQ(Tags(assigned), (std::vector<uint32_t>{4, 2, 3, 4, 9}));
  // Held by system and both copies. Growing a copy at either end does not touch the list it came
  // from.
  EXPECT_EQ(system.Front().Count(), 3);
}

TEST(ParticleList, PushAndSharedAppendsKeepOrder) {
  ParticleList a = Tagged(3);
  ParticleList b;
  b.PushBack(a.Back());
  b.PushFront(a.Front());
  EXPECT_EQ(Tags(b), (std::vector<uint32_t>{0, 2}));
  // An empty holder is refused, so the lists hold no empty entries.
  EXPECT_FALSE(b.PushBack(ParticleList::Holder()));
  // The other list goes in front as a block in its own order: 0, 1, 2 before 0, 2, not reversed as
  // single front pushes would leave it.
  b.PrependShared(a);
  EXPECT_EQ(Tags(b), (std::vector<uint32_t>{0, 1, 2, 0, 2}));
  // The list is source and target at once. It must take the five entries it had at the start and
  // not follow itself as it grows.
  b.AppendShared(b);
  EXPECT_EQ(Tags(b), (std::vector<uint32_t>{0, 1, 2, 0, 2, 0, 1, 2, 0, 2}));
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(a.Front().Count(), 1);
}

TEST(ParticleList, FrontPushesBeyondItsRoomKeepOrder) {
  ParticleList a = Tagged(3);
  ParticleList b;
  for (int round = 0; round < 40; ++round) {
    b.PushFront(a.Back());
    b.PushFront(a.Front());
  }
  // Forty rounds leave 0, 2 repeated forty times. Erasing the first entry leaves 79, starting with
  // 2; prepending the list to itself gives 158, and the last push 159.
  b.Erase(b.begin());
  b.PrependShared(b);
  b.PushBack(a.Back());
  std::vector<uint32_t> want;
  for (int k = 0; k < 2; ++k) {
    want.push_back(2);
    for (int round = 0; round < 39; ++round) want.insert(want.end(), {0, 2});
  }
  want.push_back(2);
  EXPECT_EQ(Tags(b), want);
  ParticleList moved = std::move(b);
  EXPECT_EQ(Tags(moved), want);
  // Each half holds tag 0 39 times, which makes 78, and list a holds it once more. Moving the list
  // adds no holders.
  EXPECT_EQ(a.Front().Count(), 79);
}

// With the list full, single pushes report the refusal and the shared appends add nothing. The
// count of 1 on extra's front shows that no refused particle was kept.
TEST(ParticleList, HoldsNoMoreThanTheCap) {
  ParticleList full;
  for (int32_t i = 0; i < kMaxParticles; ++i) ASSERT_TRUE(full.SpawnAt({0, 0, 0}));
  ASSERT_TRUE(full.Full());
  ParticleList extra = Tagged(2);
  EXPECT_FALSE(full.SpawnAt({0, 0, 0}));
  EXPECT_FALSE(full.PushBack(extra.Front()));
  EXPECT_FALSE(full.PushFront(extra.Front()));
  full.AppendShared(extra);
  full.PrependShared(extra);
  EXPECT_EQ(full.Size(), static_cast<size_t>(kMaxParticles));
  EXPECT_EQ(extra.Front().Count(), 1);

  // Room for one: the first of the other list's order.
  full.Erase(full.begin());
  full.PrependShared(extra);
  EXPECT_EQ(full.Front().Get(), extra.Front().Get());
  EXPECT_EQ(full.Size(), static_cast<size_t>(kMaxParticles));
}

// Records the pairs it is handed by tag, answering with keep.
class PairLog : public RoutineAction {
 public:
  explicit PairLog(bool keep) : keep_(keep) {}
  // The partner comes by reference, so its count shows whether the list passed its own holder or a
  // copy.
  bool Execute(Particle& p, ZQ_SafePtr<Particle>& other) override {
    pairs.emplace_back(p.flags, other->flags);
    holderCounts.push_back(other.Count());
    return keep_;
  }
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<int32_t> holderCounts;

 private:
  bool keep_;
};

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// The third number of a box is channel 1, not a z position; the particles are placed at z 0 and
// tagged in the order given.
ParticleList Boxes(std::initializer_list<math::Vec3> xyc) {  // x, y, channel 1
  ParticleList list;
  uint32_t tag = 0;
  for (const math::Vec3& b : xyc) {
    auto p = list.SpawnAt({b.x, b.y, 0});
    p->channels[1] = b.z;
    p->flags = tag++;
  }
  return list;
}

TEST(ParticleList, InteractPairsBelowTwoParticlesCallsNothing) {
  PairLog log(true);
  ParticleList none;
  none.InteractPairs(2.0f, log);
  ParticleList one = Boxes({{0, 0, 1}});
  one.InteractPairs(2.0f, log);
  EXPECT_TRUE(log.pairs.empty());
  EXPECT_EQ(one.Size(), 1u);
}

// The lower edge is y - channel 1 x size / 2. With size 2, y 7 and channel 2 give 5, and y 3 with
// channel 10 gives -7. InteractPairs reorders the list itself, so the tags show the sort: equal
// edges keep their old order and NaN goes last.
TEST(ParticleList, InteractPairsSortsStablyByLowerEdgeNotANumberLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Far apart on x: sorted, no pair touches. Lower edges: 5, nan, 1, 5, -7, 1.
  ParticleList list = Boxes({{0, 6, 1}, {100, nan, 1}, {200, 2, 1}, {300, 7, 2}, {400, 3, 10}, {500, 2, 1}});
  PairLog log(true);
  list.InteractPairs(2.0f, log);
  EXPECT_TRUE(log.pairs.empty());
  EXPECT_EQ(Tags(list), (std::vector<uint32_t>{4, 2, 5, 0, 3, 1}));

  // Longer than a sort's short runs, with only four keys: each key's
  // particles keep their order.
  const float y[4] = {1, 2, 3, nan};
  ParticleList many;
  std::vector<uint32_t> byKey[4];
  for (uint32_t tag = 0; tag < 64; ++tag) {
    // Mixes the keys, so that equal ones are spread through the list: tags 0 to 4 get keys 0, 3,
    // 2, 1 and 0.
    const uint32_t k = (tag * 7 + tag / 5) % 4;
    auto p = many.SpawnAt({100.0f * float(tag), y[k], 0});
    p->channels[1] = 1;
    p->flags = tag;
    byKey[k].push_back(tag);
  }
  std::vector<uint32_t> stable;
  for (const auto& tags : byKey) stable.insert(stable.end(), tags.begin(), tags.end());
  many.InteractPairs(2.0f, log);
  EXPECT_TRUE(log.pairs.empty());
  EXPECT_EQ(Tags(many), stable);
}

TEST(ParticleList, InteractPairsHandsOverlappingBoxesToTheAction) {
  struct Case {
    const char* name;
    std::initializer_list<math::Vec3> boxes;  // x, y, channel 1; size 2
    bool keep;
    Pairs pairs;
  };
  // At size 2 a box reaches channel 1 to each side, and touching edges count as overlap. In "below
  // p ends the scan" the lower edges are -1, 1.5 and -1, so the order becomes 0, 2, 1. Particle 0
  // meets 2, then stops at 1, whose edge 1.5 lies past its own upper edge 1; after that 2 meets 1.
  // A false from the action ends the scan for the first particle of the pair, and the next one
  // still gets its turn.
  const Case cases[] = {
      {"touching on y", {{0, 0, 1}, {0, 2, 1}}, true, {{0, 1}}},
      {"touching on x", {{0, 0, 1}, {2, 0, 1}}, true, {{0, 1}}},
      {"touching corners", {{0, 0, 1}, {-2, 2, 1}}, true, {{0, 1}}},
      {"disjoint on x, either side", {{0, 0, 1}, {2.5f, 0.5f, 1}, {-2.5f, 1, 1}}, true, {}},
      {"x-disjoint is skipped, not the end", {{0, 0, 1}, {3, 0.5f, 1}, {0, 1, 1}}, true, {{0, 2}}},
      {"below p ends the scan", {{0, 0, 1}, {0, 2.5f, 1}, {0, 3, 4}}, true, {{0, 2}, {2, 1}}},
      {"channel 1 scales the box", {{0, 0, 0.5f}, {0, 1.5f, 1}}, true, {{0, 1}}},
      {"all overlap", {{0, 0, 1}, {0, 0.5f, 1}, {0, 1, 1}}, true, {{0, 1}, {0, 2}, {1, 2}}},
      {"false ends the scan for p", {{0, 0, 1}, {0, 0.5f, 1}, {0, 1, 1}}, false, {{0, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleList list = Boxes(c.boxes);
    PairLog log(c.keep);
    list.InteractPairs(2.0f, log);
    EXPECT_EQ(log.pairs, c.pairs);
    EXPECT_EQ(list.Size(), c.boxes.size());
    // The partner is the list's own holder.
    for (int32_t n : log.holderCounts) EXPECT_EQ(n, 1);
  }
}

// --- interaction routine --------------------------------------------------

class FixedCondition : public RoutineCondition {
 public:
  FixedCondition(bool result, int* tests) : result_(result), tests_(tests) {}
  // Adds 1000 to the counter the tests also use, so one number tells both how often it was asked
  // and whether it was destroyed.
  ~FixedCondition() override { *tests_ += 1000; }
  bool Test(float, Particle&) override {
    ++*tests_;
    return result_;
  }

 private:
  bool result_;
  int* tests_;
};

// Puts a particle into the empty partner holder and returns keep.
class SpawningAction : public RoutineAction {
 public:
  // Keeps a second holder of the spawned particle in seen, so the test can look at its count after
  // Apply.
  SpawningAction(bool keep, std::vector<ZQ_SafePtr<Particle>>* seen) : keep_(keep), seen_(seen) {}
  bool Execute(Particle&, ZQ_SafePtr<Particle>& other) override {
    EXPECT_FALSE(other);
    other = MakeSafe<Particle>(math::Vec3{1, 2, 3});
    seen_->push_back(other);
    return keep_;
  }

 private:
  bool keep_;
  std::vector<ZQ_SafePtr<Particle>>* seen_;
};

TEST(IPR_InteractionRoutine, ConditionGatesTheActionWhoseResultIsReturned) {
  Particle p({0, 0, 0});
  std::vector<ZQ_SafePtr<Particle>> seen;
  int tests = 0;
  // Declared after seen and tests and so destroyed before them; the condition's destructor still
  // writes to tests at that point.
  IPR_InteractionRoutine r;
  EXPECT_TRUE(r.Apply(0.1f, p));  // neither set

  r.SetCondition(std::make_unique<FixedCondition>(false, &tests));
  r.SetAction(std::make_unique<SpawningAction>(false, &seen));
  // A condition that is not met leaves the action alone and returns true, although the action
  // would have returned false: the particle lives on.
  EXPECT_TRUE(r.Apply(0.1f, p));
  EXPECT_EQ(tests, 1);
  EXPECT_TRUE(seen.empty());

  r.SetCondition(std::make_unique<FixedCondition>(true, &tests));
  EXPECT_EQ(tests, 1001);  // the replaced condition went
  EXPECT_FALSE(r.Apply(0.1f, p));
  ASSERT_EQ(seen.size(), 1u);
  // The one holder left is the copy in seen; the routine does not hold on to the partner between
  // calls.
  EXPECT_EQ(seen[0].Count(), 1);  // the routine's holder was released

  r.SetAction(std::make_unique<SpawningAction>(true, &seen));
  EXPECT_TRUE(r.Apply(0.1f, p));
}

}  // namespace
