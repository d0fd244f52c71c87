// The water surface on the recording device: its defaults and every
// parameter it sets, the bump transform turning with the clock, the
// ripples running on across the wrap of their time, the surface curve kept
// where the plane is defined, the missing bump picture, the record and the
// angle a record stores plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/water/water_effect.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Checks the water effect's parameters against worked numbers on a recording device. A test sets
// up the effect, makes a render object holding its own copy, moves time with AdvanceTime or sets
// the copy's clock directly, then draws and reads the recorded floats and textures. The ripple
// test goes further and recomputes from those floats where the bump picture is read, comparing
// that with a time that was never wrapped. Because the copy is separate, settings are made before
// CreateRenderObject, while clock changes go to the copy. The last tests cover records and
// copying.
class Water : public ::testing::Test {
 protected:
  Water() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    // The picture is declared 1280 x 720 whatever the size of its texture, and the expected
    // "Scale" rests on that ratio.
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1280, 720));
  }

  // Draws the render object once; the recorded draw.
  gfx::RecordedDraw DrawOnce(ZQ_ABObj& object) {
    // Earlier draws are dropped first, so the count below is of this call alone and a test may
    // draw the same object again and again.
    device.ClearRecords();
    object.Draw(layer);
    EXPECT_EQ(device.Draws().size(), 1u);
    return device.Draws().empty() ? gfx::RecordedDraw{} : device.Draws().back();
  }

  static ZQ_WaterFX& CopyOf(const ZQ_ABObj& object) {
    // Unchecked casts: the object has to be a brush object holding a ZQ_WaterFX. The reference
    // leads into the object, so it must not be used after the object is gone.
    return static_cast<ZQ_WaterFX&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // The scope is constructed from the device's address, so the device stays declared above it.
  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

void ExpectFloats(const std::vector<float>& got, std::vector<float> want, float tolerance) {
  // Extra values in got are ignored; too few end the helper before anything is read out of range.
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

TEST_F(Water, DefaultsAndTheParametersAtClockZero) {
  ZQ_WaterFX fx;
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 90}));
  EXPECT_EQ(fx.BumpImage().Key(), (FileLinkKey{u"common_res.dll", 89}));
  EXPECT_EQ(fx.Speed().Value(), 50u);
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 1.0f);
  EXPECT_EQ(fx.TexScale().Value(), 30u);
  EXPECT_FLOAT_EQ(fx.TexScale().Result(), 0.6f);
  EXPECT_FLOAT_EQ(fx.SurfaceCurve().Result(), 0.002f);
  EXPECT_FLOAT_EQ(fx.BumpScale().Result(), 0.02f);
  EXPECT_FLOAT_EQ(fx.SecondDrift().Result(), 0.005f);
  EXPECT_FLOAT_EQ(fx.FirstDriftLength().Result(), 0.011f);
  EXPECT_EQ(fx.Angle().Value(), 40u);
  EXPECT_EQ(fx.Colour().Value(), 0x00FFFFFFu);
  // The direction is the cosine and sine of the angle in degrees: cos 40 = 0.76604 and sin 40 =
  // 0.64279.
  EXPECT_NEAR(fx.Direction().x, 0.76604f, 1e-5f);
  EXPECT_NEAR(fx.Direction().y, 0.64279f, 1e-5f);

  auto object = fx.CreateRenderObject();
  object->AdvanceTime(0.0f);
  const ZQ_WaterFX& copy = CopyOf(*object);
  ASSERT_TRUE(copy.BumpTexture()) << "the carried bump picture";
  const gfx::RecordedDraw d = DrawOnce(*object);
  const auto& f = d.effectFloats;
  EXPECT_EQ(d.effect, "common_res.dll:90");
  EXPECT_EQ(d.technique, "Main");
  EXPECT_EQ(d.effectTextures.at("BumpMap"), copy.BumpTexture());
  // At clock zero the turn is zero, which leaves the bump scale 0.02 on the diagonal and nothing
  // beside it.
  ExpectFloats(f.at("BampTrans"), {0.02f, 0.0f, 0.0f, 0.02f}, 1e-7f);
  // The outer values are the surface curve less one: 0.002 - 1 = -0.998.
  ExpectFloats(f.at("P1"), {-0.998f, -1.0f, -0.998f}, 1e-6f);
  ExpectFloats(f.at("P2"), {1.0f, 1.032672f, 1.0f}, 1e-5f);
  // Minus the direction times 0.5 / 0.011 = 45.4545, where 0.011 is the first drift length:
  // 0.76604 x 45.4545 = 34.820. A shorter length means tighter ripples.
  ExpectFloats(f.at("Direction1"), {-34.820f, -29.218f}, 1e-3f);
  // Minus the direction times half the second drift, 0.0025. "Time" gains 2 in a second of clock
  // at the default speed, so the picture still drifts by 0.005 a second.
  ExpectFloats(f.at("Direction2"), {-0.0019151f, -0.0016070f}, 1e-7f);
  // The vector (1, 2, 0) brought to length one: 1 / sqrt(5) = 0.44721 and 2 / sqrt(5) = 0.89443.
  ExpectFloats(f.at("Vhalf"), {0.44721f, 0.89443f, 0.0f}, 1e-5f);
  ExpectFloats(f.at("Color"), {1.0f, 1.0f, 1.0f}, 0.0f);
  EXPECT_EQ(f.at("Shadows")[0], 0.0f);
  EXPECT_EQ(f.at("Time")[0], 0.0f);
  // The picture's ratio divided by the texture scale: 1.7778 / 0.6 = 2.963 across and 1 / 0.6 =
  // 1.667 down.
  ExpectFloats(f.at("Scale"), {1280.0f / 720.0f / 0.6f, 1.0f / 0.6f}, 1e-4f);
}

