// The line distortions on the recording device: the tilt's two amplitudes
// by mode, tilts and time line, the line parameters with the perspective's
// variant of Lt, the stretch amount by mode; the records, with the older
// perspective records converted (byte fixtures).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/lines/line_effects.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/distortion_test_util.h"

namespace {

// Plays the perspective and stretch effects at clock 0 and compares the shader values of the
// recorded draw with figures worked out by hand. Settings go on the effect first, then the frame
// is taken and its parameters are read back by name. The record tests start from bytes instead:
// PerspectiveRecord lays out a record of a chosen version, the reader turns it into an effect, and
// saving that effect must give today's layout byte for byte.
class Lines : public DistortionRecording {};

// A stored tilt counts 0.002, so 200 and 100 stand for 0.4 and 0.2. Modes that swing both ways
// divide each tilt by the larger one: in mode 2 that makes a = 0.4 / 0.4 = 1 and b = 0.2 / 0.4 =
// 0.5. Modes 0 and 1 take one tilt alone, which is why k is 0.2 in the mode 1 row, and a negative
// mode acts as mode 1.
TEST_F(Lines, TheTiltByModeTiltsAndTimeLine) {
  ZQ_PerspectiveFX probe;
  EXPECT_TRUE(probe.EffectLink().Name().empty()) << "no link of its own";
  EXPECT_EQ(probe.OwnEffectId(), 3005);
  EXPECT_FLOAT_EQ(probe.Speed().Result(), 0.02f);

  const float depth = 20.0f;  // stored 2
  const struct {
    int mode;
    unsigned forward, backward;
    float f;
    float g, k;  // the tilt angle and the larger tilt
  } cases[] = {
      {0, 200, 100, 1.0f, 1.0f, 0.4f},    // forward only: k 0.4, a 1, b 0
      {0, 200, 100, 0.5f, 0.5f, 0.4f},    // half the time line, half the angle
      {1, 200, 100, 1.0f, -1.0f, 0.2f},   // backward only
      {-2, 100, 200, 1.0f, -1.0f, 0.4f},
      {0, 0, 0, 1.0f, 0.0f, 0.0f},        // no tilt: both 0
      {2, 200, 100, 1.0f, -0.5f, 0.4f},   // the triangle at -1: a = 1, b = 0.5
      {9, 200, 100, 1.0f, 0.25f, 0.4f},   // no modulation: (a - b) / 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tilts " << c.forward << "/" << c.backward);
    ZQ_PerspectiveFX fx;
    fx.ForwardTilt().SetValue(c.forward);
    fx.BackwardTilt().SetValue(c.backward);
    fx.Depth().SetValue(2);
    fx.Mode().SetValue(c.mode);
    // The time line's factor scales the angle and leaves k alone: at 0.5 the angle halves to 0.5
    // while k stays 0.4.
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(c.f));
    const gfx::RecordedDraw d = FrameAt(fx, 0.0f);
    EXPECT_EQ(d.effect, "common_res.dll:3005");
    EXPECT_TRUE(d.indexed) << "the grid";
    // First row: cos 1 is 0.540, so (0.540 - 1) x 0.4 = -0.184. The absolute cosine makes a
    // forward and a backward tilt of one size squeeze alike, and an angle of 0 leaves exactly 0.
    EXPECT_NEAR(Float(d, "amplitude"), (std::fabs(std::cos(c.g)) - 1.0f) * c.k, 1e-6f);
    // The sine keeps the sign, so this value alone tells forward from backward, and depth enters
    // only here. First row: 0.841 x 20 x 0.4 x 10 = 67.3; third row: -0.841 x 20 x 0.2 x 10 =
    // -33.7.
    EXPECT_NEAR(Float(d, "p_amplitude"), std::sin(c.g) * depth * c.k * 10.0f, 1e-4f);
  }
}

