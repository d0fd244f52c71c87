// Colour, font and shape parameters and their store forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "platform/random.h"
#include "scene/params/color_params.h"
#include "scene/params/font_data.h"
#include "scene/params/shape_params.h"
#include "tests/scene/test_util.h"

namespace {

// Alpha is compared exactly, since a computed colour is opaque; what names the table row or step
// in a failure.
void ExpectColor(const ColorFloats& c, float r, float g, float b, const std::string& what) {
  EXPECT_NEAR(c.r, r, 1e-6) << what;
  EXPECT_NEAR(c.g, g, 1e-6) << what;
  EXPECT_NEAR(c.b, b, 1e-6) << what;
  EXPECT_EQ(c.a, 1.0f) << what;
}

TEST(SmartColorHSB, ConversionTable) {
  const struct {
    unsigned h, s, v;
    float r, g, b;
  } cases[] = {
      {30, 100, 100, 1.0f, 0.5f, 0.0f},  {0, 100, 100, 1, 0, 0},     {120, 100, 100, 0, 1, 0},
      {300, 100, 100, 1, 0, 1},          {240, 100, 100, 0, 0, 1},   {180, 100, 50, 0, 0.5f, 0.5f},
      {200, 0, 40, 0.4f, 0.4f, 0.4f},    // no saturation: grey at the brightness
      {360, 100, 100, 1, 0, 0},          // hue taken modulo 360
      {390, 100, 100, 1.0f, 0.5f, 0.0f}, {4294967295u, 100, 100, 0.25f, 0.0f, 1.0f},  // 255 after the modulo
      {0, 250, 300, 1, 0, 0},            // percentages above 100 count as 100
  };
  // Hue 30 lies half way from red (0) to yellow (60), hence green 0.5. 4294967295 modulo 360 is
  // 255, a quarter of the way from blue (240) to magenta (300), hence red 0.25.
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.h) + "," + std::to_string(c.s) + "," + std::to_string(c.v);
    ExpectColor(HsbToColor(c.h, c.s, c.v), c.r, c.g, c.b, what);
  }
}

// The object watches its own three parameters, so a change of one recomputes the colour from all
// three. Until the first change the colour just holds its default.
TEST(SmartColorHSB, EveryChangeOfItsParametersRecomputesTheColour) {
  SmartColorHSB hsb;
  EXPECT_TRUE(hsb.Hue().HasControl(&hsb));
  EXPECT_TRUE(hsb.Saturation().HasControl(&hsb));
  EXPECT_TRUE(hsb.Brightness().HasControl(&hsb));
  EXPECT_EQ(hsb.Color(), ColorFloats{});  // nothing computed yet

  hsb.SetHsb(0, 100, 100);
  ExpectColor(hsb.Color(), 1, 0, 0, "SetHsb");
  EXPECT_EQ(hsb.Hue().Undo().LastValue(), 0u);
  EXPECT_EQ(hsb.Saturation().Undo().LastValue(), 100u);

  hsb.Hue().SetValue(120u);
  ExpectColor(hsb.Color(), 0, 1, 0, "hue");
  hsb.Saturation().SetValue(0u);
  ExpectColor(hsb.Color(), 1, 1, 1, "saturation");
  hsb.Brightness().SetValue(50u);
  ExpectColor(hsb.Color(), 0.5f, 0.5f, 0.5f, "brightness");
}

TEST(SmartColorHSB, ACopyRecomputesAndWatchesItsOwnParameters) {
  SmartColorHSB a;
  a.SetHsb(240, 100, 100);
  // This colour does not match hue 240. The copy derives its colour from the parameters and gets
  // blue, while the source keeps what was stored in it.
  a.StoreColor({0.1f, 0.2f, 0.3f, 0.4f});  // as a document may hold it
  SmartColorHSB b(a);
  ExpectColor(b.Color(), 0, 0, 1, "copy");
  EXPECT_TRUE(b.Hue().HasControl(&b));
  // A copied watch list would leave b's hue calling a, and b's own colour would no longer follow
  // its parameters.
  EXPECT_FALSE(b.Hue().HasControl(&a));
  EXPECT_FALSE(a.Hue().HasControl(&b));
  b.Hue().SetValue(0u);
  ExpectColor(b.Color(), 1, 0, 0, "copy changed");
  EXPECT_EQ(a.Color(), (ColorFloats{0.1f, 0.2f, 0.3f, 0.4f}));

  SmartColorHSB c;
  c = a;
  ExpectColor(c.Color(), 0, 0, 1, "assigned");
}

