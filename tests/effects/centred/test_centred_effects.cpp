// The centred distortions on the recording device: the lens amount by mode
// and time line, the rings' scale, centre (from the scene's size) and
// phase, the turn's transform by ellipse ratio and angle (a zero ratio a
// plain turn), its offset and overlay, the bend by mode on its grid; the
// records, with older expand and bend records converted (byte fixtures).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/zq_error.h"
#include "effects/centred/centred_effects.h"
#include "scene/timing/smart_timing.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/distortion_test_util.h"

namespace {

// Checks four centred picture distortions by reading back the values they hand to the shader, so
// no pixels are compared. In most tests an effect is configured, given a time line if one matters,
// and played to a time by FrameAt, and then Floats or Float reads the shader parameters of the
// recorded draw by name. Default settings are checked on untouched probes first, because the
// expected numbers of later cases build on them. The second half builds records byte by byte,
// loads them through a FixtureReader and saves them again, comparing fields, played modes or whole
// byte streams.
class Centred : public DistortionRecording {};

TEST_F(Centred, TheLensAmountByModeAndTimeLine) {
  ZQ_ExpandFX probe;
  EXPECT_EQ(probe.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 102}));
  EXPECT_FLOAT_EQ(probe.Speed().Result(), 1.0f);
  EXPECT_FLOAT_EQ(probe.Expansion().Result(), 0.25f);
  EXPECT_FLOAT_EQ(probe.Contraction().Result(), 0.0f);
  EXPECT_TRUE(probe.Timing().Flags() & 0x01u);

  // A is the default expansion of 0.25, B the contraction once it is set to 100, and f the time
  // line's level, which scales whichever amount is drawn. The signed amount is split in two: a
  // positive one goes to the first slot, a negative one to the second without its sign. Mode 3 at
  // one second gives 0.8415 x 0.375 - 0.125 = 0.1906, halved by f to 0.0953 of expansion. Mode 5
  // gives (0.25 - 0.5) / 2 = -0.125, so 0.0625 of contraction.
  const float A = 0.25f, B = 0.5f, f = 0.5f;
  const struct {
    int mode;
    float t;
    float expand, contract;  // the "amplitude" drawn
  } cases[] = {
      {0, 0.0f, A * f, 0},  // the expansion only, whatever the contraction
      {1, 0.0f, 0, B * f},
      {-3, 0.0f, 0, B * f},
      {2, 0.0f, 0, B * f},  // the triangle starts at -1: -B
      {3, 1.0f, (std::sin(1.0f) * (A + B) / 2 + (A - B) / 2) * f, 0},
      {5, 0.0f, 0, (B - A) / 2 * f},  // no modulation: halfway
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZQ_ExpandFX fx;
    fx.Contraction().SetValue(100);
    fx.Mode().SetValue(c.mode);
    fx.Centre().SetValue({320, 180, 0});
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(f));
    const gfx::RecordedDraw d = FrameAt(fx, c.t);
    EXPECT_EQ(d.effect, "common_res.dll:102");
    EXPECT_EQ(d.technique, "Main");
    EXPECT_FALSE(d.indexed) << "the picture quad";
    const auto amplitude = Floats(d, "amplitude", 2);
    EXPECT_NEAR(amplitude[0], c.expand, 1e-5f);
    EXPECT_NEAR(amplitude[1], c.contract, 1e-5f);
    // The point (320, 180) is divided by the 1280 x 720 picture, giving 0.25 on both axes; divided
    // by the 1600 x 900 scene it would be 0.2.
    const auto centre = Floats(d, "Center", 2);
    EXPECT_FLOAT_EQ(centre[0], 0.25f) << "on the picture, not the scene";
    EXPECT_FLOAT_EQ(centre[1], 0.25f);
    const auto scale = Floats(d, "Scale", 4);
    EXPECT_NEAR(scale[0], 1280.0f / 720.0f, 1e-5f);
    EXPECT_FLOAT_EQ(scale[1], 1.0f);
    EXPECT_NEAR(scale[2], 720.0f / 1280.0f, 1e-5f);
  }
}

