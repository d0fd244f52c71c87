// The records of the particle systems, one table: every version that reads
// differently, from bytes written out by hand, each read through the class
// registry, checked, written as the newest and read back equal. The old
// rows end with the oldest base block, so what their own fields convert
// stays to be seen; the same rows over the newest base block show that its
// appearance wins where the conversion came before it.
#include <gtest/gtest.h>

#include <limits>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/fountain_variants.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/through_space.h"
#include "particles/systems/vortex.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// The values of the newest base block the rows end with.
const TPX_ParticleSystemCtrl& NewBase() {
  // Built once, on first use, so the rows embed the same block. The shares 20/70 and 30/80 differ
  // from those the conversions of old versions give, such as 0/100 and 10/60, so a check can tell
  // which side won. ExpectNewBase repeats the numbers and must change with them.
  static const TestPointSystem values = [] {
    TestPointSystem s;
    SetRiseAndFall(s.Appearance().SizeEnvelope(), 20, 70);
    SetRiseAndFall(s.Appearance().AlphaEnvelope(), 30, 80);
    s.Appearance().Gravity().SetValue(9u);
    s.Appearance().GravityDirection().Store(0);
    s.Speed().SetValue(80u);
    s.SetName(u"new");
    return s;
  }();
  return values;
}

// Leaves out gravity and its direction, though NewBase sets them; the row where a converted
// gravity competes with the block's checks them itself.
void ExpectNewBase(const TPX_ParticleSystemCtrl& s, const std::string& at) {
  ExpectRiseAndFall(s.Appearance().SizeEnvelope(), 20, 70, at + ", size");
  ExpectRiseAndFall(s.Appearance().AlphaEnvelope(), 30, 80, at + ", alpha");
  EXPECT_EQ(s.Speed().Value(), 80u) << at;
  EXPECT_EQ(s.Name(), u"new") << at;
}

// --- the burst and the fountain --------------------------------------------------

// Centre, count, speed, range, depth switch, sector angle and width.
Bytes& BurstFields(Bytes& b, bool count = true) {
  // Fields are told apart by position alone, so the order of these calls is the layout. The first
  // fountain has no count; if it were written there, the 12 would be read as the speed and the
  // rest would shift.
  b.F32(10).F32(20).F32(30);
  if (count) b.U32(12);
  return b.U32(25).U32(200).I32(1).U32(45).U32(30);
}

// Version 1 has gravity but no focus and spread, 2 and 3 have both, and 4 has focus and spread but
// leaves gravity to the base block. Versions 2 and 3 are the same bytes apart from the number;
// they differ in how the alpha envelope is converted.
Bytes BurstRecord(uint32_t version, bool newestBase = false) {
  Bytes b;
  BurstFields(b.Header(u"TPX_BurstPtclSys", version));
  // Gravity points up in version 1 and down in 2 and 3, so both directions go through the
  // conversion.
  if (version < 4) b.U32(4).I32(version == 1 ? 1 : 0);  // gravity, gravity up
  if (version > 1) b.I32(1).U32(40);                    // focus, spread
  return newestBase ? NewestBaseBlock(b, NewBase()) : OldBaseBlock(b);
}

// count is false for the first fountain, whose record has none, so the count must still be 0.
// Value() shows the stored number and Result() the one with its factor: 25 becoming 100 proves
// that the factor was passed on after the read.
void ExpectBurstFields(const TPX_BurstPtclSys& s, const std::string& at, bool count = true) {
  EXPECT_EQ(s.Emitter().Point().Value(), math::Vec3(10, 20, 30)) << at;
  EXPECT_EQ(s.Count().Value(), count ? 12u : 0u) << at;
  EXPECT_FLOAT_EQ(s.ParticleSpeed().Result(), 100.0f) << at << ": told, x 4";
  EXPECT_EQ(s.Range().Value(), 200u) << at;
  EXPECT_EQ(s.Depth().Value(), 1) << at;
  EXPECT_EQ(s.Sector().Value(), 45u) << at;
  EXPECT_EQ(s.Sector().Width().Value(), 30u) << at;
  // The direction is not in the record but follows from the sector's angle: 45 degrees gives cos
  // 45 = 0.7071 for x and -0.7071 for y, as y grows downwards.
  EXPECT_NEAR(s.ScreenDirection().x, 0.70710677f, 1e-6f) << at << ": the direction follows";
  EXPECT_NEAR(s.ScreenDirection().y, -0.70710677f, 1e-6f) << at;
}

// Gravity 4 (x 5), up or down, with physics; or none of it.
void ExpectGravity(const TPX_BurstPtclSys& s, int direction, const std::string& at) {
  // direction is the number kept in the appearance: 2 for up, 1 for down, 0 for none. The stored 4
  // is told as 20, and physics must be on exactly when a direction is set.
  const ParticleAppearance& a = s.Appearance();
  EXPECT_EQ(a.GravityDirection().Value(), direction) << at;
  EXPECT_FLOAT_EQ(a.Gravity().Result(), direction ? 20.0f : 0.0f) << at;
  EXPECT_EQ((a.Flags() & ParticleAppearance::kFlagPhysics) != 0, direction != 0) << at;
}

// What the oldest burst fields and base block give: the envelopes forced
// or not.
void ExpectOldBurst(const TPX_BurstPtclSys& s, uint32_t version, const std::string& at) {
  // Meant for versions 1 to 3 over the oldest base block. Version 1 has its gravity up, the other
  // two down, and focus and spread, absent from version 1, must be 0 there.
  ExpectBurstFields(s, at);
  ExpectGravity(s, version == 1 ? 2 : 1, at);
  EXPECT_EQ(s.Focus().Value(), version > 1 ? 1 : 0) << at;
  EXPECT_EQ(s.Spread().Value(), version > 1 ? 40u : 0u) << at;
  // Versions 1 and 2 get an alpha envelope that rises until 10 and falls from 60, whatever the
  // record holds; version 3 has the same fields as 2 but ends with 0 and 100.
  const bool forced = version < 3;
  ExpectRiseAndFall(s.Appearance().SizeEnvelope(), 0, 100, at + ", size");
  ExpectRiseAndFall(s.Appearance().AlphaEnvelope(), forced ? 10 : 0, forced ? 60 : 100, at + ", alpha");
  ExpectOldBase(s, at);
}

// Casting to a reference throws std::bad_cast when the registry made an object of another class,
// so a check can't go on with the wrong type.
template <class T>
const T& As(const ZQ_ABObj_Constructor& o) {
  return dynamic_cast<const T&>(o);
}

