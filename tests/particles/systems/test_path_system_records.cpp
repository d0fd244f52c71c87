// The records of the shooting line, the tears, the particle path and the
// particle trace through the particle systems' record table: bytes written
// out by hand for every version that reads differently, each read through
// the class registry, checked, written as the newest and read back equal,
// every cut failing with the document error.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "particles/systems/path_systems.h"
#include "particles/systems/shooting_line.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Builds records byte by byte and lists them as rows, each with a name, its bytes and a check. The
// small writers append their part to a shared buffer and return it, so a record is a chain of
// calls in the order the reader expects: header, path points, the system's own fields, then the
// base block. The values written and the values expected stand in separate functions and have to
// be changed together. One test at the end hands the rows to the common record check.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <class T>
const T& As(const ZQ_ABObj_Constructor& o) {
  // The cast to a reference throws when the registry made another class, so a wrong type fails the
  // test instead of being read as the expected one.
  return dynamic_cast<const T&>(o);
}

// The newest base block's values.
const TPX_ParticleSystemCtrl& NewBase() {
  // Built on the first call and kept, so the returned reference stays good for the rows that use
  // it.
  static const TestPointSystem values = [] {
    TestPointSystem s;
    s.Appearance().Colour().Color().Store(0x00445566u);
    s.Speed().SetValue(80u);
    s.SetName(u"new");
    return s;
  }();
  return values;
}

// Speed 80 and the name are the values NewBase sets; the colour is left to the callers, since not
// every system here checks it.
void ExpectNewBase(const TPX_ParticleSystemCtrl& s, const std::string& at) {
  EXPECT_EQ(s.Speed().Value(), 80u) << at;
  EXPECT_EQ(s.Name(), u"new") << at;
}

// Two control points: (1, 2, 3) with out handle (4, 0, 0), and (40, 2, 3)
// with in handle (-4, 0, 0).
Bytes& Points(Bytes& b) {
  // The count comes first. Then each point has a leading 1, its position, its out handle and its
  // in handle, with three floats for each of the last three.
  b.U32(2);
  b.I32(1).F32(1).F32(2).F32(3).F32(4).F32(0).F32(0).F32(0).F32(0).F32(0);
  return b.I32(1).F32(40).F32(2).F32(3).F32(0).F32(0).F32(0).F32(-4).F32(0).F32(0);
}

void ExpectPoints(const SplinePath& path, const std::string& at) {
  // Stops this helper before it would index points that are not there; the caller goes on with its
  // other checks.
  ASSERT_EQ(path.GetPointCount(), 2) << at;
  EXPECT_EQ(path.Points()[0]->Value(), math::Vec3(1, 2, 3)) << at;
  EXPECT_EQ(path.Points()[0]->OutHandle().Value(), math::Vec3(4, 0, 0)) << at;
  EXPECT_EQ(path.Points()[1]->Value(), math::Vec3(40, 2, 3)) << at;
  EXPECT_EQ(path.Points()[1]->InHandle().Value(), math::Vec3(-4, 0, 0)) << at;
}

// --- the shooting line and the tears -------------------------------------------------

// The trail's appearance of the newest rows: a blue trail that multiplies.
Bytes& NewestTrailBlock(Bytes& b) {
  // These bytes come from the appearance's own Save, not from a hand-written list. Only the
  // leading number and the name are spelled out, so a change to Save changes this block along with
  // it.
  LineAppearance a;
  a.Colour().Color().Store(0x00FF0000u);
  a.BlendMode().Store(1);
  RoundTrip rt;
  a.Save(rt.writer);
  return b.I32(10).Str(u"trail").Raw(rt.out.Bytes());
}

// The oldest appearance block: "spark", one picture, red, size 12.
Bytes& OldestAppearanceBlock(Bytes& b) {
  b.I32(1).Str(u"spark");
  b.U32(1).Str(u"spark.png").U64(4).Str(u"").U64(0);
  // Size 12 and the red 0x000000FF are what the check of the oldest version looks for in the
  // sparks.
  return b.U32(30).I32(0).I32(0).I32(0).U32(12).U32(0x000000FFu).U32(0);
}

// Bounds, speed 150, amplitude 30, trail length 80, width 12, the width
// envelope (10, 90, 20, 5), wobble 500 (0.1), the sparks shown, the two
// kept floats.
Bytes& ShootingFields(Bytes& b, float lower = 0.25f, float upper = 2.5f, float kept0 = 7, float kept1 = -8) {
  // The four floats are parameters so that the damaged row can replace them and keep the rest of
  // the layout. The integers are raw stored values: 20 and 5 in the envelope read back as 0.2 and
  // 0.05, and 500 as a wobble of 0.1.
  b.F32(lower).F32(upper).U32(150).U32(30).U32(80).U32(12).U32(10).U32(90).U32(20).U32(5).U32(500).I32(1);
  return b.F32(kept0).F32(kept1);
}

