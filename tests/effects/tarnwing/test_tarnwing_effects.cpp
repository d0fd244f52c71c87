// The Tarnwing distortions on the recording device: the shared phase and
// its wrap, the linear push along the direction, the radial push across
// or down (down for older records), the vortical ellipse and its
// direction; none faded by the time line; the records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/tarnwing/tarnwing_effects.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/distortion_test_util.h"

namespace {

// Each test sets raw integer settings on an effect object, draws one frame and checks the
// constants the recorded draw received, so the scaling from setting to shader value is pinned end
// to end. The phase is tested alone first, and later tests expect the same value, clock times
// speed in turns of this constant, as "Shift". The record tests then go the other way, from
// hand-built bytes to objects and back.
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

class Tarnwing : public DistortionRecording {};

// The result is the fraction of a turn, in the half-open range from 0 to 1. The last case needs
// the clock kept in double: near 6.28 million a float steps by 0.5, too coarse for an eighth of a
// turn, about 0.785.
TEST(TarnwingShift, TheClockInTurnsOfTwoPiWrapsToZero) {
  const struct {
    double t;
    float shift;
  } cases[] = {{0.0, 0.0f},
               {kTwoPi / 4, 0.25f},
               {kTwoPi - 1e-4, float(1.0 - 1e-4 / kTwoPi)},
               {kTwoPi, 0.0f},
               {kTwoPi * (1 - 1e-9), 0.0f},  // rounds to 1 as a float: the next turn's start
               {kTwoPi * 2.5, 0.5f},
               {kTwoPi * 1e6 + kTwoPi / 8, 0.125f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const float s = TarnwingShift(c.t);
    EXPECT_NEAR(s, c.shift, 1e-5f);
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 1.0f);
  }
}

TEST_F(Tarnwing, TheLinearPushAlongTheDirection) {
  // An untouched object pins the defaults: the link is empty, yet the class still has an effect id
  // to draw with.
  ZQ_TarnwingLinear probe;
  EXPECT_TRUE(probe.EffectLink().Name().empty()) << "no link of its own";
  EXPECT_EQ(probe.OwnEffectId(), 3007);
  EXPECT_FLOAT_EQ(probe.Speed().Result(), 0.1f);
  EXPECT_FLOAT_EQ(probe.DirectionSpeed().Scale(), 0.002f);

  const struct {
    unsigned angle;
    float x, y;
  } cases[] = {{0, 0.1f, 0}, {90, 0, -0.1f}, {180, -0.1f, 0}, {270, 0, 0.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    for (int background : {0, 1}) {
      ZQ_TarnwingLinear fx;
      fx.Angle().SetValue(c.angle);
      fx.DirectionSpeed().SetValue(50);
      fx.Speed().SetValue(10);  // 1 per second
      fx.BackgroundUse().SetValue(background);
      // A time line at half strength: if it faded the push, the length would come out as 0.05
      // instead of 0.1.
      fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
      const gfx::RecordedDraw d = FrameAt(fx, 1.0f);
      EXPECT_EQ(d.effect, "common_res.dll:3007");
      EXPECT_EQ(d.indexed, background == 0);
      const auto direction = Floats(d, "Direction", 2);
      EXPECT_NEAR(direction[0], c.x, 1e-6f) << "not faded";
      EXPECT_NEAR(direction[1], c.y, 1e-6f);
      // One second at speed 1 is a phase of 1 radian, about 0.159 of a turn.
      EXPECT_NEAR(Float(d, "Shift"), 1.0f / kTwoPi, 1e-5f);
      EXPECT_NEAR(Floats(d, "Scale", 4)[2], 720.0f / 1280.0f, 1e-6f) << "the common parameters";
    }
  }
}

TEST_F(Tarnwing, TheRadialPushAcrossOrDown) {
  // Any nonzero flag means across, so -2 must act like 1.
  for (int horizontal : {0, 1, -2}) {
    SCOPED_TRACE(horizontal);
    ZQ_TarnwingRadial fx;
    EXPECT_EQ(fx.OwnEffectId(), 3008);
    fx.Amplitude().SetValue(20);  // 0.1
    fx.Horizontal().SetValue(horizontal);
    fx.Centre().SetValue({320, 540, 0});
    fx.Speed().SetValue(10);
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
    const gfx::RecordedDraw d = FrameAt(fx, 7.0f);
    EXPECT_EQ(d.effect, "common_res.dll:3008");
    EXPECT_TRUE(d.indexed);
    const auto amplitude = Floats(d, "Amplitude", 2);
    EXPECT_FLOAT_EQ(amplitude[0], horizontal ? 0.1f : 0.0f);
    EXPECT_FLOAT_EQ(amplitude[1], horizontal ? 0.0f : 0.1f);
    EXPECT_EQ(Floats(d, "Center", 2), (std::vector<float>{0.25f, 0.75f}));
    // Seven seconds at speed 1 is about 1.114 turns; the whole turn is dropped, leaving about
    // 0.114.
    EXPECT_NEAR(Float(d, "Shift"), 7.0 / kTwoPi - 1.0, 1e-5f);
  }
}

TEST_F(Tarnwing, TheVorticalEllipseAndDirection) {
  const struct {
    int reverse;
    // Only a flag of exactly 1 turns the direction round; 2 and -1 keep the positive sign, unlike
    // the radial flag, where any nonzero value counts. The size is 100 times 0.005.
    float amplitude;
  } cases[] = {{0, 0.5f}, {1, -0.5f}, {2, 0.5f}, {-1, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reverse);
    ZQ_TarnwingVortical fx;
    EXPECT_EQ(fx.OwnEffectId(), 3009);
    fx.Amplitude().SetValue(100);
    fx.Reverse().SetValue(c.reverse);
    fx.EllipseDeform().SetValue(250);
    // A full turn too many: the matrices must match those for 30 degrees.
    fx.EllipseAngle().SetValue(360 + 30);
    fx.Centre().SetValue({640, 180, 0});
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
    const gfx::RecordedDraw d = FrameAt(fx, 0.0f);
    EXPECT_EQ(d.effect, "common_res.dll:3009");
    EXPECT_FLOAT_EQ(Float(d, "Amplitude"), c.amplitude);
    EXPECT_FLOAT_EQ(Float(d, "ElipsDeform"), 0.25f);
    EXPECT_EQ(Floats(d, "Center", 2), (std::vector<float>{0.5f, 0.25f}));
    const math::Matrix turn = math::RotationZ(30.0f * math::kPi / 180.0f);
    const math::Matrix back = math::RotationZ(-30.0f * math::kPi / 180.0f);
    // The two matrices are opposite rotations, so one undoes the other. They are compared element
    // by element in stored order, so a transposed upload would fail.
    const auto m2 = Floats(d, "r_matrix2", 16), m3 = Floats(d, "r_matrix3", 16);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(m2[size_t(i)], turn.Data()[i], 1e-6f) << i;
      EXPECT_NEAR(m3[size_t(i)], back.Data()[i], 1e-6f) << i;
    }
  }
}

// --- records ---------------------------------------------------------------------------

TEST_F(Tarnwing, AnOlderRadialRecordPushesDown) {
  Bytes b;
  // Version 1 holds the amplitude and then the common part, with no direction flag between them.
  b.Header(u"ZQ_TarnwingRadial", 1).U32(20);
  CentralRecord(b, 640, 360, u"effects.dll", 12);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fx = dynamic_cast<ZQ_TarnwingRadial*>(read.get());
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Horizontal().Value(), 0);
  const gfx::RecordedDraw d = FrameAt(*fx, 0.0f);
  // The record names effect 12 of effects.dll, but the draw uses the class's own.
  EXPECT_EQ(d.effect, "common_res.dll:3008") << "our effect for the document's";
  const auto amplitude = Floats(d, "Amplitude", 2);
  EXPECT_EQ(amplitude[0], 0.0f);
  EXPECT_FLOAT_EQ(amplitude[1], 0.1f);