TEST(SmartColorHSB, RecordFixtureKeepsTheStoredColourUntilTheNextChange) {
  Bytes b;
  // 30, 100, 100 would compute to (1, 0.5, 0). The record holds another colour, which tells
  // whether reading kept it or recomputed it.
  b.U32(30).U32(100).U32(100).F32(0.25f).F32(0.5f).F32(0.75f).F32(1.0f);
  FixtureReader r(b);
  SmartColorHSB hsb;
  std::vector<std::string> log;
  LogCtrl watch("watch", &log);
  hsb.Hue().AddControl(&watch);
  ReadSmartColorHSB(r.ar, hsb);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_TRUE(log.empty());  // read straight in
  EXPECT_EQ(hsb.Hue().Value(), 30u);
  EXPECT_EQ(hsb.Saturation().Value(), 100u);
  EXPECT_EQ(hsb.Brightness().Value(), 100u);
  EXPECT_EQ(hsb.Color(), (ColorFloats{0.25f, 0.5f, 0.75f, 1.0f}));
  // The first change replaces the stored colour: half of (1, 0.5, 0) is (0.5, 0.25, 0).
  hsb.Brightness().SetValue(50u);
  ExpectColor(hsb.Color(), 0.5f, 0.25f, 0.0f, "after a change");
  hsb.Hue().RemoveControl(&watch);

  RoundTrip rt;
  WriteSmartColorHSB(rt.writer, hsb);
  EXPECT_EQ(rt.out.Bytes().size(), 28u);
  SmartColorHSB back;
  ReadSmartColorHSB(rt.Reader(), back);
  EXPECT_EQ(back.Hue().Value(), 30u);
  EXPECT_EQ(back.Brightness().Value(), 50u);
  EXPECT_EQ(back.Color(), hsb.Color());
}

TEST(SmartColorHSB, AStoredColourThatIsNotANumberIsRecomputed) {
  Bytes b;
  // Two of the four channels are unusable, so the whole stored colour is dropped for the one of
  // hue 120, opaque green.
  b.U32(120).U32(100).U32(100).F32(NAN).F32(0).F32(0).F32(INFINITY);
  FixtureReader r(b);
  SmartColorHSB hsb;
  ReadSmartColorHSB(r.ar, hsb);
  ExpectColor(hsb.Color(), 0, 1, 0, "recomputed");
}

TEST(ColorWithTransparency, AlphaIsTheTruncatedComplementOfThePercentage) {
  ColorWithTransparency c;
  EXPECT_EQ(c.Color().Value(), 0xFFFFFFu);
  EXPECT_EQ(c.Transparency().Value(), 0u);
  EXPECT_EQ(c.Alpha(), 255);
  const struct {
    unsigned percent;
    int alpha;
  } cases[] = {{50, 127}, {100, 0}, {0, 255}, {10, 229}, {101, 0}, {4000000000u, 0}};
  // Alpha is 255 - 2.55 * percent with the fraction cut off: 10 gives 229.5 and so 229. Above 100
  // the sum turns negative, and the result stays at 0 instead of wrapping in a byte.
  for (const auto& k : cases) {
    c.Transparency().SetValue(k.percent);
    EXPECT_EQ(c.Alpha(), k.alpha) << k.percent;
  }
  c.Transparency().SetValue(50u);
  c.Color().SetValue(0x123456u);
  const ColorWithTransparency copy(c);
  EXPECT_EQ(copy.Alpha(), 127);
  EXPECT_EQ(copy.Color().Value(), 0x123456u);
  ColorWithTransparency assigned;
  assigned = c;
  EXPECT_EQ(assigned.Alpha(), 127);
  assigned.Transparency().SetValue(100u);
  EXPECT_EQ(assigned.Alpha(), 0);  // keeps the scale after assignment
}

