// The records of the region, origin and emitting generators: hand-written
// bytes of the falling stars (the region straight after their values), a
// smoke around an origin record of version 1 (no sector width), a simple
// firework around one of version 2 (no block of its own base), and the
// region generator's own record; each read to its end, its values and
// what the running copy makes of them checked, and cut at every byte.
// Round trips of each class, the region generator through a class of the
// tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "objects/generators/firework.h"
#include "objects/generators/smoke.h"
#include "painted_test_util.h"
#include "tests/common/truncation_check.h"

namespace {

using math::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct EmitterRecords : ::testing::Test {
  EmitterRecords() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
};

// The region: corners 0 to 3, x, y, z each; one coordinate not a number.
Bytes& Region(Bytes& b) {
  for (float v : {10.0f, 20.0f, 0.0f, 10.0f, 220.0f, kNaN, 410.0f, 20.0f, 0.0f, 410.0f, 220.0f, 0.0f}) b.F32(v);
  return b;
}

void ExpectRegion(const MediaQuad& q) {
  EXPECT_EQ(q.Corner(0).Value(), Vec3(10, 20, 0));
  EXPECT_EQ(q.Corner(1).Value(), Vec3(10, 220, 0)) << "not a number reads as 0";
  EXPECT_EQ(q.Corner(2).Value(), Vec3(410, 20, 0));
  EXPECT_EQ(q.Corner(3).Value(), Vec3(410, 220, 0));
}

// The generator base's block carrying origins, as a particle list.
Bytes& GeneratorWithOrigins(Bytes& b, const std::vector<Vec3>& origins, uint32_t lifetime, uint32_t rate,
                            uint32_t size, uint32_t startSpeed, int32_t on) {
  b.Header(u"ZQ_ParticleGenerator", 3).U32(uint32_t(origins.size()));
  for (const Vec3& o : origins) b.F32(o.x).F32(o.y).F32(o.z);
  return ObjectRecord(b.U32(lifetime).U32(rate).U32(size).U32(startSpeed).I32(on));
}

Bytes FallingStarsV1(const std::vector<Vec3>& origins = {}) {
  Bytes b;
  b.Header(u"ZQ_FallingStars", 1);
  for (uint32_t v : {10u, 50u, 450u, 12u, 25u, 100u, 50u, 30u}) b.U32(v);
  Region(b);
  TexturedRecord(b, {{u"a.png", 1}, {u"b.png", 2}, {u"c.png", 3}, {u"d.png", 4}}, 2);
  return std::move(GeneratorWithOrigins(b, origins, 150, 20, 40, 30, 1));
}

// A smoke over an origin record of version 1: no sector width.
Bytes SmokeV1() {
  Bytes b;
  b.Header(u"ZQ_Smoke", 1).U32(60);
  b.Header(u"ZQ_ParticleOriginGenerator", 1).U32(25).U32(4).U32(40).U32(90).U32(75);
  b.Header(u"ZQ_StaticGenerator", 1).F32(300).F32(200).F32(0);
  return std::move(TexturedTail(b, {{u"puff.png", 5}}, 1));
}

// A firework's own four values, then straight the origin record.
Bytes FireworkV1(const std::vector<Vec3>& origins = {}) {
  Bytes b;
  b.Header(u"ZQ_FireworkSimple", 1).U32(4).U32(8).U32(25).U32(50);
  b.Header(u"ZQ_ParticleOriginGenerator", 2).U32(0).U32(0).U32(0).U32(270).U32(30).U32(50);
  b.Header(u"ZQ_StaticGenerator", 1).F32(320).F32(kNaN).F32(0);
  TexturedRecord(b, {{u"spark.png", 6}}, 3);
  return std::move(GeneratorWithOrigins(b, origins, 250, 199, 20, 30, 1));
}

// The region generator's record read and written through a class of the
// tests' own.
class TestRegionGenerator : public ZQ_ParticleRctRgnGenerator {
 public:
  bool Save(ArchiveHolder& ar) const override {
    ZQ_ParticleRctRgnGenerator::SaveRecord(ar);
    return true;
  }
  void Draw(ZQ_ABRender&, ZQ_ParticlesObj&) override {}
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<TestRegionGenerator>(*this); }
};

