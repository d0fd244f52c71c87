// The Brownian swarm and the fireflies as a slide runs them: the wandering
// routine's steering and random targets, the swarm made once and made
// again on a restart, copies that make their own, and the fireflies' two
// batches with the backgrounds their glows take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "particles/core/particle_effect.h"
#include "particles/systems/brownian.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/systems/line_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// (0, 0) to (100, 100); moves at factor 1 (25 x 0.04); turns in 0.02 s;
// a new velocity every 5 to 15 s.
TPX_BrownAnimation Swarm(unsigned count = 50) {
  TPX_BrownAnimation s;
  s.Count().Store(count);
  s.Emitter().Rect().SetCentered(100, 100, math::Vec3(50, 50, 0));
  s.Displacement().SetValue(25u);
  return s;
}

// Routines read the settings of the object they were made from, so the swarm passed in has to
// outlive the result. Each test keeps it in a local declared before the routine.
IPR_Brownian Wandering(const TPX_BrownAnimation& s) {
  return IPR_Brownian(s.Emitter().Rect(), s.Displacement(), s.RetargetRate(), s.SteerTime());
}

void ExpectNear(math::Vec3 v, math::Vec3 want, float eps, const char* what) {
  EXPECT_NEAR(v.x, want.x, eps) << what;
  EXPECT_NEAR(v.y, want.y, eps) << what;
  EXPECT_NEAR(v.z, want.z, eps) << what;
}

// Draws the routine made since the sequence was seeded: the next draw
// tells how many.
int DrawsSince(uint32_t seed) {
  // Looking at the next value uses up a draw itself, so the sequence is seeded again before
  // another count. After three draws the next value is the fourth of the sequence, which the loop
  // meets at n = 3. At most 15 draws can be told; -1 means that none of the first 16 values
  // matched.
  const int next = plat::Rand();
  Lcg lcg(seed);
  for (int n = 0; n < 16; ++n) {
    if (lcg.Next() == next) return n;
  }
  return -1;
}

TEST(Brownian, AParticleOutsideTurnsBackToTheMiddleAtAHundredWithinTheSteerTime) {
  const TPX_BrownAnimation s = Swarm();
  const float t = s.SteerTime().Result();
  ASSERT_FLOAT_EQ(t, 0.02f);
  IPR_Brownian b = Wandering(s);
  Particle p(math::Vec3(150, 50, 0));
  b.SetVelocity(math::Vec3(75, 0, 0));
  // Half the steer time changes the speed by -8750 x 0.01 = -87.5, from 75 to -12.5. The mean over
  // the step is still +31.25, so the particle ends slightly further out. A step that used the end
  // velocity alone would move it inwards and fail the position check.
  EXPECT_TRUE(b.Apply(t / 2, p));
  ExpectNear(b.Acceleration(), {-8750, 0, 0}, 0.1f, "(100 x (-1, 0, 0) - (75, 0, 0)) / 0.02");
  EXPECT_FALSE(b.Inside());
  EXPECT_GT(p.position.x, 150.0f) << "still going out";
  // The other half takes off the remaining 87.5, from -12.5 to exactly the -100 aimed at.
  EXPECT_TRUE(b.Apply(t / 2, p));
  ExpectNear(b.Velocity(), {-100, 0, 0}, 1e-2f, "after the steer time");
  EXPECT_EQ(p.velocity, math::Vec3()) << "the routine keeps its own";

  // A frame longer than the steer time turns the particle all the same.
  IPR_Brownian slow = Wandering(s);
  Particle q(math::Vec3(50, 150, 0));
  slow.SetVelocity(math::Vec3(0, 80, 0));
  // The frame is five times the steer time, so the acceleration may act for only 0.02 s of it: 80
  // - 9000 x 0.02 = -100. Applied for the whole 0.1 s it would overshoot to -820.
  slow.Apply(0.1f, q);
  ExpectNear(slow.Velocity(), {0, -100, 0}, 1e-2f, "one frame of 0.1 s");
  EXPECT_EQ(slow.Acceleration(), math::Vec3()) << "used up";
  EXPECT_LT(q.position.y, 150.0f) << "on its way back";
  // At 100 units a second ten frames cover about 100 units, enough to cross the 40 or so left to
  // the edge without leaving on the far side. The whole run stays well below the 5 s a retarget
  // timer lasts at least, so no random target interferes.
  for (int i = 0; i < 10; ++i) slow.Apply(0.1f, q);
  EXPECT_TRUE(slow.Inside());
}

