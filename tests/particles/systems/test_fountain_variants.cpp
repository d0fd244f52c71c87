// The variants of the fountain and the spray as a slide runs them: the
// fire's acceleration along its direction, the smoke's wind in place of
// the appearance's physics, the fog's slow scales and long warm-up, and the
// variants that behave exactly as their base.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "particles/systems/fountain_variants.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Straight up the screen at 100 units a second, over 1000 units.
template <class Fountain>
Fountain Upwards() {
  Fountain f;
  f.Emitter().Point().Store(math::Vec3(100, 100, 0));
  f.ParticleSpeed().SetValue(25u);
  f.Range().Store(1000u);
  f.Sector().SetValue(90u);
  return f;
}

// The index of the first routine of type R in p's list, or -1.
template <class R>
int RoutineIndex(const Particle& p) {
  int i = 0;
  for (const auto& r : p.Routines()) {
    if (dynamic_cast<const R*>(r.Get())) return i;
    ++i;
  }
  return -1;
}

using FountainVariants = SystemTest;

TEST_F(FountainVariants, TheFireSpeedsUpAlongItsDirectionByTheAppearancesGravity) {
  for (unsigned gravity : {10u, 0u}) {
    ZQ_PtclFire fire = Upwards<ZQ_PtclFire>();
    ParticleAppearance& a = fire.Appearance();
    a.Gravity().SetValue(gravity);
    a.GravityDirection().Store(1);  // down, which the fire replaces
    a.SetFlags(a.Flags() | ParticleAppearance::kFlagPhysics);
    RunningSystem<ZQ_PtclFire> run(fire);
    const ParticleList thrown = run.Emit();
    ASSERT_FALSE(thrown.Empty());
    const std::string at = "gravity " + std::to_string(gravity);
    for (const ParticleList::Holder& p : thrown) {
      ExpectVecNear(p->acceleration, {0, -5.0f * float(gravity), 0}, 1e-4f, at);
    }
    Particle& p = *thrown.Front();
    ASSERT_TRUE(p.Advance(0.5f));
    ExpectVecNear(p.velocity, {0, -100.0f - 2.5f * float(gravity), 0}, 1e-3f, at + ": after half a second");
  }
}

TEST_F(FountainVariants, TheSmokeDriftsInItsWindWithTheAppearancesPhysicsOff) {
  ZQ_PtclSmoke smoke = Upwards<ZQ_PtclSmoke>();
  ParticleAppearance& a = smoke.Appearance();
  a.AirResistance().SetValue(10u);  // k 0.1
  a.Gravity().SetValue(20u);
  a.GravityDirection().Store(1);
  a.SetFlags(a.Flags() | ParticleAppearance::kFlagPhysics);
  smoke.Wind().SetValue(60u);  // 100 units a second
  EXPECT_FLOAT_EQ(smoke.Wind().Result(), 100.0f);
  RunningSystem<ZQ_PtclSmoke> run(smoke);
  EXPECT_EQ(run->Appearance().Flags() & ParticleAppearance::kFlagPhysics, 0u) << "off since the first particle";
  EXPECT_NE(smoke.Appearance().Flags() & ParticleAppearance::kFlagPhysics, 0u) << "in the running copy only";
  for (const ParticleList::Holder& p : run->Particles()) {
    ASSERT_EQ(RoutineIndex<IPR_AirResist>(*p), -1) << "not even the first";
    ASSERT_EQ(p->acceleration, math::Vec3());
  }
  const ParticleList thrown = run.Emit();
  ASSERT_FALSE(thrown.Empty());
  Particle& p = *thrown.Front();
  const int wind = RoutineIndex<IPR_Wind>(p), kinematic = RoutineIndex<IPR_Kinematic>(p);
  ASSERT_GE(wind, 0);
  EXPECT_LT(wind, kinematic) << "the wind acts in the same step";
  EXPECT_EQ(RoutineIndex<IPR_AirResist>(p), -1);
  EXPECT_EQ(p.acceleration, math::Vec3());
  ASSERT_TRUE(p.Advance(0.5f));
  ExpectVecNear(p.velocity, {5, -95, 0}, 1e-3f, "pulled by (wind - velocity) x k");

  // 50 is no wind: the routine only damps.
  smoke.Wind().SetValue(50u);
  RunningSystem<ZQ_PtclSmoke> calm(smoke);
  Particle& q = *calm.Emit().Front();
  ASSERT_TRUE(q.Advance(0.5f));
  ExpectVecNear(q.velocity, {0, -95, 0}, 1e-3f, "no wind");
}

