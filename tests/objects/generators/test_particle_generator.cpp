// The generator base: its clock (equal times, restarts, capped gaps, speed,
// double precision), emission along the origins (fractions kept, switch
// off, the cap on live particles), the default processes of a particle,
// copies, and the record at every version from bytes and round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "document/zq_error.h"
#include "objects/generators/particle_processes.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/common/doc_fixtures.h"
#include "generator_test_util.h"

namespace {

using math::Vec3;

// Logs the steps it is applied with.
struct StepLog final : PProcessT<StepLog> {
  // Holds a plain pointer, so the vector has to outlive the process. Several logs may share one
  // vector, and its order then shows who was stepped first.
  explicit StepLog(std::vector<float>* steps) : steps(steps) {}
  bool Apply(float dt, ParticleState&) override {
    steps->push_back(dt);
    return true;
  }
  std::vector<float>* steps;
};

// The base's Update does not touch the render object; one without a device will do.
ZQ_ParticlesObj& NoObject() {
  // Built on the first call and shared by all tests of the program. The generator is declared
  // first, so it exists before the object made from it and is destroyed after it.
  static const TestGenerator generator;
  static const std::unique_ptr<ZQ_ParticlesObj> object = MakeParticlesObj(generator);
  return *object;
}

TEST(ParticleGenerator, Defaults) {
  TestGenerator g;
  EXPECT_EQ(g.Lifetime().Value(), 0u);
  EXPECT_EQ(g.EmissionRate().Value(), 0u);
  EXPECT_EQ(g.Size().Value(), 0u);
  EXPECT_EQ(g.StartSpeed().Value(), 0u);
  EXPECT_EQ(g.EmissionSwitch().Value(), 0);
  EXPECT_EQ(g.Speed().Value(), 50u);
  EXPECT_FLOAT_EQ(g.Speed().Scale(), 0.02f);
  // The default value 50 times the scale 0.02 is 1, so the generator clock runs at the pace of the
  // play unless the speed is changed.
  EXPECT_FLOAT_EQ(g.Speed().Result(), 1.0f);
  EXPECT_EQ(g.GeneratorTime(), 0.0);
  EXPECT_EQ(g.LastCountTime(), 0.0);
  EXPECT_FALSE(g.HitTest(1, 1));
  EXPECT_TRUE(g.IsPlaceable());
}

TEST(ParticleGenerator, ClockSteps) {
  std::vector<float> steps;
  TestGenerator g;
  g.Origins().emplace_back(Vec3());
  g.Origins()[0].AddProcess(std::make_unique<StepLog>(&steps));
  g.Particles().emplace_back(Vec3());
  g.Particles()[0].AddProcess(std::make_unique<StepLog>(&steps));

  // The qualified name calls the base's Update directly and bypasses any override in the test
  // class, so only the base's clock is measured.
  g.ZQ_ParticleGenerator::Update(0.05f, NoObject());
  EXPECT_EQ(steps, (std::vector<float>{0.05f, 0.05f})) << "origins, then particles; the first step from 0";
  steps.clear();
  g.ZQ_ParticleGenerator::Update(0.05f, NoObject());
  EXPECT_EQ(steps, (std::vector<float>{0.0f, 0.0f})) << "equal times: the processes run with 0";
  // The gap is 2.95 s and 0.2 of it counts.
  g.ZQ_ParticleGenerator::Update(3.0f, NoObject());
  EXPECT_FLOAT_EQ(g.Step(), 0.2f) << "a gap is capped";
  // The time goes back from 3 to 1. The step is 0, not negative, and 1 becomes the new last time,
  // so the next update counts from there.
  g.ZQ_ParticleGenerator::Update(1.0f, NoObject());
  EXPECT_EQ(g.Step(), 0.0f) << "a restart steps 0";
  EXPECT_EQ(g.Speed().LastTime(), 1.0f);
  // The sum of the four steps so far: 0.05 + 0 + 0.2 + 0.
  EXPECT_NEAR(g.GeneratorTime(), 0.25, 1e-6);

  // The cap applies before the speed.
  TestGenerator fast;
  // The value 100 doubles the pace. The 1 s gap below is cut to 0.2 and then doubled to 0.4;
  // capping after the speed would leave 0.2.
  fast.Speed().SetValue(100u);
  fast.ZQ_ParticleGenerator::Update(0.0f, NoObject());
  fast.ZQ_ParticleGenerator::Update(1.0f, NoObject());
  EXPECT_NEAR(fast.GeneratorTime(), 0.4, 1e-6);
  EXPECT_FLOAT_EQ(fast.Step(), 0.4f);
}

TEST(ParticleGenerator, ClockKeepsSmallStepsAfterDays) {
  TestGenerator g;
  // Five days are 432,000 s, where neighbouring float values lie 0.03125 apart. A step of
  // 0.0078125 is less than half of that and would be rounded away.
  g.SetClock(5.0 * 86400.0, 5.0 * 86400.0);
  float t = 0.0f;
  // The step is 1/128, which binary floating point holds exactly. Ten of them add up without
  // rounding, and the check below can ask for exact equality.
  for (int i = 0; i < 10; ++i) g.ZQ_ParticleGenerator::Update(t += 0.0078125f, NoObject());
  EXPECT_EQ(g.GeneratorTime() - 5.0 * 86400.0, 0.078125) << "a float clock would not move at all";
  // 128 a second over 0.078125 s makes exactly 10 particles. Emission therefore has to take its
  // difference in double precision as well.
  g.EmissionRate().SetValue(128u);
  g.EmissionSwitch().Store(1);
  g.Origins().emplace_back(Vec3());
  g.EmitAlongOrigins(g.GeneratorTime());
  EXPECT_EQ(g.Particles().size(), 10u);

  // The object's time stamps themselves, ten days into the play: every 30 ms
  // frame still moves the clock by one frame's step.
  TestGenerator late;
  const double start = 10.0 * 86400.0;
  late.ZQ_ParticleGenerator::Update(start, NoObject());
  // Taken after the first update, since that one jumps from 0 to ten days and adds a capped step
  // that is not part of the measurement.
  const double before = late.GeneratorTime();
  for (int i = 1; i <= 4; ++i) late.ZQ_ParticleGenerator::Update(start + 0.03 * i, NoObject());
  EXPECT_NEAR(late.GeneratorTime() - before, 4 * 0.03 * late.Speed().Result(), 1e-4);
}

TEST(ParticleGenerator, EmissionKeepsFractionsAndSpreadsAlongTheWay) {
  TestGenerator g;
  g.EmissionRate().SetValue(10u);
  g.EmissionSwitch().Store(1);
  // The constructor argument becomes the start of an origin's way. The positions are then moved,
  // which gives each origin a way to spread particles along.
  g.Origins().emplace_back(Vec3(0, 0, 0));
  g.Origins().emplace_back(Vec3(100, 100, 0));
  g.Origins()[0].position = {10, 20, 0};
  g.Origins()[1].position = {100, 60, 4};

  // 10 a second for 0.05 s is 0.5 of a particle.
  g.EmitAlongOrigins(0.05);
  EXPECT_TRUE(g.Particles().empty()) << "half a particle is not one";
  EXPECT_EQ(g.LastCountTime(), 0.0) << "kept, so the half is not lost";
  EXPECT_EQ(g.Origins()[0].start, Vec3()) << "nothing emitted: the start stays";

  // The count still runs from 0, so 0.1 s at 10 a second makes one particle for each origin.
  // Particle i of n sits at i / (n + 1) of the way, which for one is the middle.
  g.EmitAlongOrigins(0.10);
  ASSERT_EQ(g.Particles().size(), 2u);
  EXPECT_EQ(g.LastCountTime(), 0.10);
  EXPECT_EQ(g.Particles()[0].position, Vec3(5, 10, 0)) << "the midpoint of the first origin's way";
  EXPECT_EQ(g.Particles()[1].position, Vec3(100, 80, 2));
  EXPECT_EQ(g.Particles()[1].start, g.Particles()[1].position);
  EXPECT_EQ(g.Origins()[0].start, Vec3(10, 20, 0)) << "the origins start again where they are";

  // Three at once divide the way into four.
  g.Origins()[0].position = {50, 20, 0};
  // 0.3 s have passed since the last emission: three particles for each origin, six new ones on
  // top of two. Origin 0 went from x = 10 to 50, so its quarters are 20, 30 and 40, and they come
  // before those of origin 1.
  g.EmitAlongOrigins(0.40);
  ASSERT_EQ(g.Particles().size(), 8u);
  EXPECT_EQ(g.Particles()[2].position, Vec3(20, 20, 0));
  EXPECT_EQ(g.Particles()[3].position, Vec3(30, 20, 0));
  EXPECT_EQ(g.Particles()[4].position, Vec3(40, 20, 0));
}

TEST(ParticleGenerator, SwitchedOffCountsOnButKeepsTheStart) {
  TestGenerator g;
  g.EmissionRate().SetValue(10u);
  g.Origins().emplace_back(Vec3(0, 0, 0));
  g.Origins()[0].position = {30, 0, 0};
  g.EmitAlongOrigins(1.0);
  EXPECT_TRUE(g.Particles().empty());
  // The time spent switched off is used up. If it were kept, the emission at 1.1 s below would
  // release 11 particles at once instead of 1.
  EXPECT_EQ(g.LastCountTime(), 1.0);
  EXPECT_EQ(g.Origins()[0].start, Vec3());

  g.Origins()[0].position = {60, 0, 0};
  g.EmissionSwitch().Store(1);
  g.EmitAlongOrigins(1.1);
  ASSERT_EQ(g.Particles().size(), 1u);
  // The start was left at 0 while the switch was off, so the way runs from 0 to 60 and its middle
  // is 30.
  EXPECT_EQ(g.Particles()[0].position, Vec3(30, 0, 0)) << "the middle of the whole way since the last emission";
}

TEST(ParticleGenerator, EmissionStopsAtTheParticleCap) {
  TestGenerator g;
  g.EmissionRate().SetValue(2u);
  g.EmissionSwitch().Store(1);
  g.Origins().emplace_back(Vec3(0, 0, 0));
  g.Origins().emplace_back(Vec3(100, 0, 0));
  g.Origins()[0].position = {30, 0, 0};
  g.Origins()[1].position = {100, 30, 0};
  // Leaves room for three, while two origins at 2 a second for 1 s ask for four. Spacing still
  // follows the number asked for: thirds of the way, not halves, even for the origin that is cut
  // short.
  g.Particles().resize(kMaxGeneratorParticles - 3);
  g.EmitAlongOrigins(1.0);
  ASSERT_EQ(g.Particles().size(), kMaxGeneratorParticles);
  const size_t first = kMaxGeneratorParticles - 3;
  EXPECT_EQ(g.Particles()[first].position, Vec3(10, 0, 0)) << "origin 0, i = 1";
  EXPECT_EQ(g.Particles()[first + 1].position, Vec3(20, 0, 0)) << "origin 0, i = 2";
  EXPECT_EQ(g.Particles()[first + 2].position, Vec3(100, 10, 0)) << "origin 1, i = 1; i = 2 does not fit";
  // The particle that did not fit is dropped for good: the count time and the starts move on just
  // as after a full emission.
  EXPECT_EQ(g.LastCountTime(), 1.0);
  EXPECT_EQ(g.Origins()[1].start, Vec3(100, 30, 0));

  // A rate and a gap far beyond any scene: bounded, and nothing more fits.
  g.EmissionRate().SetValue(0xFFFFFFFFu);
  // The product of rate and gap is about 4.3e39, beyond the range of float and of the integer
  // types. Converting such a number to an integer is undefined in C++, so the count has to be
  // bounded before it becomes one.
  g.EmitAlongOrigins(1.0e30);
  EXPECT_EQ(g.Particles().size(), kMaxGeneratorParticles);
  EXPECT_EQ(g.LastCountTime(), 1.0e30);
}

TEST(ParticleGenerator, DefaultProcesses) {
  TestGenerator g;
  g.Lifetime().SetValue(2u);
  g.StartSpeed().SetValue(40u);
  ParticleState origin(Vec3(5, 5, 0));
  origin.channels[ParticleState::kAlpha] = 0.25f;
  ParticleState p(Vec3(1, 2, 0));
  // Both generators start from the same seed, so r can replay the draws the call below makes. Any
  // draw between the seeding and that call would put them out of step.
  plat::SRand(17);
  Lcg r(17);
  g.AttachDefaultProcesses(p, origin);
  EXPECT_EQ(p.channels[ParticleState::kAlpha], 0.25f) << "alpha from the origin";
  // The order is fixed: age, fade, motion. The casts below rely on these positions.
  ASSERT_EQ(p.Processes().size(), 3u);
  const auto* age = dynamic_cast<const PAgeConst*>(p.Processes()[0].get());
  const auto* fade = dynamic_cast<const PFade*>(p.Processes()[1].get());
  const auto* kinetic = dynamic_cast<const PKinetic*>(p.Processes()[2].get());
  ASSERT_TRUE(age && fade && kinetic);
  EXPECT_EQ(age->maximum, 2.0f);
  EXPECT_EQ(fade->channel, ParticleState::kAlpha);
  EXPECT_EQ(fade->from, 0.0f);
  EXPECT_EQ(fade->to, 2.0f);
  EXPECT_EQ(fade->remaining, -1.0f);
  EXPECT_EQ(kinetic->acceleration, Vec3());
  const float length = r.Unit() * 40.0f;
  EXPECT_NEAR(math::Length(kinetic->velocity), length, 1e-3f) << "the length is drawn first";
  EXPECT_LE(math::Length(kinetic->velocity), 40.0f + 1e-3f);
  r.Next();
  r.Next();
  // Three numbers have been taken from r, one for the length and two for the direction. That the
  // next ones agree shows the call drew exactly three.
  EXPECT_EQ(plat::Rand(), r.Next()) << "then two draws for the direction";

  // An emitted particle fades to transparent over its lifetime and ends with it.
  ParticleState opaque;
  ParticleState q;
  g.AttachDefaultProcesses(q, opaque);
  // Halfway through the lifetime of 2 s the alpha has gone from 1 to 0.5.
  EXPECT_TRUE(q.Apply(1.0f));
  EXPECT_FLOAT_EQ(q.channels[ParticleState::kAlpha], 0.5f);
  // The step that ends the particle still fades it: the result is false and the alpha reaches 0 in
  // the same call.
  EXPECT_FALSE(q.Apply(1.0f));
  EXPECT_FLOAT_EQ(q.channels[ParticleState::kAlpha], 0.0f);
}

TEST(ParticleGenerator, CopyTakesValuesClockAndLists) {
  TestGenerator g;
  // A scale away from the default, so the copy has to take it along with the value: 150 x 0.01
  // gives 1.5.
  g.Lifetime().SetScaleOffset(0.01f, 0.0f);
  g.Lifetime().SetValue(150u);
  g.EmissionRate().SetValue(12u);
  g.EmissionSwitch().Store(1);
  g.SetClock(3.5, 2.25);
  // Moves the generator time on from 3.5 while the last count time stays at 2.25. The copy thus
  // has two different clock values to get right, besides the step and the last time.
  g.ZQ_ParticleGenerator::Update(0.1f, NoObject());
  g.Origins().emplace_back(Vec3(1, 2, 3));
  g.Particles().emplace_back(Vec3(4, 5, 6));
  g.Particles()[0].AddProcess(std::make_unique<PSpin>(1.0f));
  const std::unique_ptr<ZQ_ParticleGenerator> c = g.Clone();
  EXPECT_FLOAT_EQ(c->Lifetime().Result(), 1.5f);
  EXPECT_FLOAT_EQ(c->EmissionRate().Result(), 12.0f);
  EXPECT_EQ(c->EmissionSwitch().Value(), 1);
  EXPECT_EQ(c->GeneratorTime(), g.GeneratorTime());
  EXPECT_EQ(c->LastCountTime(), 2.25);
  EXPECT_EQ(c->Speed().LastTime(), 0.1f);
  EXPECT_EQ(c->Step(), g.Step());
  ASSERT_EQ(c->Origins().size(), 1u);
  ASSERT_EQ(c->Particles().size(), 1u);
  // The copy must own its processes. One shared between two particles would be advanced by both.
  EXPECT_NE(c->Particles()[0].Processes()[0].get(), g.Particles()[0].Processes()[0].get());
}

// --- record ----------------------------------------------------------------------

// The object record that ends every generator record, in its oldest form:
// the name only.
Bytes& ObjectTail(Bytes& b) { return b.Header(u"ZQ_ABObj_Constructor", 1).Str(u"plant"); }

TEST(ParticleGeneratorRecord, FromBytesAtEveryVersion) {
  struct Case {
    uint32_t version;
    size_t origins;
    uint32_t lifetime, rate, size, speed;
    int32_t on;
  };
  // Version 1 has no fields of its own, version 2 adds the origins and version 3 the emission
  // values. Where those are missing, the lifetime is 20, the rate 30 and the rest 0.
  const Case cases[] = {
      {1, 0, 20, 30, 0, 0, 0},
      {2, 2, 20, 30, 0, 0, 0},
      {3, 2, 5, 7, 9, 11, -1},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.Header(u"ZQ_ParticleGenerator", c.version);
    if (c.version >= 2) b.U32(2).F32(1).F32(2).F32(3).F32(-4).F32(5.5f).F32(0);
    // Lifetime, rate, size, start speed, then the switch, which is signed: -1 has to come back as
    // -1.
    if (c.version >= 3) b.U32(5).U32(7).U32(9).U32(11).I32(-1);
    // The length of the generator's own part, noted before the tail is added, for the comparison
    // of the written bytes further down.
    const size_t own = b.Data().size();
    ObjectTail(b);
    FixtureReader f(b);
    TestGenerator g;
    // Values that no case expects. They have to be gone after loading, also at the versions whose
    // records do not hold these fields.
    g.Lifetime().SetValue(99u);
    g.EmissionSwitch().Store(4);
    g.LoadRecord(f.ar);
    EXPECT_EQ(f.in.BytesLeft(), 0u) << c.version;
    ASSERT_EQ(g.Origins().size(), c.origins) << c.version;
    if (c.origins) {
      EXPECT_EQ(g.Origins()[1].position, Vec3(-4, 5.5f, 0));
      // The record stores the position of an origin only, so the start is zero after loading,
      // whatever the position.
      EXPECT_EQ(g.Origins()[1].start, Vec3());
    }
    EXPECT_EQ(g.Lifetime().Value(), c.lifetime) << c.version;
    EXPECT_FLOAT_EQ(g.Lifetime().Result(), float(c.lifetime)) << "notified";
    EXPECT_EQ(g.EmissionRate().Value(), c.rate) << c.version;
    EXPECT_EQ(g.Size().Value(), c.size) << c.version;
    EXPECT_EQ(g.StartSpeed().Value(), c.speed) << c.version;
    EXPECT_FLOAT_EQ(g.StartSpeed().Result(), float(c.speed));
    EXPECT_EQ(g.EmissionSwitch().Value(), c.on) << c.version;
    EXPECT_EQ(g.Name(), u"plant");
    // The rate is stored quietly; the running copy computes it.
    EXPECT_FLOAT_EQ(g.Clone()->EmissionRate().Result(), float(c.rate)) << c.version;
    // Writing produces the current version, so older fixtures have nothing to compare with. The
    // comparison stops at the generator's own part because the fixture's tail is in an old form.
    if (c.version == ZQ_ParticleGenerator::kVersion) {
      // Written back, the generator's own part is the fixture's, byte for byte.
      RoundTrip rt;
      g.SaveRecord(rt.writer);
      const std::vector<uint8_t>& written = rt.out.Bytes();
      // Guards the iterator arithmetic below, which would run past the end of a shorter result.
      ASSERT_GE(written.size(), own);
      EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + std::ptrdiff_t(own)),
                std::vector<uint8_t>(b.Data().begin(), b.Data().begin() + std::ptrdiff_t(own)));
    }
  }
}