// The closing true in a row marks bytes that are already in the newest form; rows that reading and
// writing would change leave it out. Lambdas that need a loop's value capture a copy, because they
// run after this function has returned.
std::vector<RecordRow> BurstRows() {
  std::vector<RecordRow> rows;
  for (uint32_t v : {1u, 2u, 3u}) {
    rows.push_back({"burst " + std::to_string(v), BurstRecord(v), [v](const ZQ_ABObj_Constructor& o, const std::string& at) {
                      ExpectOldBurst(As<TPX_BurstPtclSys>(o), v, at);
                    }});
  }
  rows.push_back({"burst 4", BurstRecord(4, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_BurstPtclSys>(o);
                    ExpectBurstFields(s, at);
                    EXPECT_EQ(s.Focus().Value(), 1) << at;
                    EXPECT_EQ(s.Spread().Value(), 40u) << at;
                    ExpectNewBase(s, at);
                    EXPECT_EQ(s.Emitted(), 0) << at;
                  },
                  true});
  // Version 1 brings gravity 4 upwards and a forced alpha envelope, both converted before the base
  // block is read. The newest block stores these values itself and has to win: direction 0 and 9 x
  // 5 = 45 instead of direction 2 and 20.
  rows.push_back({"burst 1 over the newest base", BurstRecord(1, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_BurstPtclSys>(o);
                    ExpectBurstFields(s, at);
                    ExpectNewBase(s, at);
                    EXPECT_EQ(s.Appearance().GravityDirection().Value(), 0) << at << ": the block's";
                    EXPECT_FLOAT_EQ(s.Appearance().Gravity().Result(), 45.0f) << at << ": the block's";
                  }});
  // A damaged centre: values that are not numbers read as 0.
  Bytes damaged;
  // As IEEE 754 floats these are a quiet NaN, plus infinity and minus infinity, written as
  // integers so that the bits reach the record unchanged. BurstFields is no use here, as its
  // centre is fixed.
  damaged.Header(u"TPX_BurstPtclSys", 4).U32(0x7FC00000).U32(0x7F800000).U32(0xFF800000);
  // Count 1, then speed, range, depth switch, sector angle and width, focus and spread, all 0.
  // They are needed as place holders: without them the base block would be read from the wrong
  // offset.
  damaged.U32(1).U32(0).U32(0).I32(0).U32(0).U32(0).I32(0).U32(0);
  rows.push_back({"burst 4, centre not a number", OldBaseBlock(damaged),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    EXPECT_EQ(As<TPX_BurstPtclSys>(o).Emitter().Point().Value(), math::Vec3()) << at;
                  }});
  return rows;
}

std::vector<RecordRow> FountainRows() {
  std::vector<RecordRow> rows;
  Bytes first;
  // Version 1 holds the burst's fields directly after the rate, with no burst header and no count,
  // followed by gravity 4 upwards. The other versions hold a whole burst record there.
  BurstFields(first.Header(u"TPX_FontainPtclSys", 1).U32(150), false).U32(4).I32(1);
  rows.push_back({"fountain 1", OldBaseBlock(first), [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_FontainPtclSys>(o);
                    // A stored rate of 150 is told as 30 a second, a fifth of it. The rows below
                    // rely on the same factor, apart from the fog, which has a scale of its own.
                    EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at << ": told";
                    ExpectBurstFields(s, at, false);
                    ExpectGravity(s, 2, at);
                    // Focus and spread are not in this record, so both must keep the 0 of a fresh
                    // object.
                    EXPECT_EQ(s.Focus().Value(), 0) << at;
                    EXPECT_EQ(s.Spread().Value(), 0u) << at;
                    ExpectRiseAndFall(s.Appearance().SizeEnvelope(), 0, 100, at);
                    ExpectRiseAndFall(s.Appearance().AlphaEnvelope(), 10, 60, at);
                    ExpectOldBase(s, at);
                  }});
  // Outer and inner versions vary independently. Fountain versions 0 and 3 must be read in the
  // nested layout just like 2. The last pair is the newest inside and out, so it alone is marked.
  const struct {
    uint32_t version, burst;
    bool newest;
  } nested[] = {{2, 1, false}, {3, 4, false}, {0, 2, false}, {2, 4, true}};
  for (const auto& n : nested) {
    Bytes b;
    // The burst of version 4 gets the newest base block and the older ones the oldest; the check
    // below chooses its expectations by the same rule.
    b.Header(u"TPX_FontainPtclSys", n.version).U32(150).Raw(BurstRecord(n.burst, n.burst == 4).Data());
    // A copy for the lambda to capture: n refers to a local array that is gone by the time the row
    // is checked.
    const uint32_t burst = n.burst;
    rows.push_back({"fountain " + std::to_string(n.version) + " of burst " + std::to_string(n.burst), b,
                    [burst](const ZQ_ABObj_Constructor& o, const std::string& at) {
                      const auto& s = As<TPX_FontainPtclSys>(o);
                      EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at;
                      if (burst == 4) {
                        ExpectBurstFields(s, at);
                        ExpectNewBase(s, at);
                      } else {
                        ExpectOldBurst(s, burst, at);
                      }
                    },
                    n.newest});
  }
  return rows;
}

// --- the splash and the spray ----------------------------------------------------

// A rectangle from (1, 2, 0) to (3, 4, 0).
Bytes& Rect(Bytes& b) {
  // The corners go down the left side and then down the right: (1, 2), (1, 4), (3, 2), (3, 4).
  // Corner 3 is therefore opposite corner 0, and the checks compare these two.
  return b.F32(1).F32(2).F32(0).F32(1).F32(4).F32(0).F32(3).F32(2).F32(0).F32(3).F32(4).F32(0);
}

// The rectangle, the sector emitter (point, radius, angle, width), the
// emitter choice and the count.
Bytes& SplashFields(Bytes& b) { return Rect(b).F32(50).F32(60).F32(0).U32(20).U32(370).U32(45).I32(1).U32(9); }

// The first records' size jitter, an ignored int, fade times and flag.
Bytes& Fades(Bytes& b, uint32_t t1, uint32_t t2, uint32_t t3, int32_t g) {
  // Size jitter 25 is told as 0.25. The three times are hundredths of a second, and g picks the
  // envelope that takes their shares: 0 for alpha, 1 for size.
  return b.U32(25).I32(-1).U32(t1).U32(t2).U32(t3).I32(g);
}

void ExpectRect(const TPX_SplashPtclSys& s, const std::string& at) {
  EXPECT_EQ(s.RectEmitter().Rect().Corner(0).Value(), math::Vec3(1, 2, 0)) << at;
  EXPECT_EQ(s.RectEmitter().Rect().Corner(3).Value(), math::Vec3(3, 4, 0)) << at;
}

// The sector's angle of 370 must come back as 370, not as 10: reading doesn't bring it into one
// turn.
void ExpectSplashFields(const TPX_SplashPtclSys& s, const std::string& at) {
  ExpectRect(s, at);
  EXPECT_EQ(s.SectorEmitter().Point().Value(), math::Vec3(50, 60, 0)) << at;
  EXPECT_EQ(s.SectorEmitter().Radius().Value(), 20u) << at;
  EXPECT_EQ(s.SectorEmitter().Sector().Value(), 370u) << at;
  EXPECT_EQ(s.SectorEmitter().Sector().Width().Value(), 45u) << at;
  EXPECT_EQ(s.EmitterChoice().Value(), 1) << at;
  EXPECT_EQ(s.Count().Value(), 9u) << at;
}