TEST(Brownian, StillOutsideWhenItsTurnHasRunOutItIsTurnedAgain) {
  const TPX_BrownAnimation s = Swarm();
  IPR_Brownian b = Wandering(s);
  Particle p(math::Vec3(150, 50, 0));
  b.SetVelocity(math::Vec3(75, 0, 0));
  // One long frame finishes the turn but brings the particle only some 10 units back from x = 150,
  // which leaves the state wanted here: outside with no steering left.
  b.Apply(0.1f, p);
  ExpectNear(b.Velocity(), {-100, 0, 0}, 1e-2f, "turned back");
  ASSERT_EQ(b.Acceleration(), math::Vec3()) << "used up";
  ASSERT_FALSE(b.Inside());
  // Still out, now below the rectangle: towards the middle again.
  p.position = math::Vec3(50, 150, 0);
  // From below, the middle lies straight up the screen, so the new target is (0, -100, 0) while
  // the velocity is still (-100, 0, 0). Both components therefore change by 100 in 0.02 s.
  b.Apply(0.01f, p);
  ExpectNear(b.Acceleration(), {5000, -5000, 0}, 0.5f, "((0, -100, 0) - (-100, 0, 0)) / 0.02");
  ExpectNear(b.Velocity(), {-50, -50, 0}, 1e-2f, "half way in half the steer time");
  EXPECT_FALSE(b.Inside());
  // While that turn lasts it is not turned once more.
  p.position = math::Vec3(150, 150, 0);
  // Another 0.005 s leaves part of the 0.02 s turn to run. From this corner a fresh turn would aim
  // along the diagonal at about (-70.7, -70.7), so an unchanged acceleration shows that the
  // position was not consulted again.
  b.Apply(0.005f, p);
  ExpectNear(b.Acceleration(), {5000, -5000, 0}, 0.5f, "the same turn");
}

TEST(Brownian, TimersThatRunOutOutsideDrawOnlyTheTimerAndInsideATarget) {
  const TPX_BrownAnimation s = Swarm();
  IPR_Brownian out = Wandering(s);
  Particle p(math::Vec3(-20, 50, 0));
  out.Apply(0.005f, p);  // out: steered back
  const math::Vec3 steering = out.Acceleration();
  ASSERT_NE(steering, math::Vec3());
  // Shorter than the frame that follows, so the timer runs out within that one step.
  out.SetTimer(0.001f);
  plat::SRand(9);
  // The two frames add up to 0.01 s, half the steer time. The turn back is thus still under way,
  // and there is a nonzero acceleration to compare with the earlier one.
  out.Apply(0.005f, p);
  EXPECT_EQ(DrawsSince(9), 1) << "the timer only";
  EXPECT_EQ(out.Acceleration(), steering) << "no target while outside";
  EXPECT_GE(out.Timer(), 5.0f);
  EXPECT_LE(out.Timer(), 15.0f);

  IPR_Brownian in = Wandering(s);
  Particle q(math::Vec3(50, 50, 0));
  in.SetTimer(0.001f);
  const math::Vec3 before = in.Velocity();
  // Seeded after the routine is made, since its constructor draws as well and those draws must not
  // be counted.
  plat::SRand(9);
  in.Apply(0.005f, q);
  EXPECT_EQ(DrawsSince(9), 3) << "the timer, a speed and a direction";
  // The velocity a quarter of the way to the target, which is 75 to 100.
  const math::Vec3 target = before + (in.Velocity() - before) * 4.0f;
  // The frame of 0.005 s is a quarter of the 0.02 s steer time, so a quarter of the change has
  // been made and four times it gives the target. The tolerance allows for rounding, which that
  // scaling enlarges.
  EXPECT_GE(math::Length(target), 75.0f - 1e-2f);
  EXPECT_LE(math::Length(target), 100.0f + 1e-2f);
  // What is left of the turn: 0.02 - 0.005.
  EXPECT_FLOAT_EQ(in.AccelerationTime(), 0.015f);
}

TEST(Brownian, WithoutDisplacementVelocitiesChangeButNothingMoves) {
  TPX_BrownAnimation s = Swarm();
  s.Displacement().SetValue(0u);
  // The particle starts outside, so it is steered on the first frame and the velocity changes
  // without waiting for the timer. The five frames last 0.05 s, longer than the turn. The position
  // is compared exactly, because a factor of 0 must add nothing at all.
  IPR_Brownian b = Wandering(s);
  Particle p(math::Vec3(150, 50, 0));
  const math::Vec3 before = b.Velocity();
  for (int i = 0; i < 5; ++i) b.Apply(0.01f, p);
  EXPECT_NE(b.Velocity(), before);
  EXPECT_EQ(p.position, math::Vec3(150, 50, 0));
}