// Both versions share the points and the fields. They differ in the appearance block before the
// fields and in the base block after them, and the latter holds the second appearance.
Bytes ShootingRecord(uint32_t version) {
  Bytes b;
  Points(b.Header(u"TPX_ShootingLine", version));
  if (version >= 2) {
    ShootingFields(NewestTrailBlock(b));
    return NewestBaseBlock(b, NewBase());
  }
  ShootingFields(OldestAppearanceBlock(b));
  return OldBaseBlock(b);
}

// Holds for both versions, as their own fields are the same. Where Result is read, the check also
// covers that loading has worked the stored number out, without a start or an update in between.
void ExpectShootingFields(const TPX_ShootingLine& s, const std::string& at) {
  ExpectPoints(s.Path(), at);
  EXPECT_EQ(s.Counter().Lower().Value(), 0.25f) << at;
  EXPECT_EQ(s.Counter().Upper().Value(), 2.5f) << at;
  EXPECT_FLOAT_EQ(s.LineSpeed().Result(), 150.0f) << at << ": told";
  EXPECT_EQ(s.LateralAmplitude().Value(), 30u) << at;
  EXPECT_EQ(s.TrailLength().Value(), 80u) << at;
  EXPECT_FLOAT_EQ(s.TrailWidth().width.Result(), 12.0f) << at << ": told";
  ExpectRiseAndFall(s.TrailWidth().envelope, 10, 90, at + ", trail envelope");
  EXPECT_FLOAT_EQ(s.TrailWidth().envelope.StartLevel().Result(), 0.2f) << at;
  EXPECT_FLOAT_EQ(s.TrailWidth().envelope.EndLevel().Result(), 0.05f) << at;
  EXPECT_FLOAT_EQ(s.WobbleFrequency().Result(), 0.1f) << at << ": told";
  EXPECT_EQ(s.SparkSwitch().Value(), 1) << at;
  EXPECT_EQ(s.KeptFloat(0).Value(), 7.0f) << at;
  EXPECT_EQ(s.KeptFloat(1).Value(), -8.0f) << at;
  EXPECT_EQ(s.GetKind(), 8) << at;
}

void ExpectNewestShooting(const ZQ_ABObj_Constructor& o, const std::string& at) {
  const auto& s = As<TPX_ShootingLine>(o);
  ExpectShootingFields(s, at);
  EXPECT_EQ(s.TrailAppearance().TextureName().Value(), u"trail") << at;
  EXPECT_EQ(s.TrailAppearance().Colour().Color().Value(), 0x00FF0000u) << at;
  EXPECT_EQ(s.TrailAppearance().BlendMode().Value(), 1) << at;
  EXPECT_EQ(s.Appearance().Colour().Color().Value(), 0x00445566u) << at;
  ExpectNewBase(s, at);
}

// The oldest: the trail's block and the sparks' the other way round.
void ExpectOldestShooting(const ZQ_ABObj_Constructor& o, const std::string& at) {
  // The block ahead of the fields held the sparks' look in this version, and the base block held
  // the trail's. The reader has to swap them, so "spark" is expected in the base appearance, and
  // the old base block's picture and green in the trail.
  const auto& s = As<TPX_ShootingLine>(o);
  ExpectShootingFields(s, at);
  const LineAppearance& trail = s.TrailAppearance();
  const ParticleAppearance& sparks = s.Appearance();
  EXPECT_EQ(sparks.TextureName().Value(), u"spark") << at << ": exchanged";
  EXPECT_EQ(sparks.Colour().Color().Value(), 0x000000FFu) << at;
  EXPECT_EQ(sparks.Size().Value(), 12u) << at;
  EXPECT_EQ(trail.TextureName().Value(), u"Particle shape 2") << at;
  EXPECT_EQ(trail.Colour().Color().Value(), 0x0000FF00u) << at;
  // 153 of 255 is an opacity of 0.6.
  EXPECT_EQ(trail.Colour().Alpha(), 153) << at << ": told";
  EXPECT_EQ(s.Name(), u"old") << at;
}

// A tears record is its own header followed by a complete shooting line record, header included.
// The inner version therefore varies while the outer stays 1.
Bytes Tears(const Bytes& line) {
  Bytes b;
  return b.Header(u"TPX_Tears", 1).Raw(line.Data());
}