// The conversion of the first fade times: a lifetime in hundredths, the
// shares of rise and fall on one envelope, every direction, no speed.
struct Fade {
  // The times and g go into the record; the lifetime and the four shares are what reading must
  // make of them.
  uint32_t t1, t2, t3;
  int32_t g;
  uint32_t lifetime;
  uint32_t sizeRise, sizeFall, alphaRise, alphaFall;
};
// First row: 50 + 100 + 50 = 200 is the lifetime, the rise ends at 50 / 200 = 25 % and the fall
// starts at 150 / 200 = 75 %, on alpha as g is 0. The second puts the same on size. With all times
// 0 there is no sum to divide by. In the last the sum exceeds 32 bits: the lifetime is held at
// UINT32_MAX, but the shares come from the full sum, 33 and 66 with the fraction cut off.
constexpr Fade kFades[] = {
    {50, 100, 50, 0, 200, 0, 100, 25, 75},
    {50, 100, 50, 1, 200, 25, 75, 0, 100},
    {0, 0, 0, 0, 0, 0, 100, 0, 100},  // no shares: the envelopes stay
    {UINT32_MAX, UINT32_MAX, UINT32_MAX, 0, UINT32_MAX, 0, 100, 33, 66},
};

// Value() shows the converted lifetime and Result() that it also got its factor of 0.01.
// Direction, width and speed are not in the bytes of version 1, so they must come out the same
// whatever the times are.
void ExpectFade(const TPX_SplashPtclSys& s, const Fade& f, const std::string& at) {
  EXPECT_EQ(s.Lifetime().Value(), f.lifetime) << at;
  EXPECT_FLOAT_EQ(s.Lifetime().Result(), float(f.lifetime) * 0.01f) << at << ": told";
  EXPECT_FLOAT_EQ(s.Appearance().SizeJitter().Result(), 0.25f) << at;
  ExpectRiseAndFall(s.Appearance().SizeEnvelope(), f.sizeRise, f.sizeFall, at + ", size");
  ExpectRiseAndFall(s.Appearance().AlphaEnvelope(), f.alphaRise, f.alphaFall, at + ", alpha");
  EXPECT_EQ(s.Direction().Value(), 0u) << at;
  EXPECT_EQ(s.Direction().Width().Value(), 360u) << at;
  EXPECT_EQ(s.ParticleSpeed().Result(), 0.0f) << at;
}

// Version 2 stores directly what version 1 has to be converted to: lifetime 150, direction 30, its
// width 20 and speed 60 after the shared fields. The envelopes are left to the base block.
Bytes SplashRecord(bool newest) {
  Bytes b;
  SplashFields(b.Header(u"TPX_SplashPtclSys", 2)).U32(150).U32(30).U32(20).U32(60);
  return newest ? NewestBaseBlock(b, NewBase()) : OldBaseBlock(b);
}

std::vector<RecordRow> SplashRows() {
  std::vector<RecordRow> rows;
  rows.push_back({"splash 2", SplashRecord(true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_SplashPtclSys>(o);
                    ExpectSplashFields(s, at);
                    EXPECT_FLOAT_EQ(s.Lifetime().Result(), 1.5f) << at << ": told";
                    EXPECT_EQ(s.Direction().Value(), 30u) << at;
                    EXPECT_EQ(s.Direction().Width().Value(), 20u) << at;
                    EXPECT_FLOAT_EQ(s.ParticleSpeed().Result(), 60.0f) << at << ": told";
                    ExpectNewBase(s, at);
                  },
                  true});
  for (const Fade& f : kFades) {
    // The times go into the row's name, so a failure tells which fade it was.
    const std::string times = std::to_string(f.t1) + ", " + std::to_string(f.t2) + ", " + std::to_string(f.t3) +
                              ", g " + std::to_string(f.g);
    Bytes b;
    Fades(SplashFields(b.Header(u"TPX_SplashPtclSys", 1)), f.t1, f.t2, f.t3, f.g);
    rows.push_back({"splash 1 of " + times, OldBaseBlock(b), [f](const ZQ_ABObj_Constructor& o, const std::string& at) {
                      const auto& s = As<TPX_SplashPtclSys>(o);
                      ExpectSplashFields(s, at);
                      ExpectFade(s, f, at);
                      ExpectOldBase(s, at);
                    }});
  }
  // Times 50, 100, 50 convert to an alpha envelope of 25 and 75, which the newest block replaces
  // with 30 and 80. The lifetime and the full-circle width are the splash's own and have to
  // survive that.
  Bytes over;
  Fades(SplashFields(over.Header(u"TPX_SplashPtclSys", 1)), 50, 100, 50, 0);
  rows.push_back({"splash 1 over the newest base", NewestBaseBlock(over, NewBase()),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_SplashPtclSys>(o);
                    EXPECT_EQ(s.Lifetime().Value(), 200u) << at;
                    EXPECT_EQ(s.Direction().Width().Value(), 360u) << at;
                    ExpectNewBase(s, at);
                  }});
  return rows;
}

std::vector<RecordRow> SprayRows() {
  std::vector<RecordRow> rows;
  Bytes first;
  // Version 1 of the spray has the rate, the rectangle and the fades, but no sector emitter,
  // choice or count, so these must stay 0. The times have to match kFades[0], which the check
  // uses.
  Fades(Rect(first.Header(u"TPX_SprayPtclSys", 1).U32(150)), 50, 100, 50, 0);
  rows.push_back({"spray 1", OldBaseBlock(first), [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_SprayPtclSys>(o);
                    EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at << ": told";
                    ExpectRect(s, at);
                    EXPECT_EQ(s.Count().Value(), 0u) << at;
                    EXPECT_EQ(s.EmitterChoice().Value(), 0) << at;
                    EXPECT_EQ(s.SectorEmitter().Radius().Value(), 0u) << at;
                    ExpectFade(s, kFades[0], at);
                    ExpectOldBase(s, at);
                  }});
  Bytes second;
  // Version 2 nests a whole splash record after the rate. Its count of 9 must be read and kept,
  // although the spray throws by its rate.
  second.Header(u"TPX_SprayPtclSys", 2).U32(150).Raw(SplashRecord(true).Data());
  rows.push_back({"spray 2", second,
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_SprayPtclSys>(o);
                    EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at;
                    ExpectSplashFields(s, at);
                    ExpectNewBase(s, at);
                  },
                  true});
  return rows;
}

// --- the growing and the sliding line ---------------------------------------------

// The strip's values of the newest rows.
const LineAppearance& NewStrip() {
  // The newest line blocks take these values through Save, and ExpectNewestLine repeats them as
  // plain numbers, so a change here needs one there. The texture name is not set, as the line
  // block stores it in a place of its own.
  static const LineAppearance values = [] {
    LineAppearance a;
    a.Colour().Color().Store(0x00112233u);
    a.BlendMode().Store(1);
    a.GlowMode().Store(2);
    a.Size().Store(5u);
    return a;
  }();
  return values;
}

// The static line's block: width 24, width envelope rise end 30, alpha
// envelope fall start 60 and end level 10.
Bytes& StaticBlock(Bytes& b) {
  // An envelope is four numbers: end of the rise, start of the fall, start level and end level, in
  // percent. Width is thus 30, 100, 0, 0 and alpha 0, 60, 0, 10.
  return b.Header(u"TPX_StaticLineCtrl", 1).U32(24).U32(30).U32(100).U32(0).U32(0).U32(0).U32(60).U32(0).U32(10);
}

// Two control points, (1, 2, 3) with out handle (4, 0, 0), and (40, 2, 3)
// with in handle (-4, 0, 0); the head shown.
Bytes& LineHead(Bytes& b, uint32_t version) {
  // A point is an int, its position, its out handle and then its in handle. The version has to fit
  // what the caller appends: 2 for the strip's name and block, 1 for the layout where the head's
  // stand in their place.
  b.Header(u"TPX_LineCtrl", version).U32(2);
  b.I32(1).F32(1).F32(2).F32(3).F32(4).F32(0).F32(0).F32(0).F32(0).F32(0);
  b.I32(1).F32(40).F32(2).F32(3).F32(0).F32(0).F32(0).F32(-4).F32(0).F32(0);
  return b.I32(1);
}