TEST(Brownian, ANewRoutineDrawsItsSpeedDirectionAndTimer) {
  const TPX_BrownAnimation s = Swarm();
  // The generator and its model start from the same seed and must stay in step over all 50
  // routines. Three draws are used by each, in the order speed, direction, timer; one draw more or
  // fewer, or another order, would put the following routines out too. A unit draw of 0.5 gives a
  // speed of 87.5 and a timer of 10 s.
  plat::SRand(11);
  Lcg lcg(11);
  for (int i = 0; i < 50; ++i) {
    const IPR_Brownian b = Wandering(s);
    const float speed = lcg.Unit() * 25.0f + 75.0f;
    // Skipped rather than checked, but it has to be taken or the timer would be compared with the
    // direction's draw.
    lcg.Next();  // the direction
    const float timer = lcg.Unit() * 10.0f + 5.0f;
    EXPECT_NEAR(math::Length(b.Velocity()), speed, 1e-3f) << i;
    EXPECT_EQ(b.Velocity().z, 0.0f) << i;
    EXPECT_NEAR(b.Timer(), timer, 1e-5f) << i;
    EXPECT_TRUE(b.Inside());
    EXPECT_EQ(b.Acceleration(), math::Vec3());
  }
}

using SwarmSystem = SystemTest;

TEST_F(SwarmSystem, TheSwarmIsMadeOnceInItsRectangleAndCutOrFilledToItsCount) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  TPX_BrownAnimation s = Swarm();
  s.Timing().Kind().Store(1);  // no warm-up to move them
  RunningSystem<TPX_BrownAnimation> run(s);
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  ASSERT_EQ(run->Particles().Size(), 50u);
  for (const ParticleList::Holder& p : run->Particles()) {
    ASSERT_EQ(p->Routines().size(), 1u);
    EXPECT_NE(dynamic_cast<const IPR_Brownian*>(p->Routines()[0].Get()), nullptr);
    EXPECT_FALSE(p->AgeRoutine()) << "they never die";
    EXPECT_GE(p->position.x, 0.0f);
    EXPECT_LE(p->position.x, 100.0f);
    EXPECT_GE(p->position.y, 0.0f);
    EXPECT_LE(p->position.y, 100.0f);
  }
  // The swarm was already made when the system was attached, so a step has nothing to add.
  EXPECT_EQ(run.EmitCount(), 0u);

  // Kept to compare identity only: an equal count could also come from a swarm thrown away and
  // made anew.
  std::vector<const Particle*> first;
  for (const ParticleList::Holder& p : run->Particles()) first.push_back(p.Get());
  run->Count().Store(20u);
  run->Spawn();
  ASSERT_EQ(run->Particles().Size(), 20u);
  size_t i = 0;
  // Walks the list as it is now, so only the twenty that stayed are compared, in their old order.
  for (const ParticleList::Holder& p : run->Particles()) EXPECT_EQ(p.Get(), first[i++]) << "cut from the end";
  run->Count().Store(30u);
  run->Spawn();
  EXPECT_EQ(run->Particles().Size(), 30u);
  EXPECT_EQ(run->Particles().Front().Get(), first[0]);

  // Above the range of a signed 32-bit number, where it would turn into -294967296, so the limit
  // has to be applied to the unsigned count.
  run->Count().Store(4000000000u);
  run->Spawn();
  EXPECT_EQ(run->Particles().Size(), size_t(kMaxParticles));
}

// What a restart does depends on the line: on kind 1 the particles are replaced, while on the line
// a plain Swarm() comes with the same particles stay and are moved on.
TEST_F(SwarmSystem, ARestartMakesTheSwarmAgainOnAnyTimeLine) {
  TPX_BrownAnimation random = Swarm();
  random.Timing().Kind().Store(1);
  const std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(random);
  TPX_ParticleSystemCtrl& clone = *mech->Control();
  EXPECT_EQ(clone.Particles().Size(), 50u) << "the clone is reset right after it is attached";
  const Particle* old = clone.Particles().Front().Get();
  mech->Restart();
  EXPECT_EQ(clone.Particles().Size(), 50u);
  EXPECT_NE(clone.Particles().Front().Get(), old) << "a new swarm";

  // A continuous line only moves the swarm in its warm-up.
  RunningSystem<TPX_BrownAnimation> run(Swarm());
  const Particle* kept = run->Particles().Front().Get();
  // Copied by value, since the reset moves this same particle in place and the pointer would show
  // the new position.
  const math::Vec3 at = kept->position;
  run->Reset();
  EXPECT_EQ(run->Particles().Size(), 50u);
  EXPECT_EQ(run->Particles().Front().Get(), kept);
  EXPECT_NE(kept->position, at) << "five seconds of wandering";
}