TEST(MediaDirection, VectorsFollowTheAngle) {
  MediaDirection d;
  EXPECT_EQ(d.Direction(), math::Vec4(1, 0, 0, 0));
  EXPECT_EQ(d.Perpendicular(), math::Vec4(0, 1, 0, 0));
  // Direction is (cos, sin) of the angle in degrees and the perpendicular is (-sin, cos), a
  // quarter turn further: at 90 they are (0, 1) and (-1, 0). w stays 0, so a matrix can turn them
  // but not move them.
  d.SetValue(90u);
  EXPECT_NEAR(d.Direction().x, 0, 1e-6);
  EXPECT_NEAR(d.Direction().y, 1, 1e-6);
  EXPECT_NEAR(d.Perpendicular().x, -1, 1e-6);
  EXPECT_NEAR(d.Perpendicular().y, 0, 1e-6);
  EXPECT_EQ(d.Direction().w, 0.0f);

  MediaDirection copy(d);
  EXPECT_NEAR(copy.Direction().y, 1, 1e-6);
  copy.SetValue(180u);
  EXPECT_NEAR(copy.Direction().x, -1, 1e-6);
  EXPECT_NEAR(d.Direction().y, 1, 1e-6);  // the source keeps its own

  MediaDirection assigned;
  assigned = copy;
  EXPECT_NEAR(assigned.Direction().x, -1, 1e-6);
  EXPECT_EQ(assigned.Value(), 180u);
}

// The random direction is taken at 360 - (angle + offset), mirrored against Direction. Width is
// the reach to either side: angle 90 with width 30 covers 60..120, which comes out as 240..300.
TEST(MediaSector, RandomDirectionWalksTheSectorClockwise) {
  MediaSector s;
  for (int i = 0; i < 3; ++i) {
    const math::Vec3 v = s.RandomDirection();
    EXPECT_NEAR(v.x, 1, 1e-6);
    EXPECT_NEAR(v.y, 0, 1e-5);
    EXPECT_EQ(v.z, 0.0f);
  }
  s.SetValue(90u);
  s.Width().SetValue(30u);
  // The first draw predicts the result, and the second shows where the generator must stand after
  // one call; a further draw inside would shift the random values that follow in a seeded run.
  plat::SRand(9);
  const int r = plat::Rand();
  const int next = plat::Rand();
  plat::SRand(9);
  const math::Vec3 v = s.RandomDirection();
  EXPECT_EQ(plat::Rand(), next);  // one draw per call
  // A draw of 0 gives -30 and one of 32767 gives +30, so both edges belong to the sector.
  const float a = float(r) / 32767.0f * 60.0f - 30.0f;
  const float phi = (360.0f - (90.0f + a)) * 3.1415927f / 180.0f;
  EXPECT_NEAR(v.x, std::cos(phi), 1e-6);
  EXPECT_NEAR(v.y, std::sin(phi), 1e-6);
  for (int i = 0; i < 50; ++i) {
    const math::Vec3 w = s.RandomDirection();
    float deg = std::atan2(w.y, w.x) * 180.0f / 3.1415927f;
    if (deg < 0) deg += 360.0f;
    EXPECT_GE(deg, 240.0f - 1e-3f);
    EXPECT_LE(deg, 300.0f + 1e-3f);
  }
  const MediaSector copy(s);
  EXPECT_EQ(copy.Width().Value(), 30u);
  EXPECT_NEAR(copy.Direction().y, 1, 1e-6);
}