// The newest line block with the strip's values, side 5 and forward 3.
Bytes& NewestLineBlock(Bytes& b, float side = 5, float forward = 3) {
  // The strip's name comes before its appearance, which the class's own Save writes instead of
  // bytes by hand. Offsets and base block close the record. side and forward are parameters for
  // the row that stores values that are not numbers there.
  LineHead(b, 2).I32(10).Str(u"strip");
  RoundTrip rt;
  NewStrip().Save(rt.writer);
  b.Raw(rt.out.Bytes()).F32(side).F32(forward);
  return NewestBaseBlock(b, NewBase());
}

// Holds for both versions of the line block: the static part, the path and the head switch are
// laid out alike in them.
void ExpectStaticLine(const TPX_StaticLineCtrl& s, const std::string& at) {
  EXPECT_FLOAT_EQ(s.WidthProfile().width.Result(), 24.0f) << at << ": told";
  ExpectRiseAndFall(s.WidthProfile().envelope, 30, 100, at + ", width");
  ExpectRiseAndFall(s.AlphaEnvelope(), 0, 60, at + ", alpha");
  EXPECT_FLOAT_EQ(s.AlphaEnvelope().EndLevel().Result(), 0.1f) << at;
  // An ASSERT, since the lines below index both points. It leaves this function alone; the caller
  // goes on with its own checks.
  ASSERT_EQ(s.Path().GetPointCount(), 2) << at;
  EXPECT_EQ(s.Path().Points()[0]->Value(), math::Vec3(1, 2, 3)) << at;
  EXPECT_EQ(s.Path().Points()[0]->OutHandle().Value(), math::Vec3(4, 0, 0)) << at;
  EXPECT_EQ(s.Path().Points()[1]->InHandle().Value(), math::Vec3(-4, 0, 0)) << at;
  EXPECT_EQ(s.HeadSwitch().Value(), 1) << at;
}

void ExpectNewestLine(const TPX_StaticLineCtrl& s, const std::string& at) {
  ExpectStaticLine(s, at);
  const LineAppearance& strip = s.StripAppearance();
  EXPECT_EQ(strip.TextureName().Value(), u"strip") << at;
  EXPECT_EQ(strip.Colour().Color().Value(), 0x00112233u) << at;
  EXPECT_EQ(strip.BlendMode().Value(), 1) << at;
  EXPECT_EQ(strip.GlowMode().Value(), 2) << at;
  EXPECT_EQ(strip.Size().Value(), 5u) << at;
  EXPECT_EQ(s.SideOffset().Value(), 5.0f) << at;
  EXPECT_EQ(s.ForwardOffset().Value(), 3.0f) << at;
  ExpectNewBase(s, at);
}

std::vector<RecordRow> LineRows() {
  std::vector<RecordRow> rows;
  Bytes growing;
  // The growing line's two envelopes come first, width and then alpha with its start level of 20
  // %. The static line's block and the line block follow, so the record runs from the derived
  // class to the base.
  growing.Header(u"TPX_GrovingLine", 1).U32(10).U32(90).U32(0).U32(0).U32(0).U32(100).U32(20).U32(0);
  NewestLineBlock(StaticBlock(growing));
  rows.push_back({"growing line 1", growing,
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_GrovingLine>(o);
                    ExpectRiseAndFall(s.GrowthWidth(), 10, 90, at + ", growth width");
                    ExpectRiseAndFall(s.GrowthAlpha(), 0, 100, at + ", growth alpha");
                    EXPECT_FLOAT_EQ(s.GrowthAlpha().StartLevel().Result(), 0.2f) << at;
                    ExpectNewestLine(s, at);
                    EXPECT_EQ(s.GetKind(), 9) << at;
                  },
                  true});
  Bytes sliding;
  // Window 100 and mode 1 are what the sliding line stores of its own. Whether it is armed is not
  // in the record, and an object just read must not be.
  NewestLineBlock(StaticBlock(sliding.Header(u"TPX_SlidingLine", 1).U32(100).I32(1)));
  rows.push_back({"sliding line 1", sliding,
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_SlidingLine>(o);
                    EXPECT_EQ(s.Window().Value(), 100u) << at;
                    EXPECT_EQ(s.Mode().Value(), 1) << at;
                    EXPECT_FALSE(s.Armed()) << at;
                    ExpectNewestLine(s, at);
                  },
                  true});
  // The oldest lines: the strip's block and the head's the other way
  // round, and one more int after the offsets.
  Bytes oldest;
  oldest.Header(u"TPX_GrovingLine", 1).U32(0).U32(100).U32(0).U32(0).U32(0).U32(100).U32(0).U32(0);
  // In version 1 the name and appearance at this place are the head's, while the base block holds
  // the strip's. Reading has to exchange them: "spark" must end up in Appearance(), and the look
  // from the base block in StripAppearance().
  LineHead(StaticBlock(oldest), 1).I32(1).Str(u"spark");
  oldest.U32(1).Str(u"spark.png").U64(4).Str(u"").U64(0);          // a version 1 block
  // Size 12, the colour and a transparency of 0 end the block; 0 is told as alpha 255.
  oldest.U32(30).I32(0).I32(0).I32(0).U32(12).U32(0x000000FFu).U32(0);  // red, opaque
  // The int after the two offsets belongs to version 1 and has to be skipped. Left unread, it
  // would put the base block four bytes off.
  oldest.F32(5).F32(3).I32(-1);
  rows.push_back({"growing line of line block 1", OldBaseBlock(oldest),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_GrovingLine>(o);
                    ExpectStaticLine(s, at);
                    const ParticleAppearance& head = s.Appearance();
                    const LineAppearance& strip = s.StripAppearance();
                    EXPECT_EQ(head.TextureName().Value(), u"spark") << at << ": exchanged";
                    EXPECT_EQ(head.Colour().Color().Value(), 0x000000FFu) << at;
                    EXPECT_EQ(head.Colour().Alpha(), 255) << at;
                    EXPECT_EQ(head.Size().Value(), 12u) << at;
                    EXPECT_EQ(strip.TextureName().Value(), u"Particle shape 2") << at;
                    EXPECT_EQ(strip.Colour().Color().Value(), 0x0000FF00u) << at;
                    EXPECT_EQ(strip.Colour().Alpha(), 153) << at << ": told";
                    EXPECT_EQ(strip.Size().Value(), 16u) << at;
                    EXPECT_EQ(s.SideOffset().Value(), 5.0f) << at;
                    EXPECT_EQ(s.Name(), u"old") << at;
                  }});
  // Offsets that are not numbers read as 0.
  Bytes damaged;
  // A NaN for the side offset and infinity for the forward one. Reading replaces both, so the
  // record can't be written back as it was, and the row is not marked as the newest form.
  NewestLineBlock(StaticBlock(damaged.Header(u"TPX_SlidingLine", 1).U32(0).I32(0)),
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
  rows.push_back({"sliding line, offsets not numbers", damaged,
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_SlidingLine>(o);
                    EXPECT_EQ(s.SideOffset().Value(), 0.0f) << at;
                    EXPECT_EQ(s.ForwardOffset().Value(), 0.0f) << at;
                  }});
  return rows;
}