TEST(ParticleGeneratorRecord, RoundTrip) {
  RegisterSceneClasses();  // the time line's record
  TestGenerator g;
  g.Origins().emplace_back(Vec3(1, 2, 3));
  g.Origins().emplace_back(Vec3(-7, 8.25f, 0));
  g.Particles().emplace_back(Vec3(9, 9, 9));
  g.Lifetime().SetValue(12u);
  g.EmissionRate().SetValue(34u);
  g.Size().SetValue(56u);
  g.StartSpeed().SetValue(78u);
  g.EmissionSwitch().Store(1);
  g.Speed().SetValue(80u);
  g.SetName(u"stars");
  g.Depth().Store(40u);
  RoundTrip rt;
  ASSERT_TRUE(g.Save(rt.writer));
  TestGenerator back;
  ArchiveHolder& r = rt.Reader();
  // The header has to be consumed first: LoadFields starts at the first field and learns the
  // version from its argument.
  EXPECT_EQ(r.ReadRecordHeader(), TestGenerator::kVersion);
  back.LoadFields(r, TestGenerator::kVersion);
  EXPECT_EQ(rt.Left(), 0u);
  ASSERT_EQ(back.Origins().size(), 2u);
  EXPECT_EQ(back.Origins()[1].position, Vec3(-7, 8.25f, 0));
  EXPECT_TRUE(back.Particles().empty()) << "live particles are not stored";
  EXPECT_EQ(back.Lifetime().Value(), 12u);
  EXPECT_EQ(back.EmissionRate().Value(), 34u);
  EXPECT_EQ(back.Size().Value(), 56u);
  EXPECT_EQ(back.StartSpeed().Value(), 78u);
  EXPECT_EQ(back.EmissionSwitch().Value(), 1);
  EXPECT_EQ(back.Speed().Value(), 50u) << "the speed is not stored";
  EXPECT_EQ(back.Name(), u"stars");
  EXPECT_EQ(back.Depth().Value(), 40u);
  EXPECT_EQ(back.Guid(), g.Guid());
}

TEST(ParticleGeneratorRecord, DamagedOriginCountFails) {
  Bytes b;
  // 100,000 origins of 12 bytes would take 1,200,000 bytes, and four follow.
  b.Header(u"ZQ_ParticleGenerator", 3).U32(100000).F32(1);
  FixtureReader f(b);
  TestGenerator g;
  // Written out instead of using EXPECT_THROW because the message is checked too. A different
  // exception type is not caught here and fails the test.
  try {
    g.LoadRecord(f.ar);
    ADD_FAILURE() << "read a record that cannot hold its origins";
  } catch (const ZQ_Error& e) {
    EXPECT_EQ(e.Message(), u"Cannot open file: Wrong file format.");
  }
  // The failed read leaves no half-filled list behind.
  EXPECT_TRUE(g.Origins().empty());
}

}  // namespace