// The centre (640, 360) on a 1280 x 720 picture becomes (0.5, 0.5). Taken as x * Ln[0] + y * Ln[1]
// + Ln[2], the centre gives 0.5 - 0.5 = 0, so the line passes through it.
TEST_F(Lines, TheLineParametersAndThePerspectivesVariantOfLt) {
  ZQ_PerspectiveFX tilt;
  tilt.Centre().SetValue({640, 360, 0});
  ZQ_StretchFX stretch;
  stretch.Centre().SetValue({640, 360, 0});
  const gfx::RecordedDraw p = FrameAt(tilt, 0.0f);
  const gfx::RecordedDraw s = FrameAt(stretch, 0.0f);
  for (const gfx::RecordedDraw* d : {&p, &s}) {
    EXPECT_EQ(Floats(*d, "Center", 2), (std::vector<float>{0.5f, 0.5f}));
    const auto ln = Floats(*d, "Ln", 3);
    EXPECT_NEAR(ln[0], 0.0f, 1e-6f);
    EXPECT_NEAR(ln[1], 1.0f, 1e-6f);
    EXPECT_NEAR(ln[2], -0.5f, 1e-5f);
    const auto n = Floats(*d, "n", 2);
    EXPECT_NEAR(n[0], 1.0f, 1e-6f);
    EXPECT_NEAR(n[1], 0.0f, 1e-6f);
    EXPECT_NEAR(Floats(*d, "Scale", 4)[0], 1280.0f / 720.0f, 1e-5f) << "the common parameters";
  }
  // The stretch keeps Lt of unit length; the tilt's is the variant's.
  const auto lts = Floats(s, "Lt", 3), ltp = Floats(p, "Lt", 3);
  EXPECT_NEAR(lts[0], 1.0f, 1e-5f);
  EXPECT_NEAR(lts[2], -0.5f, 1e-5f);
  // The tilt's Lt is the stretch's divided by the picture height: 1 / 720 is about 0.00139. Values
  // that small need the tighter tolerance of 1e-7.
  EXPECT_NEAR(ltp[0], 1.0f / 720.0f, 1e-7f);
  EXPECT_NEAR(ltp[1], 0.0f, 1e-7f);
  EXPECT_NEAR(ltp[2], -0.5f / 720.0f, 1e-7f);
}

TEST_F(Lines, TheStretchAmountByMode) {
  ZQ_StretchFX probe;
  EXPECT_TRUE(probe.EffectLink().Name().empty());
  EXPECT_EQ(probe.OwnEffectId(), 3006);
  EXPECT_FLOAT_EQ(probe.Speed().Result(), 0.05f);

  const float S = 0.5f, Q = 0.3f, f = 0.5f;
  const struct {
    int mode;
    float amount;
  } cases[] = {{0, -Q * f}, {1, S * f}, {-4, S * f}, {2, -Q * f}, {7, (S - Q) / 2 * f}};
  // Stored percentages 50 and 30 give S = 0.5 and Q = 0.3, and a squeeze counts as negative. Mode
  // 7 has no modulation and rests in the middle of the swing: (0.5 - 0.3) / 2 x 0.5 = 0.05.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    for (int background : {0, 1}) {
      ZQ_StretchFX fx;
      fx.Stretch().SetValue(50);
      fx.Squeeze().SetValue(30);
      fx.Mode().SetValue(c.mode);
      fx.BackgroundUse().SetValue(background);
      fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(f));
      auto object = fx.CreateRenderObject();
      PlayTo(*object, 0.0f);
      // The amount is worked out while the clock advances, so the render copy already holds it
      // before anything is drawn.
      EXPECT_NEAR(CopyOf<ZQ_StretchFX>(*object).Amount(), c.amount, 1e-6f);
      const gfx::RecordedDraw d = DrawOnce(*object);
      EXPECT_EQ(d.effect, "common_res.dll:3006");
      // Only the draw without the background goes over the indexed grid; the amount is the same in
      // both.
      EXPECT_EQ(d.indexed, background == 0);
      EXPECT_NEAR(Float(d, "amplitude"), c.amount, 1e-6f);
    }
  }
}

// --- records ---------------------------------------------------------------------------