// --- the variants of the fountain and the spray ----------------------------------

// The newest fountain and spray blocks, rate 150, over the newest base.
Bytes FountainBlock() {
  // A complete block with its headers, so a variant's record is its own header and fields with
  // this one behind it. SprayBlock does the same for the variants of the spray.
  Bytes b;
  return b.Header(u"TPX_FontainPtclSys", 2).U32(150).Raw(BurstRecord(4, true).Data());
}
Bytes SprayBlock() {
  Bytes b;
  return b.Header(u"TPX_SprayPtclSys", 2).U32(150).Raw(SplashRecord(true).Data());
}

void ExpectFountainBlock(const TPX_FontainPtclSys& s, const std::string& at) {
  EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at;
  ExpectBurstFields(s, at);
  ExpectNewBase(s, at);
}

// The rate is passed in because the stored 150 gives 1.5 in the fog and 30 in the others.
// ExpectSplashFields leaves out the particle speed, so the fog's row can state its own value for
// that as well.
void ExpectSprayBlock(const TPX_SprayPtclSys& s, float rate, const std::string& at) {
  EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), rate) << at << ": told, at the class's scale";
  ExpectSplashFields(s, at);
  ExpectNewBase(s, at);
}

// A variant's header of that version, its own fields, then its base's block.
template <class T>
RecordRow VariantRow(uint32_t version, const std::function<void(Bytes&)>& own,
                     const std::function<void(const T&, const std::string&)>& check) {
  Bytes b;
  b.Header(std::u16string(T::kClassName), version);
  own(b);
  // The base class of T decides both which block follows the own fields and which check is run. A
  // class not built on the fountain is taken for a variant of the spray.
  constexpr bool onFountain = std::is_base_of_v<TPX_FontainPtclSys, T>;
  b.Raw((onFountain ? FountainBlock() : SprayBlock()).Data());
  // The class names are plain ASCII, so copying them character by character from char16_t to char
  // gives a readable row name.
  return {std::string(T::kClassName.begin(), T::kClassName.end()) + " " + std::to_string(version), b,
          [check](const ZQ_ABObj_Constructor& o, const std::string& at) {
            const T& s = As<T>(o);
            // This has to be if constexpr: with a plain if both calls would be compiled, and a
            // variant of the spray doesn't convert to a fountain.
            if constexpr (onFountain) {
              ExpectFountainBlock(s, at);
            } else {
              ExpectSprayBlock(s, std::is_same_v<T, ZQ_PtclFog> ? 1.5f : 30.0f, at);
            }
            check(s, at);
          },
          true};
}

std::vector<RecordRow> VariantRows() {
  // For the water jet and the light beams, which store nothing of their own: the base's block
  // follows their header at once.
  const auto none = [](Bytes&) {};
  return {
      VariantRow<ZQ_PtclFire>(1, [](Bytes& b) { b.I32(-5).U32(1).U32(2).U32(3); },
                              [](const ZQ_PtclFire& s, const std::string& at) {
                                EXPECT_EQ(s.SpareInt(), -5) << at;
                                // The stored values are 1, 2 and 3, so comparing with i + 1 also
                                // shows that their order is kept.
                                for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(s.SpareValue(i).Value(), i + 1) << at;
                              }),
      VariantRow<ZQ_PtclSmoke>(1, [](Bytes& b) { b.U32(8).U32(60); },
                               [](const ZQ_PtclSmoke& s, const std::string& at) {
                                 EXPECT_EQ(s.SpareValue().Value(), 8u) << at;
                                 // Stored as 60 and told as 100, so the wind's factor is 5 / 3.
                                 EXPECT_FLOAT_EQ(s.Wind().Result(), 100.0f) << at << ": told";
                               }),
      VariantRow<ZQ_PtclFireStream>(1, [](Bytes& b) { b.U32(9); },
                                    [](const ZQ_PtclFireStream& s, const std::string& at) {
                                      EXPECT_EQ(s.SpareValue().Value(), 9u) << at;
                                    }),
      VariantRow<ZQ_WaterJet>(0, none, [](const ZQ_WaterJet&, const std::string&) {}),
      VariantRow<ZQ_LightBeams>(1, none, [](const ZQ_LightBeams&, const std::string&) {}),
      VariantRow<ZQ_PtclFog>(1, [](Bytes& b) { b.U32(10); },
                             [](const ZQ_PtclFog& s, const std::string& at) {
                               EXPECT_EQ(s.SpareValue().Value(), 10u) << at;
                               // The shared splash record stores speed 60, which the splash tells
                               // as 60; the fog must make a hundredth of it.
                               EXPECT_FLOAT_EQ(s.ParticleSpeed().Result(), 0.6f) << at << ": the fog's scale";
                             }),
      VariantRow<ZQ_BokehLights>(1, [](Bytes& b) { b.I32(-11); },
                                 [](const ZQ_BokehLights& s, const std::string& at) {
                                   EXPECT_EQ(s.SpareValue().Value(), -11) << at;
                                 }),
  };
}

// --- the vortex ------------------------------------------------------------------

// Rate, centre, radial and angular speeds, reverse switch, sector, arms,
// rotation, its direction, range.
Bytes VortexRecord(uint32_t version, bool newestBase, uint32_t centreX = 0x41200000 /* 10.0f */) {
  // The centre's x is passed as the bits of a float, so that a row can put a NaN there through the
  // same function.
  Bytes b;
  b.Header(u"TPX_VortexPtclSys", version).U32(150).U32(centreX).F32(20).F32(30);
  b.U32(40).U32(250).I32(1).U32(370).U32(45).U32(3).U32(7).I32(1).U32(600);
  return newestBase ? NewestBaseBlock(b, NewBase()) : OldBaseBlock(b);
}

// The centre's x is left to the rows, as the damaged one reads it as 0. Radial speed 40 is told as
// 40 x 2 = 80 and angular speed 250 as 2.5, while the angle 370 stays unreduced. The phase is not
// stored and starts at 0.
void ExpectVortexFields(const TPX_VortexPtclSys& s, const std::string& at) {
  EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at << ": told";
  EXPECT_EQ(s.Emitter().Point().Value().y, 20.0f) << at;
  EXPECT_EQ(s.Emitter().Point().Value().z, 30.0f) << at;
  EXPECT_FLOAT_EQ(s.Radial().Result(), 80.0f) << at << ": told";
  EXPECT_FLOAT_EQ(s.Angular().Result(), 2.5f) << at << ": told";
  EXPECT_EQ(s.Reverse().Value(), 1) << at;
  EXPECT_EQ(s.Sector().Value(), 370u) << at;
  EXPECT_EQ(s.Sector().Width().Value(), 45u) << at;
  EXPECT_EQ(s.Arms().Value(), 3u) << at;
  EXPECT_EQ(s.Rotation().Value(), 7u) << at;
  EXPECT_EQ(s.RotationDirection().Value(), 1) << at;
  EXPECT_EQ(s.Range().Value(), 600u) << at;
  EXPECT_EQ(s.Phase(), 0.0) << at;
}