TEST(MediaSector, ItsAngleIsTakenMod360AndItsWidthAtMost360) {
  MediaSector stored, meant;
  // The nearest float is 4294967040, a multiple of 360, which would turn the angle into 0. The
  // modulo therefore has to be taken on the integer, which leaves 90.
  stored.SetValue(90u + 360u * 11930464u);  // 4294967130: no float holds it
  stored.Width().SetValue(0xFFFFFFFFu);
  meant.SetValue(90u);
  meant.Width().SetValue(360u);
  for (unsigned seed : {1u, 9u, 4242u}) {
    plat::SRand(seed);
    const math::Vec3 got = stored.RandomDirection();
    plat::SRand(seed);
    const math::Vec3 want = meant.RandomDirection();
    EXPECT_EQ(got.x, want.x) << seed;
    EXPECT_EQ(got.y, want.y) << seed;
  }
}

TEST(MediaQuad, SetCenteredWritesTheCornersQuietly) {
  MediaQuad q;
  std::vector<std::string> log;
  LogCtrl watch("watch", &log);
  q.Corner(0).AddControl(&watch);
  // Half of 4 by 2 around (1, 1) gives x from -1 to 3 and y from 0 to 2. Corners 0 and 1 have the
  // lower x, 2 and 3 the higher, and within each pair the lower y comes first; z is that of the
  // centre.
  q.SetCentered(4, 2, {1, 1, 5});
  EXPECT_EQ(q.Corner(0).Value(), math::Vec3(-1, 0, 5));
  EXPECT_EQ(q.Corner(1).Value(), math::Vec3(-1, 2, 5));
  EXPECT_EQ(q.Corner(2).Value(), math::Vec3(3, 0, 5));
  EXPECT_EQ(q.Corner(3).Value(), math::Vec3(3, 2, 5));
  EXPECT_TRUE(log.empty());
  const MediaQuad copy(q);
  EXPECT_EQ(copy.Corner(3).Value(), math::Vec3(3, 2, 5));
  // The copy does not take over the watcher, and a corner lists no undo control of its own either.
  EXPECT_TRUE(copy.Corner(0).Controls().empty());
  q.Corner(0).RemoveControl(&watch);
}

TEST(MediaQuad, StoreFormIsTwelveFloats) {
  Bytes b;
  const float f[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f};
  for (float v : f) b.F32(v);
  FixtureReader r(b);
  MediaQuad q;
  ReadMediaQuad(r.ar, q);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(q.Corner(0).Value(), math::Vec3(1, 2, 3));
  EXPECT_EQ(q.Corner(3).Value(), math::Vec3(10, 11, 12.5f));

  RoundTrip rt;
  WriteMediaQuad(rt.writer, q);
  EXPECT_EQ(rt.out.Bytes(), b.Data());

  // Corners become vertices: values that are not numbers read as 0.
  Bytes bad;
  // The three bad values fill the first corner; the second one shows that the following floats are
  // still read at their places.
  bad.F32(NAN).F32(INFINITY).F32(-INFINITY);
  for (int i = 0; i < 9; ++i) bad.F32(1);
  FixtureReader rb(bad);
  ReadMediaQuad(rb.ar, q);
  EXPECT_EQ(q.Corner(0).Value(), math::Vec3(0, 0, 0));
  EXPECT_EQ(q.Corner(1).Value(), math::Vec3(1, 1, 1));
}