Bytes PerspectiveRecord(uint32_t version, uint32_t forward, int32_t modeOrSide, uint32_t backward) {
  // The third field is a side in version 1 and a mode from version 2 on. The backward tilt exists
  // only from version 3, so for older versions that argument is ignored.
  Bytes b;
  b.Header(u"ZQ_PerspectiveFX", version).U32(forward).U32(4).I32(modeOrSide);
  if (version >= 3) b.U32(backward);
  return LineRecord(b, 30, 640, 360, u"effects.dll", 12);
}

// A version 1 record has one tilt and a side: side 1 moves the tilt to backward, 0 keeps it
// forward, and every other value tried here, negative ones too, gives it to both.
TEST_F(Lines, AnOlderPerspectiveRecordTiltsOneSideOrBothSwinging) {
  const struct {
    int32_t side;
    unsigned forward, backward;
  } cases[] = {{1, 0, 30}, {0, 30, 0}, {7, 30, 30}, {-1, 30, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const Bytes b = PerspectiveRecord(1, 30, c.side, 0);
    FixtureReader r(b);
    auto read = r.ar.ReadSceneObject();
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    auto* fx = dynamic_cast<ZQ_PerspectiveFX*>(read.get());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->ForwardTilt().Value(), c.forward);
    EXPECT_EQ(fx->BackwardTilt().Value(), c.backward);
    EXPECT_FLOAT_EQ(fx->BackwardTilt().Result(), float(c.backward) * 0.002f);
    EXPECT_EQ(fx->Mode().Value(), 3) << "the sine";
    EXPECT_EQ(fx->Depth().Value(), 4u);
    EXPECT_EQ(fx->LineDirection().Value(), 30u);
    EXPECT_EQ(fx->Centre().Value(), (math::Vec3{640, 360, 0}));
    EXPECT_EQ(fx->EffectLink().Key(), (FileLinkKey{u"effects.dll", 12}));
    if (c.side == 1) {
      RoundTrip rt;
      fx->Save(rt.writer);
      EXPECT_EQ(rt.out.Bytes(), PerspectiveRecord(3, 0, 3, 30).Data()) << "written as today's record";
      ExpectEveryTruncationFails(b);
    }
  }
  // Version 2: the mode as stored, no backward tilt.
  FixtureReader r2(PerspectiveRecord(2, 30, 1, 0));
  auto read2 = r2.ar.ReadSceneObject();
  EXPECT_EQ(r2.in.BytesLeft(), 0u);
  auto& v2 = static_cast<ZQ_PerspectiveFX&>(*read2);
  // The same stored 1 would have been a side in version 1 and moved the tilt to backward; here it
  // stays a mode and the tilt stays forward.
  EXPECT_EQ(v2.Mode().Value(), 1);
  EXPECT_EQ(v2.ForwardTilt().Value(), 30u);
  EXPECT_EQ(v2.BackwardTilt().Value(), 0u);
}

TEST_F(Lines, TodaysRecordsRoundTrip) {
  const Bytes b = PerspectiveRecord(3, 40, 2, 50);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto& fx = static_cast<ZQ_PerspectiveFX&>(*read);
  EXPECT_EQ(fx.ForwardTilt().Value(), 40u);
  EXPECT_EQ(fx.BackwardTilt().Value(), 50u);
  EXPECT_EQ(fx.Mode().Value(), 2);
  RoundTrip rt;
  fx.Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());

  // Each number differs from the others, so two fields swapped between saving and reading would
  // show.
  ZQ_StretchFX stretch;
  stretch.Mode().SetValue(4);
  stretch.Stretch().SetValue(61);
  stretch.Squeeze().SetValue(62);
  stretch.LineDirection().SetValue(120);
  stretch.Centre().SetValue({5, 6, 0});
  auto s = RoundTripped(stretch);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Mode().Value(), 4);
  EXPECT_EQ(s->Stretch().Value(), 61u);
  EXPECT_EQ(s->Squeeze().Value(), 62u);
  EXPECT_FLOAT_EQ(s->Squeeze().Result(), 0.62f);
  EXPECT_EQ(s->LineDirection().Value(), 120u);
  EXPECT_EQ(s->Centre().Value(), (math::Vec3{5, 6, 0}));
}

}  // namespace