std::vector<RecordRow> VortexRows() {
  std::vector<RecordRow> rows;
  rows.push_back({"vortex 1", VortexRecord(1, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_VortexPtclSys>(o);
                    ExpectVortexFields(s, at);
                    EXPECT_EQ(s.Emitter().Point().Value().x, 10.0f) << at;
                    ExpectNewBase(s, at);
                  },
                  true});
  // A version above 1 must be read with the layout of version 1. The damaged x becomes 0 without
  // disturbing y and z, which ExpectVortexFields still checks.
  rows.push_back({"vortex 5, read as 1, centre not a number", VortexRecord(5, false, 0x7FC00000),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_VortexPtclSys>(o);
                    ExpectVortexFields(s, at);
                    EXPECT_EQ(s.Emitter().Point().Value().x, 0.0f) << at;
                    ExpectOldBase(s, at);
                  }});
  return rows;
}

// --- the stream and the second smoke -----------------------------------------------

// Rate, quad, lifetime, the speed and its jitter twice, deviation, base.
Bytes StreamRecord(uint32_t firstSpeed, uint32_t firstJitter) {
  // Speed and jitter are stored twice, and the second pair, 50 and 0, is the one that counts. The
  // first pair is a parameter so that a row can make it differ.
  Bytes b;
  Rect(b.Header(u"ZQ_StreamPtclSys", 1).U32(150)).U32(250);
  b.U32(firstSpeed).U32(firstJitter).U32(50).U32(0).U32(100);
  return NewestBaseBlock(b, NewBase());
}

// Speed 50 is told as 50 x 2 = 100 and deviation 100 as 100 / 500 = 0.2. A stored jitter of 0 is
// told as 1.0, not as 0.
void ExpectStreamFields(const ZQ_StreamPtclSys& s, const std::string& at) {
  EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at << ": told";
  EXPECT_EQ(s.Quad().Corner(0).Value(), math::Vec3(1, 2, 0)) << at;
  EXPECT_EQ(s.Quad().Corner(3).Value(), math::Vec3(3, 4, 0)) << at;
  EXPECT_FLOAT_EQ(s.Lifetime().Result(), 2.5f) << at << ": told";
  EXPECT_FLOAT_EQ(s.ParticleSpeed().Result(), 100.0f) << at << ": the second value, told";
  EXPECT_FLOAT_EQ(s.ParticleSpeed().Jitter().Result(), 1.0f) << at << ": the second jitter, told";
  EXPECT_FLOAT_EQ(s.Deviation().Result(), 0.2f) << at << ": told";
  ExpectNewBase(s, at);
}

std::vector<RecordRow> StreamRows() {
  std::vector<RecordRow> rows;
  const auto check = [](const ZQ_ABObj_Constructor& o, const std::string& at) {
    ExpectStreamFields(As<ZQ_StreamPtclSys>(o), at);
  };
  // Taking the first pair would make the speed 10 x 2 = 20, so the shared check fails if the wrong
  // one is used. With the pairs unlike, this row can't carry the mark of the newest form that the
  // next one has.
  rows.push_back({"stream 1, the second speed and jitter", StreamRecord(10, 20), check});
  rows.push_back({"stream 1, both pairs alike, as written", StreamRecord(50, 0), check, true});
  Bytes smoke;
  // Two unsigned values and an int come before a whole stream record. 4000000000 is above
  // 2147483647, so it comes back right just if it is kept unsigned.
  smoke.Header(u"ZQ_PtclSmoke2", 1).U32(5).U32(4000000000u).I32(-2).Raw(StreamRecord(50, 0).Data());
  rows.push_back({"smoke 2 1", smoke,
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<ZQ_PtclSmoke2>(o);
                    EXPECT_EQ(s.SpareValue(0).Value(), 5u) << at;
                    EXPECT_EQ(s.SpareValue(1).Value(), 4000000000u) << at;
                    EXPECT_EQ(s.SpareInt(), -2) << at;
                    ExpectStreamFields(s, at);
                  },
                  true});
  return rows;
}

// --- flight through space --------------------------------------------------------

// Rate, rectangle, rotation speed and direction, vanishing point, outward,
// and from version 2 the flight speed.
Bytes ThroughSpaceRecord(uint32_t version, bool outward, bool newestBase) {
  Bytes b;
  // outward takes a single byte, unlike the four-byte switches of the other records. Read as four,
  // it would swallow three bytes of what follows.
  Rect(b.Header(u"TPX_ThroughSpaceCtrl", version).U32(150)).U32(25).I32(1).F32(5).F32(6).F32(7).U8(outward);
  // Version 1 has no flight speed of its own; the row for it shows which value takes its place.
  if (version >= 2) b.U32(80);
  return newestBase ? NewestBaseBlock(b, NewBase()) : OldBaseBlock(b);
}

void ExpectThroughSpaceFields(const TPX_ThroughSpaceCtrl& s, bool outward, const std::string& at) {
  EXPECT_FLOAT_EQ(s.Counter().Rate().Result(), 30.0f) << at << ": told";
  EXPECT_EQ(s.Emitter().Rect().Corner(0).Value(), math::Vec3(1, 2, 0)) << at;
  EXPECT_EQ(s.Emitter().Rect().Corner(3).Value(), math::Vec3(3, 4, 0)) << at;
  EXPECT_EQ(s.RotationSpeed().Value(), 25u) << at;
  EXPECT_EQ(s.RotationDirection().Value(), 1) << at;
  EXPECT_EQ(s.VanishingPoint().Value(), math::Vec3(5, 6, 7)) << at;
  EXPECT_EQ(s.Outward(), outward) << at;
}

std::vector<RecordRow> ThroughSpaceRows() {
  std::vector<RecordRow> rows;
  rows.push_back({"through space 3", ThroughSpaceRecord(3, true, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_ThroughSpaceCtrl>(o);
                    ExpectThroughSpaceFields(s, true, at);
                    EXPECT_EQ(s.FlightSpeed().Value(), 80u) << at;
                    ExpectNewBase(s, at);
                  },
                  true});
  // The first ran the flight on the texture clock (60 in the oldest base).
  rows.push_back({"through space 1, outward", ThroughSpaceRecord(1, true, false),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_ThroughSpaceCtrl>(o);
                    ExpectThroughSpaceFields(s, true, at);
                    // The base block's texture clock of 60 becomes the flight speed, and the clock
                    // itself is set to 100, which the running copy tells as 1.0. Both changes
                    // belong together: the clock has to give up its old number once the flight has
                    // it.
                    EXPECT_EQ(s.FlightSpeed().Value(), 60u) << at;
                    EXPECT_EQ(s.Appearance().TextureClock().Value(), 100u) << at;
                    // Stored straight: the factors follow in the clone that runs.
                    const TPX_ThroughSpaceCtrl running(s);
                    EXPECT_FLOAT_EQ(running.FlightSpeed().Result(), 0.6f) << at;
                    EXPECT_FLOAT_EQ(running.Appearance().TextureClock().Result(), 1.0f) << at;
                    ExpectRiseAndFall(s.Appearance().SizeEnvelope(), 0, 100, at + ", size");
                    // For an outward flight the conversion starts the alpha's fall at 90, so
                    // particles fade at the end. Coming nearer, it ends the rise at 10 instead, so
                    // they fade in, as the version 2 row below expects.
                    ExpectRiseAndFall(s.Appearance().AlphaEnvelope(), 0, 90, at + ", alpha");
                    ExpectOldBase(s, at);
                  }});
  // Version 2 stores a flight speed of its own, 80, so the texture clock must keep the 60 of the
  // base block.
  rows.push_back({"through space 2, coming nearer", ThroughSpaceRecord(2, false, false),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_ThroughSpaceCtrl>(o);
                    ExpectThroughSpaceFields(s, false, at);
                    EXPECT_EQ(s.FlightSpeed().Value(), 80u) << at;
                    EXPECT_EQ(s.Appearance().TextureClock().Value(), 60u) << at;
                    ExpectRiseAndFall(s.Appearance().AlphaEnvelope(), 10, 100, at + ", alpha");
                  }});
  // The conversion of version 2 also sets the envelopes, alpha to 0 and 90 for this outward
  // flight, but the newest base block is read later and its 30 and 80 must hold.
  rows.push_back({"through space 2 over the newest base", ThroughSpaceRecord(2, true, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    ExpectNewBase(As<TPX_ThroughSpaceCtrl>(o), at);
                  }});
  Bytes damaged;
  Rect(damaged.Header(u"TPX_ThroughSpaceCtrl", 3).U32(0)).U32(0).I32(0);
  // x is a NaN and z minus infinity, with a good 6 between them: bad coordinates are set to 0 one
  // by one, and the point is not dropped as a whole.
  damaged.U32(0x7FC00000).F32(6).U32(0xFF800000).U8(0).U32(100);
  rows.push_back({"through space 3, vanishing point not a number", NewestBaseBlock(damaged, NewBase()),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    EXPECT_EQ(As<TPX_ThroughSpaceCtrl>(o).VanishingPoint().Value(), math::Vec3(0, 6, 0)) << at;
                  }});
  return rows;
}

