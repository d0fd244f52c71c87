// Records of the particle systems: the appearance block at every version
// that reads differently, the system record at its old versions, from
// hand-made bytes; each read is written as the newest and read back equal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/scene_classes.h"
#include "tests/common/doc_fixtures.h"
#include "tests/common/truncation_check.h"
#include "tests/particles/point_system.h"

namespace {

// The object record that ends every system record, in its oldest form.
Bytes& ObjectTail(Bytes& b) { return b.Header(u"ZQ_ABObj_Constructor", 1).Str(u"sparks"); }

// An appearance block of a version with a value of its own in every field;
// the alpha start level is stored twice, the second one read last.
Bytes& AppearanceBlock(Bytes& b, int32_t v, uint32_t firstAlphaStart = 7) {
  // Fields stand in stream order, not grouped by version: the set's name comes before the image
  // links and its number after them, both only from version 7 on. One field too many or too few
  // shifts everything behind it.
  if (v >= 7) b.Str(u"set");
  b.U32(1).Str(u"spark.png").U64(42);  // the image links
  if (v >= 7) b.U32(7);
  b.Str(u"fx.dll").U64(9);            // effect link
  b.U32(30);                          // texture clock
  // Reverse and horizontal are 1 and vertical is 0, so a reader that swaps the two flips is
  // caught.
  b.I32(1).I32(0).I32(1);             // reverse, vertical, horizontal
  b.U32(24).U32(0x00336699).U32(20);  // size, colour, transparency
  if (v >= 2) {
    b.U32(10).U32(80).U32(15).U32(70);  // size rise, fall; alpha rise, fall
    b.U32(25).U32(35);                  // jitters
    // The rotation clock of 40 is not zero, which is what makes versions 2 and 3 come out with
    // rotation mode 2 although they store no mode.
    b.I32(2).U32(40).U32(45).I32(1);    // spin direction, rotation clock, spin jitter, blend
  }
  // With the default argument the two alpha start levels are 7 and 8, so the value left after
  // reading tells which of them was kept.
  if (v >= 3) b.U32(5).U32(6).U32(firstAlphaStart).U32(8);      // size start, end; alpha start twice
  if (v >= 4) b.I32(1).U32(30).U32(12);                         // rotation mode, angle, spread
  if (v >= 5) b.I32(2).U32(60).U32(0x00112233).U32(75).I32(3);  // glow
  // ExpectAppearance looks for no value from this link. It has to be consumed all the same, or its
  // bytes would be taken for the oscillations that follow in version 8.
  if (v >= 6) b.Str(u"common_res.dll").U64(202);
  // Amplitude, frequency and mode of the alpha oscillation, then the same three for the size
  // oscillation.
  if (v >= 8) b.U32(11).U32(12).I32(1).U32(13).U32(14).I32(2);
  // Flags, gravity direction, gravity and air resistance. The last two are stored as whole numbers
  // and scaled when read: 3 becomes 15.0 and 4 becomes 0.04.
  if (v >= 9) b.U32(0x11).I32(1).U32(3).U32(4);
  // The direction offset oscillation comes first, the normal offset one second.
  if (v >= 10) b.U32(21).U32(22).I32(1).U32(23).U32(24).I32(2);
  return b;
}

// Compares the stored settings, not the factors computed from them; what names the block version
// in a failure.
void ExpectOscillation(const OscillationSettings& o, uint32_t amplitude, uint32_t frequency, int32_t mode,
                       const std::string& what) {
  EXPECT_EQ(o.Amplitude().Value(), amplitude) << what;
  EXPECT_EQ(o.Frequency().Value(), frequency) << what;
  EXPECT_EQ(o.Mode().Value(), mode) << what;
}

// What the fixture of block version v leaves in a default appearance.
void ExpectAppearance(const ParticleAppearance& a, int32_t v) {
  const std::string at = "block version " + std::to_string(v);
  const ParticleAppearance d;  // the defaults
  EXPECT_EQ(a.ImageSet().Value().name, v >= 7 ? u"set" : u"") << at;
  ASSERT_EQ(a.ImageSet().Value().frames.size(), 1u) << at;
  EXPECT_EQ(a.ImageSet().Value().frames[0].Key(), (FileLinkKey{u"spark.png", 42}));
  EXPECT_EQ(a.ImageSet().Value().number, v >= 7 ? 7 : 0) << at;
  EXPECT_EQ(a.EffectLink().Key(), (FileLinkKey{u"fx.dll", 9}));
  EXPECT_EQ(a.TextureClock().Value(), 30u);
  EXPECT_EQ(a.ReverseFrames().Value(), 1);
  EXPECT_EQ(a.VerticalFlip().Value(), 0);
  EXPECT_EQ(a.HorizontalFlip().Value(), 1);
  EXPECT_EQ(a.Size().Value(), 24u);
  EXPECT_EQ(a.Colour().Color().Value(), 0x00336699u);
  EXPECT_EQ(a.Colour().Transparency().Value(), 20u);
  // 20 percent transparency leaves 80 percent of 255, which is 204. The byte is derived, so
  // loading the percentage alone without updating it would fail here.
  EXPECT_EQ(a.Colour().Alpha(), 204) << "told: the alpha byte follows";

  const bool v2 = v >= 2, v3 = v >= 3, v4 = v >= 4, v5 = v >= 5;
  EXPECT_EQ(a.SizeEnvelope().RiseEnd().Value(), v2 ? 10u : 0u) << at;
  // Percentages turn into factors: the stored 10 gives 0.1. Both sides are checked because a load
  // could set the value and leave the factor at its default.
  EXPECT_FLOAT_EQ(a.SizeEnvelope().RiseEnd().Result(), v2 ? 0.1f : 0.0f) << at;
  // The default fall start is 100, the end of the life, so a block of version 1 has no fall.
  EXPECT_EQ(a.SizeEnvelope().FallStart().Value(), v2 ? 80u : 100u) << at;
  EXPECT_EQ(a.AlphaEnvelope().RiseEnd().Value(), v2 ? 15u : 0u) << at;
  EXPECT_EQ(a.AlphaEnvelope().FallStart().Value(), v2 ? 70u : 100u) << at;
  EXPECT_EQ(a.SizeJitter().Value(), v2 ? 25u : 0u) << at;
  EXPECT_FLOAT_EQ(a.AlphaJitter().Result(), v2 ? 0.35f : 0.0f) << at;
  EXPECT_EQ(a.SpinDirection().Value(), v2 ? 2 : 0) << at;
  EXPECT_EQ(a.RotationClock().Value(), v2 ? 40u : 0u) << at;
  // The spin jitter's factor runs the other way from the alpha jitter's: the stored 45 gives 1 -
  // 0.45 = 0.55, and with no jitter it is 1.
  EXPECT_FLOAT_EQ(a.SpinJitter().Result(), v2 ? 0.55f : 1.0f) << at;
  EXPECT_EQ(a.BlendMode().Value(), v2 ? 1 : 0) << at;
  EXPECT_EQ(a.SizeEnvelope().StartLevel().Value(), v3 ? 5u : 0u) << at;
  EXPECT_EQ(a.SizeEnvelope().EndLevel().Value(), v3 ? 6u : 0u) << at;
  EXPECT_EQ(a.AlphaEnvelope().StartLevel().Value(), v3 ? 8u : 0u) << at << ": the second start level wins";
  EXPECT_EQ(a.AlphaEnvelope().EndLevel().Value(), 0u) << at << ": never stored";
  // Before version 4 a running rotation clock spins.
  EXPECT_EQ(a.RotationMode().Value(), v4 ? 1 : (v2 ? 2 : 0)) << at;
  EXPECT_EQ(a.InitialAngle().Value(), v4 ? 30u : 0u) << at;
  EXPECT_EQ(a.AngleSpread().Value(), v4 ? 12u : 0u) << at;
  EXPECT_EQ(a.GlowMode().Value(), v5 ? 2 : 0) << at;
  EXPECT_EQ(a.GlowReduction().Value(), v5 ? 60u : 50u) << at;
  EXPECT_EQ(a.GlowColor().Value(), v5 ? 0x00112233u : 0x0000FFFFu) << at;
  // The glow brightness is twice its percentage, so 75 gives 1.5.
  EXPECT_FLOAT_EQ(a.GlowBrightness().Result(), v5 ? 1.5f : 2.0f) << at;
  EXPECT_EQ(a.GlowBlurPasses().Value(), v5 ? 3 : 2) << at;
  if (v >= 8) {
    ExpectOscillation(a.AlphaOscillation(), 11, 12, 1, at);
    ExpectOscillation(a.SizeOscillation(), 13, 14, 2, at);
  } else {
    // Amplitude and frequency are compared with a default appearance instead of with numbers, so
    // their defaults may change without touching this test. The mode has to be 0, as an old block
    // must not start to oscillate.
    ExpectOscillation(a.AlphaOscillation(), d.AlphaOscillation().Amplitude().Value(),
                      d.AlphaOscillation().Frequency().Value(), 0, at);
  }
  EXPECT_EQ(a.Flags(), v >= 9 ? 0x11u : 0u) << at;
  EXPECT_EQ(a.GravityDirection().Value(), v >= 9 ? 1 : 0) << at;
  EXPECT_FLOAT_EQ(a.Gravity().Result(), v >= 9 ? 15.0f : 0.0f) << at;
  EXPECT_FLOAT_EQ(a.AirResistance().Result(), v >= 9 ? 0.04f : 0.0f) << at;
  if (v >= 10) {
    ExpectOscillation(a.DirectionOffsetOscillation(), 21, 22, 1, at);
    ExpectOscillation(a.NormalOffsetOscillation(), 23, 24, 2, at);
  } else {
    ExpectOscillation(a.NormalOffsetOscillation(), d.NormalOffsetOscillation().Amplitude().Value(),
                      d.NormalOffsetOscillation().Frequency().Value(), 0, at);
  }
}

// The system's own part of a version-5 record around a block of version v.
Bytes SystemRecord(int32_t blockVersion, uint32_t firstAlphaStart = 7) {
  // The block's version is a number of its own behind the record header, which stays at 5 for all
  // blocks. The texture name goes before the block and the speed, 70, after it. The object's tail
  // is left to the caller, so that the size of this part can be measured first.
  Bytes b;
  b.Header(u"TPX_ParticleSystemCtrl", 5).I32(blockVersion).Str(u"Sphere");
  AppearanceBlock(b, blockVersion, firstAlphaStart).U32(70);
  return b;
}

// Writes only the part of TPX_ParticleSystemCtrl and what it is built on, not the fields
// TestPointSystem adds, so the bytes match what the hand-made records hold.
std::vector<uint8_t> Written(const TPX_ParticleSystemCtrl& s) {
  RoundTrip rt;
  s.SaveRecord(rt.writer);
  return rt.out.Bytes();
}

class ParticleRecords : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSceneClasses(); }  // the time line's record
};