TEST_F(Centred, TheRingsScaleTheirCentreOnTheSceneAndTheirPhaseByDirection) {
  for (int outward : {0, 1}) {
    SCOPED_TRACE(outward);
    ZQ_RadialWaveFX fx;
    EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 103}));
    EXPECT_TRUE(fx.Timing().Flags() & 0x01u);
    fx.Outward().SetValue(outward);
    fx.Centre().SetValue({400, 300, 0});
    // The level of 0.5 must halve the rings' amplitude but leave their phase alone, so both are
    // checked in the same frame.
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
    const gfx::RecordedDraw d = FrameAt(fx, 0.1f);  // clock 5: 50 per second
    EXPECT_EQ(d.effect, "common_res.dll:103");
    EXPECT_FALSE(d.indexed);
    // Ring scale 75: round rings, k = Ht / Wt.
    const auto factor = Floats(d, "bg_scale_factor", 2);
    EXPECT_FLOAT_EQ(factor[0], 1.0f);
    EXPECT_NEAR(factor[1], 720.0f / 1280.0f, 1e-6f);
    // The rings divide by the scene's size where the lens divides by the picture's: 400 / 1600 is
    // 0.25 and 300 / 900 is a third.
    const auto centre = Floats(d, "center", 2);
    EXPECT_FLOAT_EQ(centre[0], 400.0f / 1600.0f);
    EXPECT_NEAR(centre[1], 300.0f / 900.0f, 1e-6f);
    EXPECT_NEAR(Float(d, "frequency"), 1.0f / 0.006f, 1e-2f);
    EXPECT_NEAR(Float(d, "amplitude"), 0.0125f * 0.5f, 1e-7f);
    // The phase is the clock times 0.08, here 5 x 0.08 = 0.4, and the direction only changes its
    // sign.
    EXPECT_NEAR(Float(d, "time"), outward ? 0.4f : -0.4f, 1e-5f);
    EXPECT_NEAR(Floats(d, "Scale", 2)[0], 1280.0f / 720.0f, 1e-5f);
  }
  ZQ_RadialWaveFX stretched;
  // The ring scale is the stored value plus 25, and the vertical factor grows by 75 over that
  // result: 75 / 50 = 1.5, so 0.5625 becomes 0.84375.
  stretched.RingScale().SetValue(25);  // 50
  EXPECT_NEAR(Floats(FrameAt(stretched, 0.0f), "bg_scale_factor", 2)[1], 720.0f * 1.5f / 1280.0f, 1e-6f);
}

// (T11, T12, T21, T22) of a turn by a, its T12 x r and T21 / r.
math::Vec4 Turn(float a, float r) { return {std::cos(a), std::sin(a) * r, -std::sin(a) / r, std::cos(a)}; }

TEST_F(Centred, TheTurnByEllipseRatioAndAngle) {
  ZQ_RotationFX probe;
  EXPECT_TRUE(probe.EffectLink().Name().empty()) << "no link of its own";
  EXPECT_EQ(probe.OwnEffectId(), 3002);
  EXPECT_FLOAT_EQ(probe.Speed().Result(), 0.005f);
  EXPECT_EQ(probe.Timing().Effect().Value(), 2) << "the time line scales the turn's speed";
  EXPECT_TRUE(probe.Timing().Flags() & 0x01u);

  // Speed 100 is 0.5 rad per second and the frame is taken at one second, so c and s belong to a
  // turn of 0.5 rad.
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // Ratios are stored in thousandths. At 90 degrees the stretch changes axis, so 2s and -s / 2
  // become s / 2 and -2s. Only the 45 degree case tells the two multiplication orders apart: its
  // diagonal is c - 0.75s = 0.518 and c + 0.75s = 1.237, and the wrong order would swap them. An
  // ellipse angle of 450 must match 90.
  const struct {
    unsigned ratio, angle;
    int reverse;
    math::Vec4 transform;
  } cases[] = {
      {1000, 0, 0, Turn(0.5f, 1)},             // a plain turn
      {0, 0, 0, Turn(0.5f, 1)},                // a zero ratio counts as 1
      {0, 45, 0, Turn(0.5f, 1)},               // and turns plainly along any ellipse
      {1000, 0, 1, Turn(-0.5f, 1)},            // reversed
      {2000, 0, 0, Turn(0.5f, 2)},             // stretched along the ellipse
      {2000, 90, 0, {c, s / 2, -2 * s, c}},    // along the turned ellipse
      {2000, 45, 0, {0.5180134f, 0.5992819f, -0.5992819f, 1.2371516f}},  // B' R B, not B R B'
      {2000, 360 + 90, 0, {c, s / 2, -2 * s, c}},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << e.ratio << " angle " << e.angle << " reverse " << e.reverse);
    ZQ_RotationFX fx;
    fx.EllipseRatio().SetValue(e.ratio);
    fx.EllipseAngle().SetValue(e.angle);
    fx.Reverse().SetValue(e.reverse);
    fx.Speed().SetValue(100);  // 0.5 rad per second
    fx.Centre().SetValue({320, 180, 0});
    const gfx::RecordedDraw d = FrameAt(fx, 1.0f);
    EXPECT_EQ(d.effect, "common_res.dll:3002");
    EXPECT_FALSE(d.indexed);
    const auto t = Floats(d, "coord_transf", 4);
    // The zero-ratio cases would bring infinities or NaN in here if the ratio were divided by as
    // stored.
    for (float v : t) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(t[0], e.transform.x, 1e-5f);
    EXPECT_NEAR(t[1], e.transform.y, 1e-5f);
    EXPECT_NEAR(t[2], e.transform.z, 1e-5f);
    EXPECT_NEAR(t[3], e.transform.w, 1e-5f);
    // The offset is the centre on the picture, negated: 320 / 1280 and 180 / 720 both give -0.25.
    const auto offset = Floats(d, "offset", 2);
    EXPECT_FLOAT_EQ(offset[0], -0.25f);
    EXPECT_FLOAT_EQ(offset[1], -0.25f);
    EXPECT_EQ(Floats(d, "mix_color", 4), (std::vector<float>{1, 1, 1, 1}));
  }
}