TEST_F(SwarmSystem, ACopyStartsEmptyAndMakesItsOwnSwarmWhenAttached) {
  RunningSystem<TPX_BrownAnimation> run(Swarm());
  ASSERT_EQ(run->Particles().Size(), 50u);
  const std::unique_ptr<TPX_ParticleSystemCtrl> copy = run->Clone();
  EXPECT_TRUE(copy->Particles().Empty()) << "its routines would read the source";
  const std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*copy);
  ASSERT_EQ(mech->Control()->Particles().Size(), 50u);
  // Compares every pair, so a particle shared at any place in the two lists is found, not just at
  // the same index.
  for (const ParticleList::Holder& p : mech->Control()->Particles()) {
    for (const ParticleList::Holder& q : run->Particles()) ASSERT_NE(p.Get(), q.Get());
  }
}

TEST_F(SwarmSystem, ItRunsAtFactorOneAndFillsPlainQuads) {
  TPX_BrownAnimation s = Swarm(3);
  // Checked through the step below: a frame of 0.05 s still gives a step of 0.05, whatever this
  // setting says.
  s.Speed().SetValue(10u);  // not the swarm's
  s.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFFu));
  s.Appearance().Size().Store(200u);  // twice the picture
  RunningSystem<TPX_BrownAnimation> run(s);
  run.Mech().Update(0.0);
  // Times given to the update are absolute; the one at 0.0 sets the start, so this one makes a
  // step of 0.05.
  run.Mech().Update(0.05);
  EXPECT_FLOAT_EQ(run->OwnSpeed().Step(), 0.05f);
  ParticleBatch& batch = *run.Mech().Batch(0);
  ASSERT_EQ(batch.QuadCount(), 3);
  ASSERT_TRUE(batch.Lock());
  // The quads are filled in list order, so the list is walked alongside them. Corner 0 is the left
  // one with the larger y, the lower left on a screen whose y grows downwards.
  auto p = run->Particles().begin();
  for (int k = 0; k < 3; ++k, ++p) {
    const DX_V::PCT* q = batch.Quad(k);
    EXPECT_FLOAT_EQ(q[0].x, (*p)->position.x - 8.0f) << "16 wide around the position itself";
    EXPECT_FLOAT_EQ(q[0].y, (*p)->position.y + 8.0f);
    EXPECT_EQ(q[0].diffuse, 0xFFFFFFFFu);
  }
  batch.Unlock();
}

// --- the fireflies -------------------------------------------------------------------

// Records how many draws came before each background taken.
class TakesLayer : public CountingLayer {
 public:
  // Only a reference is kept, so the device has to outlive the layer.
  explicit TakesLayer(const gfx::RecordingDevice& device) : device_(device) {}
  void TakeBackground(int32_t* users) override {
    // Noted before the take is passed on. The number is also the index of the first draw made
    // after the take: 0 is before any draw, 1 after the first.
    at.push_back(device_.Draws().size());
    CountingLayer::TakeBackground(users);
  }
  std::vector<size_t> at;

 private:
  const gfx::RecordingDevice& device_;
};

class Fireflies : public SystemTest {
 protected:
  Fireflies() { layer.Show(SolidTexture(device, 320, 180, 0xFF000000u), 320, 180); }