TEST_F(ParticleRecords, AppearanceBlocksOfEveryVersionReadAndWriteBackAsTheNewest) {
  for (int32_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    Bytes b = SystemRecord(v);
    // Measured before the tail is added: the tail is in its oldest form and would not be written
    // back the same, so the byte comparison below stops here.
    const size_t own = b.Data().size();
    ObjectTail(b);
    FixtureReader f(b);
    TestPointSystem s;
    // The qualified name calls this class's own LoadRecord without virtual dispatch, as the bytes
    // hold nothing of the derived test system.
    s.TPX_ParticleSystemCtrl::LoadRecord(f.ar);
    EXPECT_EQ(f.in.BytesLeft(), 0u) << v;
    EXPECT_EQ(s.Appearance().TextureName().Value(), u"Sphere");
    EXPECT_EQ(s.Speed().Value(), 70u);
    EXPECT_EQ(s.Name(), u"sparks");
    ExpectAppearance(s.Appearance(), v);
    // The factor is asked of a clone, since that is the object that runs: 70 percent gives 0.7.
    EXPECT_FLOAT_EQ(s.Clone()->Speed().Result(), 0.7f) << "the running copy computes the factor";

    // Written as version 5 with block 10, read back equal.
    const std::vector<uint8_t> written = Written(s);
    RoundTrip rt;
    rt.writer->WriteBytes(uint32_t(written.size()), written.data());
    TestPointSystem back;
    back.TPX_ParticleSystemCtrl::LoadRecord(rt.Reader());
    EXPECT_EQ(rt.Left(), 0u) << v;
    // Writing the second object and comparing bytes covers each field the writer stores, without a
    // list of them here that would need care with every new field.
    EXPECT_EQ(Written(back), written) << v;
    // For versions 2 and 3 the mode was worked out from the rotation clock while reading. It must
    // now be stored as mode 2, because a newest block is not put through that step again.
    EXPECT_EQ(back.Appearance().RotationMode().Value(), s.Appearance().RotationMode().Value());
    // The writer puts the one start level it knows into both places, so the block to compare with
    // is made with 8 twice instead of 7 and 8.
    if (v == ParticleAppearance::kVersion) {
      // The newest block comes back byte for byte, the start level twice.
      const Bytes newest = SystemRecord(v, 8);
      // Without this the iterator below could run past the end of a record that came out too
      // short.
      ASSERT_GE(written.size(), own);
      EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + std::ptrdiff_t(own)), newest.Data());
    }
  }
}