TEST_F(Water, TheBumpTurnsWithTheClockAndTimeRunsAtTwicePerSecond) {
  ZQ_WaterFX fx;
  auto object = fx.CreateRenderObject();
  const ZQ_WaterFX& copy = CopyOf(*object);
  // pi / 4.5 of clock in steps of at most 0.2 s: a half turn. At 0.2 s
  // (e = 0.9) the sines' signs give the sense of the turn.
  const float quarter = 3.14159265f / 4.5f;
  object->AdvanceTime(0.0f);
  object->AdvanceTime(0.2f);
  // The angle is 4.5 times the clock, 0.9 at 0.2 s, and the four values are cos, -sin, sin, cos
  // times 0.02: 0.02 x 0.62161 = 0.0124322 and 0.02 x 0.78333 = 0.0156665. The half turn below has
  // sines of zero, so it could not tell one sense from the other.
  const math::Vec4 early = copy.BumpTransform();
  EXPECT_NEAR(early.x, 0.0124322f, 1e-6f);
  EXPECT_NEAR(early.y, -0.0156665f, 1e-6f);
  EXPECT_NEAR(early.z, 0.0156665f, 1e-6f);
  EXPECT_NEAR(early.w, 0.0124322f, 1e-6f);
  for (float t : {0.4f, 0.6f, quarter}) object->AdvanceTime(t);
  EXPECT_NEAR(copy.EffectClock(), quarter, 1e-6f);
  const math::Vec4 b = copy.BumpTransform();
  EXPECT_NEAR(b.x, -0.02f, 1e-6f);
  EXPECT_NEAR(b.y, 0.0f, 1e-6f);
  EXPECT_NEAR(b.z, 0.0f, 1e-6f);
  EXPECT_NEAR(b.w, -0.02f, 1e-6f);

  // One second of scene time later "Time" has grown by 2.
  const float before = DrawOnce(*object).effectFloats.at("Time")[0];
  // The second is split into five steps because a longer step would be cut to 0.2 s.
  for (int i = 1; i <= 5; ++i) object->AdvanceTime(quarter + 0.2f * float(i));
  EXPECT_NEAR(DrawOnce(*object).effectFloats.at("Time")[0] - before, 2.0f, 1e-5f);

  // A clock left running for hours hands over its time modulo whole phase periods.
  ZQ_WaterFX& running = CopyOf(*object);
  const double half = ZQ_WaterFX::kTimePeriod / 2.0;
  // One second past half the period makes "Time" the period plus 2, which wraps to about 2.
  running.Speed().SetClock(0.0f, float(half + 1.0), 0.0f);
  const float wrapped = DrawOnce(*object).effectFloats.at("Time")[0];
  // The expected value goes through the same float as the clock. Near 12,869 floats lie about
  // 0.001 apart, and doubling that rounding could use up nearly the whole tolerance.
  EXPECT_NEAR(wrapped, float(std::fmod(2.0 * double(float(half + 1.0)), ZQ_WaterFX::kTimePeriod)), 1e-3f);
  EXPECT_LT(wrapped, 3.0f);
}