// --- the swarm and the fireflies ----------------------------------------------------

// Count 50, displacement 25, retarget rate 10, steer time 5, the rectangle.
Bytes& SwarmBlock(Bytes& b, bool newestBase) {
  Rect(b.Header(u"TPX_BrownAnimation", 1).U32(50).U32(25).U32(10).U32(5));
  return newestBase ? NewestBaseBlock(b, NewBase()) : OldBaseBlock(b);
}

// Displacement is told as 25 x 0.04 = 1, the retarget rate as 10 x 0.03 = 0.3 and the steer time
// as 5 x 0.024 = 0.12. The own speed has no field in the record and must still come out as 1.
void ExpectSwarm(const TPX_BrownAnimation& s, const std::string& at) {
  EXPECT_EQ(s.Count().Value(), 50u) << at;
  EXPECT_FLOAT_EQ(s.Displacement().Result(), 1.0f) << at << ": told";
  EXPECT_FLOAT_EQ(s.RetargetRate().Result(), 0.3f) << at << ": told";
  EXPECT_FLOAT_EQ(s.SteerTime().Result(), 0.12f) << at << ": told";
  EXPECT_EQ(s.Emitter().Rect().Corner(0).Value(), math::Vec3(1, 2, 0)) << at;
  EXPECT_EQ(s.Emitter().Rect().Corner(3).Value(), math::Vec3(3, 4, 0)) << at;
  EXPECT_FLOAT_EQ(s.OwnSpeed().Result(), 1.0f) << at << ": not stored";
}

// The oldest base block with these picture links.
Bytes& OldBaseBlockLinking(Bytes& b, const std::vector<std::u16string>& links) {
  // The number of links comes first, since the reader has no other way to know where the list
  // ends. Their ids count up from 3.
  b.Header(u"TPX_ParticleSystemCtrl", 1).U32(uint32_t(links.size()));
  uint64_t id = 3;
  for (const std::u16string& link : links) b.Str(link).U64(id++);
  // The 40 at the end is a transparency in percent: alpha becomes 255 x 0.6 = 153. The effect
  // link, the colour and this alpha are what the rows below look for on the trail.
  b.I32(1).Str(u"common_res.dll").U64(201).U32(60).U32(16).U32(0x0000FF00).U32(40);
  return b.Header(u"ZQ_ABObj_Constructor", 1).Str(u"old");
}

// Names in the order of the list, without the ids, so a comparison covers which pictures there are
// and which comes first.
std::vector<std::u16string> LinkNames(const ParticleAppearance& a) {
  std::vector<std::u16string> names;
  for (const ZQ_ImageFileLink& link : a.ImageSet().Value().frames) names.push_back(link.Key().name);
  return names;
}