// Before version 5 the record has no appearance block and no texture name, only the first fields
// in a row and a shape index that has to be turned into a name.
TEST_F(ParticleRecords, OldSystemRecordsCarryTheFirstAppearanceFields) {
  struct Case {
    uint32_t version;
    // An index counts from 0 and the numbered names from 1, so 2 gives "Particle shape 3". Of a
    // list the first entry decides: {4, 9} gives "Bubble". An empty list, 6 and -3 select no name
    // and leave the old one.
    std::vector<int32_t> shape;  // one int (version 2 and older) or the int list
    const char16_t* name;
    bool flips, speed;
  } cases[] = {
      {1, {2}, u"Particle shape 3", false, false},
      {2, {0}, u"Particle shape 1", true, false},
      {3, {4, 9}, u"Bubble", true, false},
      {3, {}, u"kept", true, false},
      {4, {5}, u"Rain dreop", true, true},
      {4, {6}, u"kept", true, true},
      {4, {-3}, u"kept", true, true},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.Header(u"TPX_ParticleSystemCtrl", c.version).U32(1).Str(u"drop.png").U64(3);
    if (c.version <= 2) {
      // A bare index with no count before it; from version 3 on a count comes first and may be 0.
      b.I32(c.shape[0]);
    } else {
      b.U32(uint32_t(c.shape.size()));
      for (int32_t i : c.shape) b.I32(i);
    }
    // Effect link, texture clock, size, colour and transparency, in the order in which a version 1
    // block has them too, but here without flips between clock and size.
    b.Str(u"common_res.dll").U64(201).U32(60).U32(16).U32(0x0000FF00).U32(40);
    // Reverse, vertical and horizontal, from version 2 on; they come behind the transparency here.
    if (c.flips) b.I32(0).I32(1).I32(1);
    if (c.speed) b.U32(150);
    ObjectTail(b);
    FixtureReader f(b);
    TestPointSystem s;
    // Set before loading, so that a shape without a name can be told from one that clears the
    // name.
    s.Appearance().TextureName().Store(u"kept");
    s.TPX_ParticleSystemCtrl::LoadRecord(f.ar);
    const std::string at = "version " + std::to_string(c.version);
    EXPECT_EQ(f.in.BytesLeft(), 0u) << at;
    const ParticleAppearance& a = s.Appearance();
    EXPECT_EQ(a.TextureName().Value(), c.name) << at;
    ASSERT_EQ(a.ImageSet().Value().frames.size(), 1u);
    EXPECT_EQ(a.ImageSet().Value().frames[0].Key(), (FileLinkKey{u"drop.png", 3}));
    EXPECT_EQ(a.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 201}));
    EXPECT_EQ(a.TextureClock().Value(), 60u);
    EXPECT_EQ(a.Size().Value(), 16u);
    EXPECT_EQ(a.Colour().Color().Value(), 0x0000FF00u);
    // 40 percent transparency leaves 60 percent of 255, which is 153.
    EXPECT_EQ(a.Colour().Alpha(), 153) << at;
    EXPECT_EQ(a.VerticalFlip().Value(), c.flips ? 1 : 0) << at;
    EXPECT_EQ(a.HorizontalFlip().Value(), c.flips ? 1 : 0) << at;
    EXPECT_EQ(s.Speed().Value(), c.speed ? 150u : 100u) << at;
    EXPECT_EQ(a.SizeEnvelope().FallStart().Value(), 100u) << "the rest keeps its defaults";
    EXPECT_EQ(s.Name(), u"sparks");

    const std::vector<uint8_t> written = Written(s);
    RoundTrip rt;
    rt.writer->WriteBytes(uint32_t(written.size()), written.data());
    TestPointSystem back;
    back.TPX_ParticleSystemCtrl::LoadRecord(rt.Reader());
    EXPECT_EQ(Written(back), written) << at;
    // This object never had "kept" stored in it, so the name can only come from the record: the
    // newest form carries the name itself and no longer the index.
    EXPECT_EQ(back.Appearance().TextureName().Value(), c.name);
  }
}