// Where our shader reads the bump picture for a point of the plane, from
// the values handed over, in tiles of the picture (it wraps).
struct Lookup {
  // The ripple test also uses this for points of the plane, with u as x and v as y.
  double u, v;
};
Lookup BumpLookup(const gfx::RecordedDraw& d, double x, double y) {
  const auto& f = d.effectFloats;
  // Wrapping "Time" by whole turns leaves the sine and cosine unchanged. The drift has no such
  // period, which is why it is read from "Scroll" and not worked out as Direction2 times the
  // wrapped "Time".
  const double phase = f.at("Direction1")[0] * x + f.at("Direction1")[1] * y + f.at("Time")[0];
  return {x + f.at("Scroll")[0] + 0.04 * std::sin(phase), y + f.at("Scroll")[1] + 0.04 * std::cos(phase)};
}
// The same with the time unwrapped, in double: the picture as it should be.
Lookup TrueLookup(const gfx::RecordedDraw& d, double time, double x, double y) {
  // The time is in units of "Time", so callers multiply seconds of clock by kTimeFactor. The
  // directions are taken from the same draw, which leaves the handling of time as the thing
  // compared.
  const auto& f = d.effectFloats;
  const double phase = f.at("Direction1")[0] * x + f.at("Direction1")[1] * y + time;
  return {x + f.at("Direction2")[0] * time + 0.04 * std::sin(phase),
          y + f.at("Direction2")[1] * time + 0.04 * std::cos(phase)};
}
// How far apart two lookups are on the wrapping picture, in tiles.
double TileDistance(Lookup a, Lookup b) {
  // Whole tiles do not count, since the picture repeats: 0.95 and 0.05 differ by 0.9, which is 0.1
  // to the nearest whole number. The larger of the two axes is returned.
  auto wrapped = [](double d) { return std::abs(d - std::round(d)); };
  return std::max(wrapped(a.u - b.u), wrapped(a.v - b.v));
}

TEST_F(Water, TheRipplesRunOnAcrossTheWrapOfTheirTime) {
  ZQ_WaterFX fx;
  auto object = fx.CreateRenderObject();
  // The first seconds hand over what they always did: the scroll is
  // Direction2 x "Time".
  for (float t : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.5f}) object->AdvanceTime(t);
  const gfx::RecordedDraw early = DrawOnce(*object);
  EXPECT_FLOAT_EQ(early.effectFloats.at("Time")[0], 3.0f);
  ExpectFloats(early.effectFloats.at("Direction2"), {-0.0019151f, -0.0016070f}, 1e-7f);
  // At 1.5 s "Time" is 3, so the scroll is three times Direction2: 3 x -0.0019151 = -0.0057453.
  ExpectFloats(early.effectFloats.at("Scroll"), {-0.0057453f, -0.0048210f}, 1e-6f);

  // Around each wrap of "Time" (every 12,868 s of clock, and after a month)
  // the picture is where the unwrapped time puts it, on both sides.
  ZQ_WaterFX& running = CopyOf(*object);
  // The period is in units of "Time"; dividing by the factor gives the seconds of clock between
  // two wraps.
  const double wrap = ZQ_WaterFX::kTimePeriod / ZQ_WaterFX::kTimeFactor;
  const Lookup points[] = {{0.3, 0.7}, {-1.2, 0.9}, {2.5, 1.4}};
  for (double clock : {wrap, 2.0 * wrap, 200.0 * wrap}) {
    SCOPED_TRACE(clock);
    // Kept for the comparison across the wrap. The sides are 0.02 s apart, 0.04 of phase, which
    // moves the lookup by at most 0.04 x 0.04 = 0.0016, and the drift adds less than 0.0001;
    // together that stays under the 0.002 allowed.
    std::vector<Lookup> sides[2];
    for (int side = 0; side < 2; ++side) {
      // The clock stays in double: at 200 wraps, about 2.6 million seconds, floats are 0.25 apart
      // and would swallow the 0.01 that separates the two sides.
      const double c = clock + (side == 0 ? -0.01 : 0.01);
      running.Speed().SetClock(0.0f, c, 0.0f);
      const gfx::RecordedDraw d = DrawOnce(*object);
      EXPECT_LT(d.effectFloats.at("Time")[0], float(ZQ_WaterFX::kTimePeriod));
      for (const Lookup& p : points) {
        sides[side].push_back(BumpLookup(d, p.u, p.v));
        EXPECT_LT(TileDistance(sides[side].back(), TrueLookup(d, c * ZQ_WaterFX::kTimeFactor, p.u, p.v)), 1e-3)
            << "side " << side << " at " << p.u << ", " << p.v;
      }
    }
    // A fiftieth of a second of clock moves the lookup by under 0.002 tiles.
    for (size_t i = 0; i < std::size(points); ++i) EXPECT_LT(TileDistance(sides[0][i], sides[1][i]), 2e-3) << i;
  }
}