TEST(MediaRectangle, ContainsItsEdgesAndNothingOutside) {
  MediaRectangle rect;
  rect.Left() = 10;
  rect.Right() = 20;
  rect.Top() = 30;
  rect.Bottom() = 40;
  const math::Matrix id;
  const struct {
    float x, y;
    bool in;
  } cases[] = {
      {10, 30, true},     {20, 40, true},     {10, 40, true},    {20, 30, true},    {15, 35, true},
      {9.99f, 35, false}, {20.01f, 35, false}, {15, 29.99f, false}, {15, 40.01f, false}, {-15, -35, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rect.ContainsPoint(c.x, c.y, id, id), c.in) << c.x << "," << c.y;

  // The window point goes through the inverse view, then the inverse zoom.
  const math::Matrix inverseView = math::Translation(-100, -50, 0);
  const math::Matrix inverseZoom = math::Scaling(0.5f, 0.5f, 1);
  EXPECT_TRUE(rect.ContainsPoint(120, 110, inverseView, inverseZoom));  // -> (10, 30)
  EXPECT_TRUE(rect.ContainsPoint(140, 130, inverseView, inverseZoom));  // -> (20, 40)
  EXPECT_FALSE(rect.ContainsPoint(15, 35, inverseView, inverseZoom));
}

TEST(MediaRectangle, StoreFormIsSixIntsReadWithoutNotification) {
  Bytes b;
  // The record holds left, right, top, bottom and then the two further integers, so left and right
  // come together rather than left and top.
  b.I32(-5).I32(1920).I32(7).I32(1080).I32(960).I32(540);
  FixtureReader r(b);
  MediaRectangle rect;
  std::vector<std::string> log;
  LogCtrl watch("watch", &log);
  rect.Left().AddControl(&watch);
  ReadMediaRectangle(r.ar, rect);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(rect.Left().Value(), -5);
  EXPECT_EQ(rect.Right().Value(), 1920);
  EXPECT_EQ(rect.Top().Value(), 7);
  EXPECT_EQ(rect.Bottom().Value(), 1080);
  EXPECT_EQ(rect.First().Value(), 960);
  EXPECT_EQ(rect.Second().Value(), 540);
  rect.Left().RemoveControl(&watch);

  const MediaRectangle copy(rect);
  EXPECT_EQ(copy.Second().Value(), 540);
  EXPECT_EQ(copy.Left().Value(), -5);
  RoundTrip rt;
  WriteMediaRectangle(rt.writer, copy);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

TEST(ShapeRecords, TruncatedDataIsAWrongFormat) {
  Bytes b;
  // Five of the six integers, and below eleven of the twelve floats: a record that ends early
  // throws instead of leaving the rest at defaults.
  b.I32(1).I32(2).I32(3).I32(4).I32(5);
  FixtureReader r(b);
  MediaRectangle rect;
  EXPECT_THROW(ReadMediaRectangle(r.ar, rect), ZQ_Error);
  Bytes q;
  for (int i = 0; i < 11; ++i) q.F32(1);
  FixtureReader rq(q);
  MediaQuad quad;
  EXPECT_THROW(ReadMediaQuad(rq.ar, quad), ZQ_Error);
}

TEST(FontData, DefaultsEqualityAndStoreForm) {
  const FontData def;
  EXPECT_EQ(def.size, 32);
  EXPECT_EQ(def.weight, 700);
  EXPECT_EQ(def.flag, 0);
  EXPECT_EQ(def.face, u"Arial");

  FontMediaParam font;
  std::vector<std::string> log;
  LogCtrl watch("watch", &log);
  font.AddControl(&watch);
  // SetValue reports whether the value changed. The equal font returns false and is not logged;
  // the other face and the other flag each count, which makes two entries.
  EXPECT_FALSE(font.SetValue(def));
  FontData other = def;
  other.face = u"arial";  // face names compare exactly
  EXPECT_TRUE(font.SetValue(other));
  other.flag = 1;
  EXPECT_TRUE(font.SetValue(other));
  EXPECT_EQ(log.size(), 2u);
  font.RemoveControl(&watch);

  Bytes b;
  // The record order is size, weight, flag and then the face name.
  b.I32(24).U32(400).I32(1).Str(u"Courier");
  FixtureReader r(b);
  FontData read;
  ReadFontData(r.ar, read);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(read.size, 24);
  EXPECT_EQ(read.weight, 400);
  EXPECT_EQ(read.flag, 1);
  EXPECT_EQ(read.face, u"Courier");
  RoundTrip rt;
  WriteFontData(rt.writer, read);
  FontData back;
  ReadFontData(rt.Reader(), back);
  EXPECT_EQ(back, read);
}

}  // namespace