  // Five fireflies of blend sum, trails of a second of blend 3, both seen.
  TPX_Firefly Flies() {
    TPX_Firefly f;
    f.Count().Store(5u);
    f.Emitter().Rect().SetCentered(100, 100, math::Vec3(160, 90, 0));
    f.Displacement().SetValue(25u);
    f.Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"fly.png", 8, 8, 0xFF00FF00u));
    f.Appearance().Size().Store(8u);
    f.Appearance().BlendMode().Store(1);
    ParticleAppearance& trail = f.Tracer().Appearance();
    trail.ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"trail.png", 8, 8, 0xFF0000FFu));
    trail.Size().Store(4u);
    trail.BlendMode().Store(3);
    // Stored in hundredths: 100 is a life of one second.
    f.Tracer().Lifetime().SetValue(100u);
    f.Tracer().SizeFactor().SetValue(100u);
    return f;
  }

  // The render object after two frames, and the draws of the third.
  std::vector<gfx::RecordedDraw> Frame(RunningSystem<TPX_Firefly>& run, int32_t users) {
    // Two steps of 0.1 s, the first counted from time 0. The records are cleared after them so
    // that the draws returned are those of the render alone. The layer's own list of takes is not
    // cleared here.
    run.Mech().Update(0.1);
    run.Mech().Update(0.2);
    device.ClearRecords();
    run.Mech().Render(layer, &users);
    return device.Draws();
  }

  TakesLayer layer{device};
};

TEST_F(Fireflies, TheTrailIsDrawnUnderTheFlies) {
  RunningSystem<TPX_Firefly> run(Flies());
  EXPECT_EQ(run.Mech().BatchCount(), 2);
  EXPECT_EQ(run->Particles().Size(), 5u);
  EXPECT_TRUE(run->Tracer().Trail().Empty()) << "the warm-up traces nothing";
  EXPECT_EQ(run->NeedsBackground(), 0);
  const std::vector<gfx::RecordedDraw> draws = Frame(run, 0);
  // 5 flies x 20 a second x 0.2 s = 20, none of them old enough to have died.
  EXPECT_EQ(run->Tracer().Trail().Size(), 20u) << "20 a second behind each";
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].technique, "BlendNormal") << "a blend mode past the list draws normally";
  // Four vertices to a quad, so 80 for the trail and 20 for the flies. With the textures this
  // tells which batch was drawn first.
  EXPECT_EQ(draws[0].numVertices, 4u * 20);
  EXPECT_EQ(draws[0].effectTextures.at("Texture0"), run->Tracer().Appearance().CurrentTexture());
  EXPECT_EQ(draws[1].technique, "BlendSum");
  EXPECT_EQ(draws[1].numVertices, 4u * 5);
  EXPECT_EQ(draws[1].effectTextures.at("Texture0"), run->Appearance().CurrentTexture());
  EXPECT_TRUE(layer.at.empty());
}

TEST_F(Fireflies, FliesAndTrailsAreDrawnAtTheirOwnSizesAndTrailsBornWithinTheFlysSize) {
  // Flies 20 wide that stay put, trails 4 wide born within half a fly's
  // size of it and staying where they are born.
  TPX_Firefly f = Flies();
  f.Displacement().SetValue(0u);
  // The flies' size is a width in itself: 20 gives quads 20 wide, where the swarm's 200 above was
  // a percentage of its picture.
  f.Appearance().Size().Store(20u);
  f.Tracer().Speed().SetValue(50u);  // 0
  RunningSystem<TPX_Firefly> run(f);
  plat::SRand(4);
  // Five flies trace for 0.5 s at 20 a second, about 50 particles. All are younger than their one
  // second, so none is missing; the check asks for 40 to leave room for rounding.
  for (int frame = 1; frame <= 5; ++frame) run.Mech().Update(0.1 * frame);
  ASSERT_GE(run->Tracer().Trail().Size(), 40u);
  const std::vector<DX_V::PCT> flies = BatchVertices(*run.Mech().Batch(1));
  const std::vector<DX_V::PCT> trail = BatchVertices(*run.Mech().Batch(0));
  ASSERT_EQ(flies.size(), 4u * 5);
  ASSERT_EQ(trail.size(), 4 * run->Tracer().Trail().Size());
  // Corners 0 and 2 lie on opposite sides, so their x differs by the full width.
  for (size_t q = 0; q < flies.size(); q += 4) EXPECT_NEAR(flies[q + 2].x - flies[q].x, 20.0f, 1e-3f) << q / 4;
  for (size_t q = 0; q < trail.size(); q += 4) EXPECT_NEAR(trail[q + 2].x - trail[q].x, 4.0f, 1e-3f) << q / 4;
  float farthest = 0.0f;
  // A trail particle does not know its fly, so the nearest one is taken. Where flies lie close
  // together that can only shorten the distance, which keeps the upper limit of 10 valid. The
  // lower limit of 6 rests on the seed; a circle made from the trail's own width of 4 would reach
  // only 2.
  for (const ParticleList::Holder& t : run->Tracer().Trail()) {
    float nearest = 1e9f;
    for (const ParticleList::Holder& fly : run->Particles()) {
      nearest = std::min(nearest, math::Length(t->position - DrawnCentre(*fly)));
    }
    farthest = std::max(farthest, nearest);
  }
  EXPECT_LE(farthest, 10.0f + 1e-3f);
  EXPECT_GT(farthest, 6.0f) << "the fly's size makes the circle, not the trail's";
}