TEST_F(ParticleRecords, ASystemRoundTripsThroughItsOwnRecord) {
  TestPointSystem s;
  s.emitter.Point().Store(math::Vec3(3, 4, 5));
  s.counter.Rate().SetValue(250u);
  s.lifetime = 2.5f;
  s.Appearance().GlowMode().Store(1);
  s.Appearance().SizeOscillation().Mode().Store(2);
  s.Appearance().Colour().Transparency().SetValue(33u);
  s.SetName(u"points");
  RoundTrip rt;
  // Save goes through the whole record of the test system, its own header and fields included,
  // unlike the SaveRecord used by the tests above.
  ASSERT_TRUE(s.Save(rt.writer));
  ArchiveHolder& r = rt.Reader();
  // The header has to be read first, as LoadFields starts right behind it and is told the version.
  EXPECT_EQ(r.ReadRecordHeader(), TestPointSystem::kVersion);
  TestPointSystem back;
  back.LoadFields(r, TestPointSystem::kVersion);
  EXPECT_EQ(rt.Left(), 0u);
  EXPECT_EQ(back.emitter.Point().Value(), math::Vec3(3, 4, 5));
  EXPECT_EQ(back.counter.Rate().Value(), 250u);
  EXPECT_EQ(back.lifetime, 2.5f);
  EXPECT_EQ(back.Appearance().GlowMode().Value(), 1);
  EXPECT_EQ(back.Appearance().SizeOscillation().Mode().Value(), 2);
  // Compares the derived byte, so it also fails if the percentage arrives but the alpha is not
  // computed again.
  EXPECT_EQ(back.Appearance().Colour().Alpha(), s.Appearance().Colour().Alpha());
  EXPECT_EQ(back.Name(), u"points");
  // The identity is part of the record: a loaded system keeps its guid and does not get a new one.
  EXPECT_EQ(back.Guid(), s.Guid());
}

TEST_F(ParticleRecords, EveryTruncationFails) {
  // The newest and the oldest block, which between them take both ends of the reader's version
  // checks.
  for (int32_t blockVersion : {10, 1}) {
    // A named object, because ObjectTail takes a reference it can change and returns that same
    // object.
    Bytes whole = SystemRecord(blockVersion);
    ExpectEveryTruncationFails(ObjectTail(whole), [](ArchiveHolder& ar) {
      TestPointSystem s;
      s.TPX_ParticleSystemCtrl::LoadRecord(ar);
      // Reached only when LoadRecord comes back normally, so a cut record has to be refused inside
      // it.
      return true;
    });
  }
}

}  // namespace