// The positions of a system's particles after ten frames of 0.1 s, as a
// slide runs it, from the sequence seed starts.
std::vector<math::Vec3> PositionsAfterTenFrames(const TPX_ParticleSystemCtrl& document, uint32_t seed) {
  std::unique_ptr<TPX_ParticleSystemCtrl> copy = document.Clone();
  InstallTestTimeLine(copy->Timing());
  plat::SRand(seed);
  std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*copy);
  for (int frame = 1; frame <= 10; ++frame) mech->Update(0.1 * frame);
  std::vector<math::Vec3> at;
  for (const ParticleList::Holder& p : mech->Control()->Particles()) at.push_back(p->position);
  return at;
}

// The record of a variant: its header and own fields, then its base's
// whole record.
std::unique_ptr<ZQ_ABObj_Constructor> ReadVariant(std::u16string_view name, uint32_t version,
                                                  const std::function<void(Bytes&)>& ownFields,
                                                  const ZQ_ABObj_Constructor& base) {
  RegisterSceneClasses();
  RegisterParticleClasses();
  Bytes b;
  b.Header(std::u16string(name), version);
  ownFields(b);
  b.Raw(WrittenRecord(base));
  FixtureReader f(b);
  return f.ar.ReadSceneObject();
}

TEST_F(FountainVariants, TheVariantsWithoutBehaviourOfTheirOwnRunAsTheirBase) {
  TPX_FontainPtclSys fountain = Upwards<TPX_FontainPtclSys>();
  fountain.Sector().Width().Store(120u);
  fountain.Spread().Store(10u);
  TPX_SprayPtclSys spray;
  spray.RectEmitter().Rect().SetCentered(200, 100, math::Vec3(150, 100, 0));
  spray.Lifetime().SetValue(300u);
  spray.ParticleSpeed().SetValue(40u);
  spray.Direction().Width().Store(180u);
  const auto unsignedValue = [](Bytes& b) { b.U32(77); };
  const auto intValue = [](Bytes& b) { b.I32(-3); };
  const auto none = [](Bytes&) {};
  const struct {
    std::u16string_view name;
    uint32_t version;
    std::function<void(Bytes&)> own;
    const TPX_ParticleSystemCtrl& base;
  } rows[] = {
      {ZQ_PtclFireStream::kClassName, 1, unsignedValue, fountain},
      {ZQ_WaterJet::kClassName, 0, none, fountain},
      {ZQ_LightBeams::kClassName, 1, none, fountain},
      {ZQ_BokehLights::kClassName, 1, intValue, spray},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
    const std::unique_ptr<ZQ_ABObj_Constructor> read = ReadVariant(row.name, row.version, row.own, row.base);
    ASSERT_TRUE(read);
    const auto& variant = dynamic_cast<const TPX_ParticleSystemCtrl&>(*read);
    const std::vector<math::Vec3> want = PositionsAfterTenFrames(row.base, 5);
    ASSERT_GT(want.size(), 50u);
    EXPECT_EQ(PositionsAfterTenFrames(variant, 5), want);
  }
}

// Rate 100 and ten seconds' life: nothing dies in the warm-up.
template <class Spray>
Spray LongLived() {
  Spray s;
  s.RectEmitter().Rect().SetCentered(100, 100, math::Vec3(50, 50, 0));
  s.Counter().Rate().SetValue(100u);
  s.Lifetime().SetValue(1000u);
  return s;
}

TEST_F(FountainVariants, TheFogIsSlowAndWarmsUpForEightSeconds) {
  RunningSystem<ZQ_PtclFog> fog(LongLived<ZQ_PtclFog>());
  EXPECT_EQ(fog->Particles().Size(), 8u) << "81 warm-up steps at one a second";
  RunningSystem<ZQ_BokehLights> bokeh(LongLived<ZQ_BokehLights>());
  EXPECT_EQ(bokeh->Particles().Size(), 102u) << "51 warm-up steps at 20 a second";

  ZQ_PtclFog slow = LongLived<ZQ_PtclFog>();
  slow.ParticleSpeed().SetValue(500u);
  slow.Appearance().RotationClock().SetValue(100u);
  const std::unique_ptr<TPX_ParticleSystemCtrl> clone = slow.Clone();
  const auto& copy = dynamic_cast<const ZQ_PtclFog&>(*clone);
  EXPECT_FLOAT_EQ(copy.Counter().Rate().Result(), 1.0f);
  EXPECT_FLOAT_EQ(copy.ParticleSpeed().Result(), 5.0f);
  EXPECT_FLOAT_EQ(copy.Appearance().RotationClock().Result(), 0.05f);
  EXPECT_EQ(copy.GetWarmUpTime(), 8.0f);
}

}  // namespace