TEST_F(Fireflies, EachScreenGlowTakesTheBackgroundJustBeforeItIsDrawn) {
  const struct {
    int32_t trailGlow;
    int32_t takes;
    size_t firstAt;
    const char* where;
  } cases[] = {{0, 1, 1, "after the trail's draw"}, {2, 2, 0, "before any of the trail's"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "trail glow " << c.trailGlow);
    TPX_Firefly glowing = Flies();
    glowing.Appearance().GlowMode().Store(2);
    glowing.Tracer().Appearance().GlowMode().Store(c.trailGlow);
    RunningSystem<TPX_Firefly> run(glowing);
    // The first update of the frame helper repeats this time, a step of 0, so the render still
    // comes 0.2 s in.
    run.Mech().Update(0.1);
    EXPECT_EQ(run->NeedsBackground(), c.takes);
    // The layer belongs to the fixture and is shared by both cases; the first case's takes would
    // otherwise be counted in the second.
    layer.at.clear();
    const std::vector<gfx::RecordedDraw> draws = Frame(run, c.takes);
    ASSERT_EQ(layer.at.size(), size_t(c.takes));
    EXPECT_EQ(layer.at[0], c.firstAt) << c.where;
    for (size_t at : layer.at) {
      // Guards the index: a take with no draw after it would point past the end.
      ASSERT_LT(at, draws.size());
      EXPECT_NE(draws[at].state.renderTarget, device.GetBackBuffer()) << "then a glow into its target";
    }
    size_t screens = 0;
    // Adds the comparison as 0 or 1, counting the draws that put a glow on the screen: one for
    // each background taken.
    for (const gfx::RecordedDraw& d : draws) screens += d.technique == particle_fx::kDrawGlowScreen;
    EXPECT_EQ(screens, size_t(c.takes));
    EXPECT_EQ(draws.back().technique, "BlendSum") << "the flies last";
  }
}

TEST_F(Fireflies, ACopyHasNeitherSwarmNorTrail) {
  RunningSystem<TPX_Firefly> run(Flies());
  Frame(run, 0);
  ASSERT_FALSE(run->Tracer().Trail().Empty());
  const std::unique_ptr<TPX_ParticleSystemCtrl> copy = run->Clone();
  // Cast by reference, so a copy of another class throws instead of giving a null.
  const auto& flies = dynamic_cast<const TPX_Firefly&>(*copy);
  EXPECT_TRUE(flies.Particles().Empty());
  EXPECT_TRUE(flies.Tracer().Trail().Empty());
  EXPECT_FLOAT_EQ(flies.Tracer().Lifetime().Result(), 1.0f);
}

TEST_F(Fireflies, ARestartOnALineNotContinuousMakesNewFliesAndLeavesTheTrailToFade) {
  RunningSystem<TPX_Firefly> run(Flies());
  Frame(run, 0);
  run->Timing().Kind().Store(1);
  const Particle* oldFly = run->Particles().Front().Get();
  // A reference to the live list, so the checks after the reset see its present content.
  const ParticleList& trail = run->Tracer().Trail();
  ASSERT_FALSE(trail.Empty());
  const ParticleList::Holder oldTrail = trail.Front();  // held, so its block is not reused
  const size_t trailBefore = trail.Size();
  run->Reset();
  EXPECT_EQ(run->Particles().Size(), 5u);
  EXPECT_NE(run->Particles().Front().Get(), oldFly) << "a new swarm";
  ASSERT_EQ(trail.Size(), trailBefore) << "only the fireflies are cleared";
  EXPECT_EQ(trail.Front().Get(), oldTrail.Get());
  // The old trail lives out its second.
  for (int f = 3; f <= 15; ++f) run.Mech().Update(0.1 * f);
  // The held particle was born by 0.2 s and lives one second, so it is gone by 1.2 s; the updates
  // run on to 1.5 s.
  for (const ParticleList::Holder& p : trail) EXPECT_NE(p.Get(), oldTrail.Get());
}

}  // namespace