std::vector<RecordRow> ShootingRows() {
  // Wraps a shooting line check with a test of the class. The check is captured by value, because
  // the returned function lives on in the rows after this call has ended.
  const auto tears = [](const auto& check) {
    return [check](const ZQ_ABObj_Constructor& o, const std::string& at) {
      EXPECT_NE(dynamic_cast<const TPX_Tears*>(&o), nullptr) << at;
      check(o, at);
    };
  };
  std::vector<RecordRow> rows;
  // The closing true stands on the rows that hold the newest layout with sound values. The older
  // layouts and the damaged row go without it, as they are not written back as the same bytes.
  rows.push_back({"shooting line 2", ShootingRecord(2), ExpectNewestShooting, true});
  rows.push_back({"shooting line 1", ShootingRecord(1), ExpectOldestShooting});
  rows.push_back({"tears 1 around shooting line 2", Tears(ShootingRecord(2)), tears(ExpectNewestShooting), true});
  rows.push_back({"tears 1 around shooting line 1", Tears(ShootingRecord(1)), tears(ExpectOldestShooting)});
  // Floats that are not numbers take their defaults.
  Bytes damaged;
  Points(damaged.Header(u"TPX_ShootingLine", 2));
  // Lower, upper and the two kept floats in turn: not a number, plus infinity, minus infinity, not
  // a number. The integers around them stay valid, so the record itself must still load.
  ShootingFields(NewestTrailBlock(damaged), kNaN, kInf, -kInf, kNaN);
  rows.push_back({"shooting line 2, floats not numbers", NewestBaseBlock(damaged, NewBase()),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_ShootingLine>(o);
                    // The defaults are 0.5 and 1.5 for the bounds and 0 for both kept floats.
                    EXPECT_EQ(s.Counter().Lower().Value(), 0.5f) << at;
                    EXPECT_EQ(s.Counter().Upper().Value(), 1.5f) << at;
                    EXPECT_EQ(s.KeptFloat(0).Value(), 0.0f) << at;
                    EXPECT_EQ(s.KeptFloat(1).Value(), 0.0f) << at;
                  }});
  return rows;
}

// --- the particle path and the trace -------------------------------------------------

std::vector<RecordRow> PathRows() {
  std::vector<RecordRow> rows;
  Bytes path;
  Points(path.Header(u"TPX_ParticlePath", 1));
  // The ten fields in order: rate, speed, spread, amplitude, noise switch, frequency, start and
  // end factor, end of the ramp in, start of the ramp out. Stored and worked values differ: 150
  // becomes a rate of 30, 40 a spread of 0.6 and 100 a frequency of 0.04, while the last four are
  // percentages.
  path.U32(150).U32(70).U32(40).U32(25).I32(1).U32(100).U32(10).U32(20).U32(30).U32(60);
  rows.push_back({"particle path 1", NewestBaseBlock(path, NewBase()),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_ParticlePath>(o);
                    ExpectPoints(s.Path(), at);
                    EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at << ": told";
                    // The stored value, not the result: the speed is worked out on a copy, which
                    // the last check of this row makes.
                    EXPECT_EQ(s.TravelSpeed().Value(), 70u) << at;
                    EXPECT_FLOAT_EQ(s.SpeedSpread().Result(), 0.6f) << at << ": told";
                    EXPECT_EQ(s.LateralAmplitude().Value(), 25u) << at;
                    EXPECT_EQ(s.NoiseSwitch().Value(), 1) << at;
                    EXPECT_FLOAT_EQ(s.Frequency().Result(), 0.04f) << at << ": told";
                    EXPECT_FLOAT_EQ(s.StartFactor().Result(), 0.1f) << at;
                    EXPECT_FLOAT_EQ(s.EndFactor().Result(), 0.2f) << at;
                    EXPECT_FLOAT_EQ(s.RampInEnd().Result(), 0.3f) << at;
                    EXPECT_FLOAT_EQ(s.RampOutStart().Result(), 0.6f) << at;
                    ExpectNewBase(s, at);
                    // A copy, as the one that plays, works the speed out.
                    EXPECT_FLOAT_EQ(TPX_ParticlePath(s).TravelSpeed().Result(), 70.0f) << at;
                  },
                  true});
  Bytes trace;
  // Count 5, lifetime 150 for 1.5 s, scatter radius 3 and drift speed 100.
  Points(trace.Header(u"TPX_ParticleTrace", 1)).U32(5).U32(150).U32(3).U32(100);
  rows.push_back({"particle trace 1", NewestBaseBlock(trace, NewBase()),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_ParticleTrace>(o);
                    ExpectPoints(s.Path(), at);
                    EXPECT_EQ(s.Count().Value(), 5u) << at;
                    EXPECT_FLOAT_EQ(s.Lifetime().Result(), 1.5f) << at << ": told";
                    EXPECT_EQ(s.ScatterRadius().Value(), 3u) << at;
                    EXPECT_FLOAT_EQ(s.DriftSpeed().Result(), 100.0f) << at << ": told";
                    EXPECT_EQ(s.GetWarmUpTime(), 0.0f) << at;
                    ExpectNewBase(s, at);
                  },
                  true});
  Bytes oldBase;
  // The same header version and fields as the row above, with an old base block behind them. The
  // version of the base is thus independent of the version of the system around it.
  Points(oldBase.Header(u"TPX_ParticleTrace", 1)).U32(5).U32(150).U32(3).U32(100);
  rows.push_back({"particle trace 1 over the oldest base", OldBaseBlock(oldBase),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    // Only the base is checked, as the fields before it are covered by the row
                    // above.
                    ExpectOldBase(As<TPX_ParticleTrace>(o), at);
                  }});
  return rows;
}

TEST(ParticleSystemRecords, ThePathSystemsReadEveryVersionAndWriteTheNewest) {
  // Five shooting line and tears rows, then three path and trace rows. The list holds its own
  // copies, so the rows last through the loop.
  for (const auto& table : {ShootingRows(), PathRows()}) {
    for (const RecordRow& row : table) ExpectRecordRow(row);
  }
}

}  // namespace