TEST_F(Centred, TheTurnIsLaidOverByTheTimeLineOnlyWhenItsEffectIsOne) {
  for (int effect : {0, 1, 2}) {
    SCOPED_TRACE(effect);
    ZQ_RotationFX fx;
    fx.Timing().Effect().SetValue(effect);
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.25f));
    // The fourth component is the overlay's weight. It takes the time line's 0.25 for effect 1
    // only; the default effect 2 leaves it at 1.
    EXPECT_FLOAT_EQ(Floats(FrameAt(fx, 0.5f), "mix_color", 4)[3], effect == 1 ? 0.25f : 1.0f);
  }
}

TEST_F(Centred, TheBendByModeOnItsGrid) {
  ZQ_BendFX probe;
  EXPECT_TRUE(probe.EffectLink().Name().empty());
  EXPECT_EQ(probe.OwnEffectId(), 3003);
  EXPECT_FLOAT_EQ(probe.Speed().Result(), 0.02f);

  // P and Q are the results of bend 100 and counter-bend 50, and f is the time line's level. Mode
  // 0 bends by -P and modes 1 and -1 by +P. Mode 2 starts its triangle at -1, giving -Q x f =
  // -0.05, and mode 6 stays halfway at (0.2 - 0.1) / 2 x 0.5 = 0.025.
  const float P = 0.2f, Q = 0.1f, f = 0.5f;
  const struct {
    int mode;
    float angle;
  } cases[] = {{0, -P * f}, {1, P * f}, {-1, P * f}, {2, -Q * f}, {6, (P - Q) / 2 * f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    for (int background : {0, 1}) {
      ZQ_BendFX fx;
      fx.Bend().SetValue(100);
      fx.CounterBend().SetValue(50);
      fx.Curvature().SetValue(10);
      fx.Mode().SetValue(c.mode);
      fx.Centre().SetValue({640, 540, 0});
      fx.BackgroundUse().SetValue(background);
      fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(f));
      const gfx::RecordedDraw d = FrameAt(fx, 0.0f);
      EXPECT_EQ(d.effect, "common_res.dll:3003");
      EXPECT_EQ(d.technique, background ? "MainFX" : "Main");
      EXPECT_EQ(d.indexed, background == 0) << "the grid over the picture, the picture quad over the slide";
      if (background == 0) {
        EXPECT_EQ(d.vertexCount, 9u) << "2 x 2 cells";
      }
      EXPECT_NEAR(Float(d, "Angle"), c.angle, 1e-6f);
      // The shader's "Bend" carries the curvature, 10 stored as 0.2, while the bend amount itself
      // travels in "Angle".
      EXPECT_FLOAT_EQ(Float(d, "Bend"), 0.2f);
      const auto centre = Floats(d, "Center", 2);
      EXPECT_FLOAT_EQ(centre[0], 0.5f);
      EXPECT_FLOAT_EQ(centre[1], 0.75f);
      EXPECT_NEAR(Floats(d, "Scale", 4)[3], 1.0f, 1e-6f) << "the common parameters";
    }
  }
}