Bytes RegionV1() {
  Bytes b;
  Region(b.Header(u"ZQ_ParticleRctRgnGenerator", 1));
  return std::move(TexturedTail(b, {{u"dot.png", 7}}));
}

TEST_F(EmitterRecords, FallingStarsReadTheirValuesThenTheRegion) {
  const Bytes b = FallingStarsV1();
  auto stars = ReadAs<ZQ_FallingStars>(b);
  ASSERT_TRUE(stars);
  EXPECT_EQ(stars->FallSpeed().Value(), 10u);
  EXPECT_EQ(stars->StarRate().Value(), 50u);
  EXPECT_EQ(stars->Direction().Value(), 450u);
  EXPECT_EQ(stars->StarSize().Value(), 12u);
  EXPECT_EQ(stars->GlowSize().Value(), 25u);
  EXPECT_FLOAT_EQ(stars->ShineTime().Result(), 1.0f);
  EXPECT_FLOAT_EQ(stars->FadeInTime().Result(), 0.5f);
  EXPECT_FLOAT_EQ(stars->FadeOutTime().Result(), 0.3f);
  ExpectRegion(stars->Region());
  EXPECT_EQ(stars->ImageLinks().size(), 4u);
  EXPECT_EQ(stars->BlendMode().Value(), 2);
  // What the running copy makes of them: its own scales on the base's too.
  const std::unique_ptr<ZQ_ParticleGenerator> clone = stars->Clone();
  const ZQ_FallingStars& run = static_cast<const ZQ_FallingStars&>(*clone);
  EXPECT_FLOAT_EQ(run.FallSpeed().Result(), 80.0f);
  EXPECT_FLOAT_EQ(run.StarRate().Result(), 1.0f);
  EXPECT_NEAR(run.Direction().Direction().x, 0.0f, 1e-6f) << "450 is 90";
  EXPECT_NEAR(run.Direction().Direction().y, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(run.GlowSize().Result(), 2.0f);
  EXPECT_FLOAT_EQ(run.Lifetime().Result(), 1.5f) << "hundredths";
  EXPECT_FLOAT_EQ(run.EmissionRate().Result(), 40.0f) << "two a value";
  EXPECT_FLOAT_EQ(run.Size().Result(), 0.4f);
  EXPECT_EQ(run.EmissionSwitch().Value(), 1);
  ExpectEveryTruncationFails(b);
}

TEST_F(EmitterRecords, ASmokeAroundAVersion1OriginRecordHasNoSectorWidth) {
  const Bytes b = SmokeV1();
  auto smoke = ReadAs<ZQ_Smoke>(b);
  ASSERT_TRUE(smoke);
  EXPECT_FLOAT_EQ(smoke->Wind().Result(), 20.0f);
  EXPECT_FLOAT_EQ(smoke->OriginLifetime().Result(), 1.0f);
  EXPECT_EQ(smoke->OriginRate().Value(), 4u);
  EXPECT_EQ(smoke->OriginSize().Value(), 40u);
  EXPECT_EQ(smoke->Sector().Value(), 90u);
  EXPECT_EQ(smoke->Sector().Width().Value(), 0u);
  EXPECT_EQ(smoke->OriginSpeed().Value(), 75u);
  EXPECT_EQ(smoke->Position().Value(), Vec3(300, 200, 0));
  ASSERT_EQ(smoke->ImageLinks().size(), 1u);
  EXPECT_EQ(smoke->BlendMode().Value(), 1);
  const std::unique_ptr<ZQ_ParticleGenerator> clone = smoke->Clone();
  EXPECT_FLOAT_EQ(static_cast<const ZQ_Smoke&>(*clone).OriginSpeed().Result(), 1.5f);
  ExpectEveryTruncationFails(b);
}

TEST_F(EmitterRecords, AFireworkHasNoBlockOfItsBase) {
  const Bytes b = FireworkV1();
  auto firework = ReadAs<ZQ_FireworkSimple>(b);
  ASSERT_TRUE(firework);
  EXPECT_EQ(firework->ShellCount().Value(), 4u);
  EXPECT_EQ(firework->ParticleSize().Value(), 8u);
  EXPECT_FLOAT_EQ(firework->ShellSpeed().Result(), 100.0f);
  EXPECT_FLOAT_EQ(firework->GlowSize().Result(), 3.0f);
  EXPECT_EQ(firework->Sector().Value(), 270u);
  EXPECT_EQ(firework->Sector().Width().Value(), 30u);
  EXPECT_EQ(firework->OriginSpeed().Value(), 50u);
  EXPECT_EQ(firework->Position().Value(), Vec3(320, 0, 0));
  EXPECT_EQ(firework->BlendMode().Value(), 3);
  EXPECT_TRUE(firework->Armed());
  const std::unique_ptr<ZQ_ParticleGenerator> clone = firework->Clone();
  const ZQ_FireworkSimple& run = static_cast<const ZQ_FireworkSimple&>(*clone);
  EXPECT_FLOAT_EQ(run.Lifetime().Result(), 2.5f);
  EXPECT_FLOAT_EQ(run.EmissionRate().Result(), 399.0f) << "two a value, and one";
  EXPECT_FLOAT_EQ(run.Size().Result(), 2.0f);
  EXPECT_FLOAT_EQ(run.OriginSpeed().Result(), 1.0f);
  ExpectEveryTruncationFails(b);
}

TEST_F(EmitterRecords, TheRegionGeneratorsRecordIsTheRegionThenTheTexturedOne) {
  const Bytes b = RegionV1();
  auto read = [](ArchiveHolder& ar) {
    TestRegionGenerator g;
    g.LoadRecord(ar);
    return true;
  };
  FixtureReader f(b);
  TestRegionGenerator g;
  g.LoadRecord(f.ar);
  EXPECT_EQ(f.in.BytesLeft(), 0u);
  ExpectRegion(g.Region());
  ASSERT_EQ(g.ImageLinks().size(), 1u);
  ExpectEveryTruncationFails(b, read);
  // Written back as the fixture, but for the coordinate read as 0.
  RoundTrip rt;
  g.Save(rt.writer);
  TestRegionGenerator back;
  back.LoadRecord(rt.Reader());
  EXPECT_EQ(rt.Left(), 0u);
  ExpectRegion(back.Region());
  EXPECT_EQ(back.ImageLinks()[0].Key(), (FileLinkKey{u"dot.png", 7}));
}

// Records carrying origins, played: a device and our effects.
struct PlayedEmitterRecords : GeneratorDrawTest {
  PlayedEmitterRecords() { RegisterObjectsClasses(); }
};

// Stars and shells exist only while the object plays: a record's are read
// and written back, and the running copy starts without them.
TEST_F(PlayedEmitterRecords, RecordsCarryingOriginsKeepThemAndTheRunningCopyDropsThem) {
  const std::vector<Vec3> origins = {Vec3(1, 2, 3), Vec3(40, 50, 0)};
  const struct {
    const char* what;
    Bytes bytes;
    size_t links;
  } cases[] = {
      {"falling stars", FallingStarsV1(origins), 4},
      {"fireworks", FireworkV1(origins), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = ReadAs<ZQ_TexParticleGenerator>(c.bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Origins().size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(read->Origins()[i].position, origins[i]) << i;
    EXPECT_EQ(read->ImageLinks().size(), c.links) << "what follows reads in step";
    EXPECT_EQ(read->Lifetime().Value(), c.links == 4 ? 150u : 250u);
    ExpectEveryTruncationFails(c.bytes);

    RoundTrip rt;
    ASSERT_TRUE(read->Save(rt.writer));
    auto back = std::unique_ptr<ZQ_ABObj_Constructor>(rt.Reader().ReadSceneObject());
    EXPECT_EQ(rt.Left(), 0u);
    const auto* again = dynamic_cast<const ZQ_ParticleGenerator*>(back.get());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->Origins().size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(again->Origins()[i].position, origins[i]) << i;

    auto object = RenderObjectOf(*read);
    EXPECT_TRUE(RunningCopy<ZQ_ParticleGenerator>(*object).Origins().empty());
    EXPECT_EQ(read->Origins().size(), 2u) << "the document keeps its own";
  }
}

// Every value set away from its default, then written and read back.
TEST_F(EmitterRecords, EachClassRoundTrips) {
  auto origin = [](ZQ_ParticleOriginGenerator& g) {
    g.OriginLifetime().SetValue(12u);
    g.OriginRate().Store(7);
    g.OriginSize().Store(33);
    g.Sector().Store(725);
    g.Sector().Width().Store(45);
    g.OriginSpeed().SetValue(80u);
    g.Position().Store(Vec3(5, 6, 7));
    g.ImageLinks().push_back(ZQ_ImageFileLink(FileLinkKey{u"x.png", 3}));
  };
  auto expectOrigin = [](const ZQ_ParticleOriginGenerator& g) {
    EXPECT_EQ(g.OriginLifetime().Value(), 12u);
    EXPECT_EQ(g.OriginRate().Value(), 7u);
    EXPECT_EQ(g.OriginSize().Value(), 33u);
    EXPECT_EQ(g.Sector().Value(), 725u);
    EXPECT_EQ(g.Sector().Width().Value(), 45u);
    EXPECT_EQ(g.OriginSpeed().Value(), 80u);
    EXPECT_EQ(g.Position().Value(), Vec3(5, 6, 7));
    ASSERT_EQ(g.ImageLinks().size(), 1u);
  };
  {
    ZQ_FallingStars g;
    g.FallSpeed().Store(1);
    g.StarRate().Store(2);
    g.Direction().Store(3);
    g.StarSize().Store(4);
    g.GlowSize().Store(5);
    g.ShineTime().Store(6);
    g.FadeInTime().Store(7);
    g.FadeOutTime().Store(8);
    g.Region().SetCentered(100, 50, Vec3(60, 40, 1));
    g.Lifetime().SetValue(77u);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    const unsigned values[] = {back->FallSpeed().Value(), back->StarRate().Value(), back->Direction().Value(),
                               back->StarSize().Value(),  back->GlowSize().Value(), back->ShineTime().Value(),
                               back->FadeInTime().Value(), back->FadeOutTime().Value()};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(values[i], i + 1) << "value " << i;
    EXPECT_EQ(back->Region().Corner(3).Value(), Vec3(110, 65, 1));
    EXPECT_EQ(back->Lifetime().Value(), 77u);
  }
  {
    ZQ_Smoke g;
    origin(g);
    g.Wind().SetValue(61u);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    expectOrigin(*back);
    EXPECT_EQ(back->Wind().Value(), 61u);
  }
  {
    ZQ_FireworkSimple g;
    origin(g);
    g.ShellCount().Store(11);
    g.ParticleSize().Store(12);
    g.ShellSpeed().SetValue(13u);
    g.GlowSize().SetValue(14u);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    expectOrigin(*back);
    EXPECT_EQ(back->ShellCount().Value(), 11u);
    EXPECT_EQ(back->ParticleSize().Value(), 12u);
    EXPECT_EQ(back->ShellSpeed().Value(), 13u);
    EXPECT_EQ(back->GlowSize().Value(), 14u);
  }
}

}  // namespace