  // Saving writes version 2 with the flag 0 spelled out after the amplitude, so the picture keeps
  // its downward push. The link goes back as it was read, not as the effect drawn.
  Bytes today;
  today.Header(u"ZQ_TarnwingRadial", 2).U32(20).I32(0);
  CentralRecord(today, 640, 360, u"effects.dll", 12);
  RoundTrip rt;
  fx->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), today.Data());
  ExpectEveryTruncationFails(b);
}

TEST_F(Tarnwing, TheRecordsRoundTrip) {
  Bytes b;
  b.Header(u"ZQ_TarnwingLinear", 1);
  DirectionRecord(b, 40, 90, u"effects.dll", 12);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto& linear = static_cast<ZQ_TarnwingLinear&>(*read);
  EXPECT_EQ(linear.DirectionSpeed().Value(), 40u);
  EXPECT_FLOAT_EQ(linear.DirectionSpeed().Result(), 0.08f);
  EXPECT_EQ(linear.Angle().Value(), 90u);
  RoundTrip rt;
  linear.Save(rt.writer);
  // Version 1 is still what the linear class writes, so the bytes must return unchanged.
  EXPECT_EQ(rt.out.Bytes(), b.Data());

  ZQ_TarnwingRadial radial;
  radial.Amplitude().SetValue(71);
  radial.Horizontal().SetValue(1);
  radial.Centre().SetValue({7, 8, 0});
  auto ra = RoundTripped(radial);
  ASSERT_TRUE(ra);
  EXPECT_EQ(ra->Amplitude().Value(), 71u);
  EXPECT_EQ(ra->Horizontal().Value(), 1);
  EXPECT_EQ(ra->Centre().Value(), (math::Vec3{7, 8, 0}));

  ZQ_TarnwingVortical vortical;
  // Each setting gets a different number, so a reader that takes the fields in another order than
  // the writer shows up.
  vortical.EllipseDeform().SetValue(81);
  vortical.EllipseAngle().SetValue(82);
  vortical.Reverse().SetValue(1);
  vortical.Amplitude().SetValue(83);
  auto vo = RoundTripped(vortical);
  ASSERT_TRUE(vo);
  EXPECT_EQ(vo->EllipseDeform().Value(), 81u);
  EXPECT_EQ(vo->EllipseAngle().Value(), 82u);
  EXPECT_EQ(vo->Reverse().Value(), 1);
  EXPECT_EQ(vo->Amplitude().Value(), 83u);
  EXPECT_FLOAT_EQ(vo->Amplitude().Result(), 0.415f);
}

}  // namespace