TEST_F(Centred, AfterDaysOfPlayTheRingsAndTheTurnKeepTheirPrecision) {
  // A hundred thousand whole turns are about 628318 rad, where neighbouring floats lie 0.0625
  // apart. The remainder of 0.4 or 0.5 survives only if whole turns are taken off in double
  // precision before the value is narrowed to float.
  const double turns = 2.0 * 3.14159265358979323846 * 1e5;
  ZQ_RadialWaveFX rings;
  rings.Outward().SetValue(1);
  auto waves = rings.CreateRenderObject();
  // Dividing by 0.08 undoes the rings' phase factor, so the phase lands 0.4 past a whole number of
  // turns. The clock is set on the render object's copy, since that is what gets drawn.
  CopyOf<ZQ_RadialWaveFX>(*waves).Speed().SetClock(0.0f, (turns + 0.4) / 0.08, 0.0f);
  EXPECT_NEAR(Float(DrawOnce(*waves), "time"), 0.4f, 1e-5f);

  ZQ_RotationFX turn;
  auto turning = turn.CreateRenderObject();
  ZQ_RotationFX& copy = CopyOf<ZQ_RotationFX>(*turning);
  copy.Speed().SetClock(0.0f, turns + 0.5, 0.0f);
  copy.Update(0.0);
  EXPECT_NEAR(copy.RotationAngle(), 0.5f, 1e-6f);
  EXPECT_NEAR(Floats(DrawOnce(*turning), "coord_transf", 4)[1], std::sin(0.5f), 1e-6f);
}

// --- records ---------------------------------------------------------------------------

Bytes ExpandRecord(uint32_t version, int32_t mode) {
  Bytes b;
  b.Header(u"ZQ_ExpandFX", version).U32(70).U32(100).I32(mode);
  return CentralRecord(b, 640, 360, u"common_res.dll", 102);
}

TEST_F(Centred, AnOlderExpandRecordPlaysItsModesModulated) {
  const Bytes b = ExpandRecord(1, 0);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fx = dynamic_cast<ZQ_ExpandFX*>(read.get());
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Mode().Value(), 2) << "the triangle";
  EXPECT_EQ(fx->Expansion().Value(), 70u);
  EXPECT_FLOAT_EQ(fx->Expansion().Result(), 0.35f);
  EXPECT_FLOAT_EQ(fx->Contraction().Result(), 0.5f);
  EXPECT_EQ(fx->Centre().Value(), (math::Vec3{640, 360, 0}));
  EXPECT_EQ(fx->Guid().ToString(), kFixtureGuidText);
  // The triangle at clock 0 is -1: the contraction.
  EXPECT_NEAR(Floats(FrameAt(*fx, 0.0f), "amplitude", 2)[1], 0.5f, 1e-6f);

  RoundTrip rt;
  fx->Save(rt.writer);
  // Saving must write version 2 along with the converted mode; under version 1 the next load would
  // shift it again, from 2 to 4.
  EXPECT_EQ(rt.out.Bytes(), ExpandRecord(2, 2).Data()) << "written as today's record";
  ExpectEveryTruncationFails(b);

  // Today's record keeps its mode; the largest old mode does not wrap.
  FixtureReader r2(ExpandRecord(2, 1));
  // The object read is a temporary that ends with this statement, so its mode has to be taken
  // within it.
  EXPECT_EQ(static_cast<ZQ_ExpandFX&>(*r2.ar.ReadSceneObject()).Mode().Value(), 1);
  // Adding 2 to the largest int would overflow, so the conversion has to stop at INT32_MAX.
  FixtureReader r3(ExpandRecord(1, INT32_MAX));
  EXPECT_EQ(static_cast<ZQ_ExpandFX&>(*r3.ar.ReadSceneObject()).Mode().Value(), INT32_MAX);
}

Bytes BendRecord(uint32_t version, int32_t mode) {
  Bytes b;
  b.Header(u"ZQ_BendFX", version).U32(100).U32(50).U32(10).I32(mode);
  return CentralRecord(b, 640, 360, u"effects.dll", 12);
}