TEST_F(Water, SurfaceCurvesOutsideTheOpenIntervalGiveFiniteParameters) {
  // Both ends of the interval, a value beyond it and the largest unsigned number.
  for (unsigned stored : {0u, 10000u, 20000u, 4294967295u}) {
    SCOPED_TRACE(stored);
    ZQ_WaterFX fx;
    fx.SurfaceCurve().SetValue(stored);
    auto object = fx.CreateRenderObject();
    const gfx::RecordedDraw d = DrawOnce(*object);
    for (const auto& [name, values] : d.effectFloats)
      for (float v : values) EXPECT_TRUE(std::isfinite(v)) << name;
    EXPECT_GT(d.effectFloats.at("P2")[1], 1.0f) << "the plane stays in front of the eye";
    // Any limit on the curve has to act on what is handed to the effect and not on the setting, or
    // saving would change the user's value.
    EXPECT_EQ(fx.SurfaceCurve().Value(), stored) << "the stored value is kept";
  }
}

TEST_F(Water, TintAndLightFollowTheirSettings) {
  ZQ_WaterFX fx;
  fx.Colour().SetValue(0x000000FFu);
  fx.Shadows().SetValue(50);
  fx.LightHeight().SetValue(20);
  auto object = fx.CreateRenderObject();
  const auto f = DrawOnce(*object).effectFloats;
  ExpectFloats(f.at("Color"), {1.0f, 0.0f, 0.0f}, 0.0f);
  EXPECT_FLOAT_EQ(f.at("Shadows")[0], 0.5f);
  // A light height of 20 gives the third component 2, so the length is sqrt(9) = 3 and the vector
  // (1/3, 2/3, 2/3).
  const float l = std::sqrt(1.0f + 4.0f + 4.0f);
  ExpectFloats(f.at("Vhalf"), {1.0f / l, 2.0f / l, 2.0f / l}, 1e-6f);
}

TEST_F(Water, WithoutItsBumpPictureNothingIsShifted) {
  ZQ_WaterFX fx;
  fx.BumpImage().SetKey({u"common_res.dll", 4321});
  fx.Shadows().SetValue(30);
  auto object = fx.CreateRenderObject();
  object->AdvanceTime(0.0f);
  EXPECT_FALSE(CopyOf(*object).BumpTexture());
  const gfx::RecordedDraw d = DrawOnce(*object);
  // A zero transform cancels the bump offset, so the surface is drawn unshifted instead of being
  // left out.
  ExpectFloats(d.effectFloats.at("BampTrans"), {0, 0, 0, 0}, 0.0f);
  EXPECT_FLOAT_EQ(d.effectFloats.at("Shadows")[0], 0.3f) << "the rest is still drawn";
  // The lookup also needs the entry to exist: the draw has to set the texture to null explicitly,
  // not skip it.
  EXPECT_EQ(d.effectTextures.at("BumpMap"), nullptr);
}