std::vector<RecordRow> SwarmRows() {
  std::vector<RecordRow> rows;
  Bytes swarm;
  rows.push_back({"brown animation 1", SwarmBlock(swarm, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_BrownAnimation>(o);
                    ExpectSwarm(s, at);
                    ExpectNewBase(s, at);
                  },
                  true});
  Bytes old;
  // The swarm's own fields must read alike over either base block; just the base values differ
  // from the row above.
  rows.push_back({"brown animation 1 over the oldest base", SwarmBlock(old, false),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& s = As<TPX_BrownAnimation>(o);
                    ExpectSwarm(s, at);
                    ExpectOldBase(s, at);
                  }});

  // The newest: a tracer of every value, then the whole swarm record.
  TPX_ParticleTracer tracer;
  // These come back as rate 150 x 0.2 = 30, lifetime 0.5, size factor 0.3 and speed 75 / 150 =
  // 0.5. The rows for tracer versions 3 and 2 reuse the same bytes.
  tracer.Counter().Rate().SetValue(150u);
  tracer.Lifetime().SetValue(50u);
  tracer.SizeFactor().SetValue(30u);
  tracer.Speed().SetValue(75u);
  tracer.Appearance().Size().Store(6u);
  tracer.Appearance().TextureName().Store(u"trail");
  RoundTrip written;
  // Saving gives the tracer's newest record, version 4. The values have to be set before this, as
  // the bytes are taken from it once for the rows that follow.
  tracer.Save(written.writer);
  Bytes newest;
  newest.Header(u"TPX_Firefly", 2).Raw(written.out.Bytes());
  rows.push_back({"firefly 2 with tracer 4", SwarmBlock(newest, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& f = As<TPX_Firefly>(o);
                    const TPX_ParticleTracer& t = f.Tracer();
                    EXPECT_FLOAT_EQ(t.Counter().Rate().Result(), 30.0f) << at;
                    EXPECT_FLOAT_EQ(t.Lifetime().Result(), 0.5f) << at;
                    EXPECT_FLOAT_EQ(t.SizeFactor().Result(), 0.3f) << at;
                    EXPECT_FLOAT_EQ(t.Speed().Result(), 0.5f) << at;
                    EXPECT_EQ(t.Appearance().Size().Value(), 6u) << at;
                    EXPECT_EQ(t.Appearance().TextureName().Value(), u"trail") << at;
                    // Version 4 takes the flags as its appearance block has them, so physics stays
                    // off here, while versions 1 to 3 must switch it on.
                    EXPECT_EQ(t.Appearance().Flags(), 0u) << at;
                    ExpectSwarm(f, at);
                    ExpectNewBase(f, at);
                  },
                  true});

  // A tracer of version 3: its appearance block, then an int nothing reads;
  // physics is switched on, the block's envelopes kept.
  std::vector<uint8_t> third = written.out.Bytes();
  // The record starts with its version, low byte first, so overwriting the first byte is enough to
  // pass the version 4 bytes off as version 3.
  third[0] = 3;
  Bytes older;
  // The trailing int is part of the older layout. Without it the reader would take four bytes of
  // the swarm's header instead.
  older.Header(u"TPX_Firefly", 2).Raw(third).I32(-1);
  rows.push_back({"firefly 2 with tracer 3", SwarmBlock(older, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const ParticleAppearance& trail = As<TPX_Firefly>(o).Tracer().Appearance();
                    EXPECT_EQ(trail.Size().Value(), 6u) << at;
                    EXPECT_TRUE(trail.Flags() & ParticleAppearance::kFlagPhysics) << at;
                    ExpectRiseAndFall(trail.SizeEnvelope(), 0, 100, at + ", trail size");
                    ExpectRiseAndFall(trail.AlphaEnvelope(), 0, 100, at + ", trail alpha");
                  }});

  // Version 2: the same, and the envelopes of its day over the block's.
  std::vector<uint8_t> second = written.out.Bytes();
  second[0] = 2;
  Bytes older2;
  older2.Header(u"TPX_Firefly", 2).Raw(second).I32(-1);
  // Compared with version 3 just the envelopes change: rise and fall become 0 and 0 for size, 10
  // and 0 for alpha. Size 6, the texture name and the tracer's own numbers must come through
  // untouched.
  rows.push_back({"firefly 2 with tracer 2", SwarmBlock(older2, true),
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const TPX_ParticleTracer& t = As<TPX_Firefly>(o).Tracer();
                    const ParticleAppearance& trail = t.Appearance();
                    EXPECT_EQ(trail.Size().Value(), 6u) << at << ": the block's";
                    EXPECT_EQ(trail.TextureName().Value(), u"trail") << at;
                    EXPECT_FLOAT_EQ(t.Lifetime().Result(), 0.5f) << at;
                    EXPECT_FLOAT_EQ(t.SizeFactor().Result(), 0.3f) << at;
                    EXPECT_FLOAT_EQ(t.Speed().Result(), 0.5f) << at;
                    EXPECT_TRUE(trail.Flags() & ParticleAppearance::kFlagPhysics) << at;
                    ExpectRiseAndFall(trail.SizeEnvelope(), 0, 0, at + ", trail size");
                    ExpectRiseAndFall(trail.AlphaEnvelope(), 10, 0, at + ", trail alpha");
                  }});

  // The newest with two pictures of its own: they stay the fireflies', the
  // trail keeps its own look.
  Bytes twoLinks;
  twoLinks.Header(u"TPX_Firefly", 2).Raw(written.out.Bytes());
  // Written out in place of SwarmBlock, because the base block here has to carry links. The
  // numbers must stay those that ExpectSwarm checks.
  Rect(twoLinks.Header(u"TPX_BrownAnimation", 1).U32(50).U32(25).U32(10).U32(5));
  OldBaseBlockLinking(twoLinks, {u"A.png", u"B.png"});
  // Two links are the case that firefly version 1 splits between fireflies and trail. In version 2
  // the tracer has an appearance of its own, so both links stay with the fireflies, and the base
  // block's colour and effect link must not reach the trail.
  rows.push_back({"firefly 2 with two links", twoLinks,
                  [](const ZQ_ABObj_Constructor& o, const std::string& at) {
                    const auto& f = As<TPX_Firefly>(o);
                    const ParticleAppearance& trail = f.Tracer().Appearance();
                    using Names = std::vector<std::u16string>;
                    EXPECT_EQ(LinkNames(f.Appearance()), (Names{u"A.png", u"B.png"})) << at;
                    EXPECT_EQ(LinkNames(trail), Names{}) << at;
                    EXPECT_EQ(trail.TextureName().Value(), u"trail") << at;
                    EXPECT_EQ(f.Appearance().Colour().Color().Value(), 0x0000FF00u) << at;
                    EXPECT_NE(trail.Colour().Color().Value(), 0x0000FF00u) << at << ": not the fireflies'";
                    EXPECT_NE(trail.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 201})) << at;
                    ExpectSwarm(f, at);
                    ExpectOldBase(f, at);
                  }});

  // The first kept both pictures in the fireflies' appearance; the tracer
  // of its day had no appearance, only a size.
  for (const std::vector<std::u16string>& links :
       {std::vector<std::u16string>{u"A.png", u"B.png"}, std::vector<std::u16string>{u"A.png"}}) {
    Bytes first;
    // The first int is the tracer's version. Rate 150 and lifetime 50 follow, then the trail's
    // size 12 in place of an appearance block, two more numbers as in the tracer above, and the
    // int nothing reads.
    first.Header(u"TPX_Firefly", 1).I32(1).U32(150).U32(50).U32(12).U32(30).U32(75).I32(-1);
    Rect(first.Header(u"TPX_BrownAnimation", 1).U32(50).U32(25).U32(10).U32(5));
    OldBaseBlockLinking(first, links);
    // With two pictures the first goes to the trail and the second stays with the fireflies. With
    // one there is nothing to share out: the fireflies keep it and the trail gets none.
    const bool split = links.size() >= 2;
    rows.push_back({"firefly 1 with tracer 1, " + std::to_string(links.size()) + " links", first,
                    [split](const ZQ_ABObj_Constructor& o, const std::string& at) {
                      const auto& f = As<TPX_Firefly>(o);
                      const ParticleAppearance& trail = f.Tracer().Appearance();
                      EXPECT_FLOAT_EQ(f.Tracer().Lifetime().Result(), 0.5f) << at;
                      EXPECT_EQ(trail.Size().Value(), 12u) << at;
                      EXPECT_TRUE(trail.Flags() & ParticleAppearance::kFlagPhysics) << at;
                      ExpectRiseAndFall(trail.SizeEnvelope(), 0, 0, at + ", trail size");
                      ExpectRiseAndFall(trail.AlphaEnvelope(), 10, 0, at + ", trail alpha");
                      using Names = std::vector<std::u16string>;
                      EXPECT_EQ(LinkNames(trail), split ? Names{u"A.png"} : Names{}) << at;
                      EXPECT_EQ(LinkNames(f.Appearance()), split ? Names{u"B.png"} : Names{u"A.png"}) << at;
                      // The version 1 tracer brings no colour or effect link, so the trail has to
                      // take them, and the alpha, from the fireflies' base block. In version 2 the
                      // same values must stay off the trail.
                      EXPECT_EQ(trail.Colour().Color().Value(), 0x0000FF00u) << at;
                      EXPECT_EQ(trail.Colour().Alpha(), 153) << at << ": told";
                      EXPECT_EQ(trail.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 201})) << at;
                      ExpectSwarm(f, at);
                      ExpectOldBase(f, at);
                    }});
  }
  return rows;
}

// A table takes part by standing in this list; the rows of one that is left out are not checked. A
// new version of a record therefore needs its row in the class's table, and a new class its table
// here.
TEST(ParticleSystemRecords, EveryVersionReadsWritesAsTheNewestAndReadsBackEqual) {
  for (const auto& table : {BurstRows(), FountainRows(), SplashRows(), SprayRows(), VariantRows(), VortexRows(),
                            StreamRows(), LineRows(), ThroughSpaceRows(), SwarmRows()}) {
    for (const RecordRow& row : table) ExpectRecordRow(row);
  }
}

}  // namespace