TEST_F(Centred, AnOlderBendRecordNumbersItsModesFromMinusOne) {
  // Old bend modes load three higher, not two as for the lens: 1 becomes 4 and -3 becomes 0.
  const struct {
    int stored, plays;
  } cases[] = {{1, 4}, {2, 5}, {-1, 2}, {-3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    FixtureReader r(BendRecord(1, c.stored));
    auto read = r.ar.ReadSceneObject();
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    auto& fx = static_cast<ZQ_BendFX&>(*read);
    EXPECT_EQ(fx.Mode().Value(), c.plays);
    // The document's own link is kept on the object although drawing uses the built-in effect, so
    // that saving can write it back unchanged.
    EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"effects.dll", 12}));
  }
  // Mode 5 has no modulation: (P - Q) / 2, with our effect in place of the
  // document's.
  FixtureReader r(BendRecord(1, 2));
  auto read = r.ar.ReadSceneObject();
  // A time other than 0 is used so that a modulated mode would not pass by chance at its starting
  // value.
  const gfx::RecordedDraw d = FrameAt(static_cast<ZQ_BendFX&>(*read), 0.3f);
  EXPECT_EQ(d.effect, "common_res.dll:3003");
  EXPECT_NEAR(Float(d, "Angle"), (0.2f - 0.1f) / 2, 1e-6f);
  RoundTrip rt;
  read->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), BendRecord(2, 5).Data());
}

TEST_F(Centred, TheRecordsRoundTrip) {
  // Neighbouring fields get different values throughout, so two fields read or written in the
  // wrong order would show up.
  ZQ_ExpandFX expand;
  expand.Expansion().SetValue(11);
  expand.Contraction().SetValue(12);
  expand.Mode().SetValue(3);
  expand.Centre().SetValue({1, 2, 3});
  auto e = RoundTripped(expand);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Expansion().Value(), 11u);
  EXPECT_EQ(e->Contraction().Value(), 12u);
  EXPECT_EQ(e->Mode().Value(), 3);
  EXPECT_EQ(e->Centre().Value(), (math::Vec3{1, 2, 3}));

  ZQ_RadialWaveFX radial;
  radial.WaveAmplitude().SetValue(21);
  radial.WaveLength().SetValue(22);
  radial.RingScale().SetValue(23);
  radial.Outward().SetValue(1);
  auto w = RoundTripped(radial);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->WaveAmplitude().Value(), 21u);
  EXPECT_EQ(w->WaveLength().Value(), 22u);
  EXPECT_EQ(w->RingScale().Value(), 23u);
  EXPECT_FLOAT_EQ(w->RingScale().Result(), 48.0f);
  EXPECT_EQ(w->Outward().Value(), 1);

  ZQ_RotationFX rotation;
  rotation.EllipseRatio().SetValue(31);
  rotation.EllipseAngle().SetValue(32);
  rotation.Reverse().SetValue(1);
  rotation.EffectLink().SetKey({u"effects.dll", 33});
  auto o = RoundTripped(rotation);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->EllipseRatio().Value(), 31u);
  EXPECT_EQ(o->EllipseAngle().Value(), 32u);
  EXPECT_EQ(o->Reverse().Value(), 1);
  EXPECT_EQ(o->EffectLink().Key(), (FileLinkKey{u"effects.dll", 33}));

  ZQ_BendFX bend;
  bend.Bend().SetValue(41);
  bend.CounterBend().SetValue(42);
  bend.Curvature().SetValue(43);
  bend.Mode().SetValue(4);
  auto n = RoundTripped(bend);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Bend().Value(), 41u);
  EXPECT_EQ(n->CounterBend().Value(), 42u);
  EXPECT_EQ(n->Curvature().Value(), 43u);
  // A current record must not go through the old conversion, which would turn 4 into 7.
  EXPECT_EQ(n->Mode().Value(), 4) << "today's modes stay";
}

TEST_F(Centred, ARadialWaveRecordOfVersionOneHasNoFieldsOfItsOwn) {
  Bytes b;
  b.Header(u"ZQ_RadialWaveFX", 1);
  // The central part follows the header directly. Reading the rings' own fields from this version
  // would eat into the centre's bytes, which the check for leftover bytes and the centre below
  // would reveal.
  CentralRecord(b, 10, 20, u"common_res.dll", 103);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto& fx = static_cast<ZQ_RadialWaveFX&>(*read);
  EXPECT_EQ(fx.WaveAmplitude().Value(), 50u) << "the defaults";
  EXPECT_FLOAT_EQ(fx.RingScale().Result(), 75.0f);
  EXPECT_EQ(fx.Centre().Value(), (math::Vec3{10, 20, 0}));
}

}  // namespace