TEST_F(Water, ARecordsPlainAngleTakesEffectInTheRenderCopy) {
  Bytes b;
  // The fifth number is the angle, 90, chosen to differ from the default 40 so that the two stages
  // below can be told apart.
  b.Header(u"ZQ_WaterFX", 1).U32(20).U32(20).U32(20).U32(20).U32(90).U32(0).U32(0).U32(0x00FFFFFF);
  b.Str(u"common_res.dll").U64(89);
  EffectBaseRecord(b, 50, u"common_res.dll", 90);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* water = dynamic_cast<ZQ_WaterFX*>(read.get());
  ASSERT_NE(water, nullptr);
  // Loading has not touched the direction, which is still that of the default 40 degrees. Code
  // that needs the loaded angle has to read it from the render copy.
  EXPECT_NEAR(water->Direction().x, 0.76604f, 1e-5f) << "stored plainly";
  auto object = water->CreateRenderObject();
  EXPECT_NEAR(CopyOf(*object).Direction().x, 0.0f, 1e-6f);
  EXPECT_NEAR(CopyOf(*object).Direction().y, 1.0f, 1e-6f) << "the angle itself turns here";

  RoundTrip rt;
  water->Save(rt.writer);
  // Making the render object beforehand left the loaded effect as it was, so the bytes still
  // match.
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);
}

TEST_F(Water, TheRecordRoundTrips) {
  ZQ_WaterFX fx;
  // The numbers all differ, so two fields swapped between saving and loading would show. The lists
  // params and got have to name the settings in this same order.
  const unsigned values[] = {3, 5, 7, 11, 13, 17, 19};
  UINTSclaleTo<float>* params[] = {&fx.SurfaceCurve(), &fx.BumpScale(), &fx.SecondDrift(),
                                   &fx.FirstDriftLength(), &fx.Shadows(), &fx.LightHeight(), &fx.TexScale()};
  for (size_t i = 0; i < std::size(params); ++i) params[i]->SetValue(values[i]);
  fx.Angle().SetValue(123);
  fx.Colour().SetValue(0x00336699u);
  fx.BumpImage().SetKey({u"pictures.dll", 44});
  fx.SetName(u"lake");
  RoundTrip rt;
  fx.Save(rt.writer);
  auto read = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  auto* w = dynamic_cast<ZQ_WaterFX*>(read.get());
  ASSERT_NE(w, nullptr);
  const UINTSclaleTo<float>* got[] = {&w->SurfaceCurve(), &w->BumpScale(), &w->SecondDrift(),
                                      &w->FirstDriftLength(), &w->Shadows(), &w->LightHeight(), &w->TexScale()};
  for (size_t i = 0; i < std::size(got); ++i) {
    EXPECT_EQ(got[i]->Value(), values[i]) << i;
    // Unlike the angle, these settings have their scaled results ready straight after loading,
    // without a render copy.
    EXPECT_FLOAT_EQ(got[i]->Result(), params[i]->Result()) << i;
  }
  EXPECT_EQ(w->Angle().Value(), 123u);
  EXPECT_EQ(w->Colour().Value(), 0x00336699u);
  EXPECT_EQ(w->BumpImage().Key(), (FileLinkKey{u"pictures.dll", 44}));
  EXPECT_EQ(w->Name(), u"lake");
}

TEST_F(Water, CopiesShareTheBumpPictureAndFollowTheirOwnAngle) {
  ZQ_WaterFX fx;
  auto object = fx.CreateRenderObject();
  const ZQ_WaterFX& copy = CopyOf(*object);
  ZQ_WaterFX second(copy);
  EXPECT_EQ(second.BumpTexture(), copy.BumpTexture());
  EXPECT_FLOAT_EQ(second.BumpScale().Result(), 0.02f);
  second.Angle().SetValue(180);
  // Cos 180 = -1 for the second copy, while the first keeps its 40 degrees: the texture is shared
  // but the angle and direction are not.
  EXPECT_NEAR(second.Direction().x, -1.0f, 1e-6f);
  EXPECT_NEAR(copy.Direction().x, 0.76604f, 1e-5f);
}

}  // namespace
