// The records of the painted-point generators: hand-written bytes of the
// air brush's point blocks at each version (pairs past five dropped, fewer
// keeping the construction values, damaged floats in either half of a pair
// taking them too) under a custom air brush, twinkling stars, a bling of
// version 1 and an aurora, each read by its class name and cut at every
// byte; counts larger than the bytes left; the point budget; a round trip
// of each class.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "document/zq_error.h"
#include "painted_test_util.h"
#include "tests/common/truncation_check.h"

namespace {

using math::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// GoogleTest constructs this fixture anew for each test, so the registration runs before every
// read. The tests look classes up by the name in the record header, which works only for a
// registered class. Because the constructor repeats within one process, registering the same
// classes again has to be harmless.
struct PaintedRecords : ::testing::Test {
  PaintedRecords() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
};

// Both vectors need at least five entries, since they are indexed without a size check. The
// process list must be empty too: a painted point read from a record carries values only.
void ExpectChannels(const ParticleState& p, const std::vector<float>& channels, const std::vector<float>& extra) {
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(p.channels[k], channels[size_t(k)]) << "channel " << k;
    EXPECT_FLOAT_EQ(p.extra[k], extra[size_t(k)]) << "extra channel " << k;
  }
  EXPECT_TRUE(p.Processes().empty());
}

// A custom air brush over an air-brush block of version 1: positions only.
Bytes CustomAirBrushV1() {
  Bytes b;
  // Records nest from the derived class inwards: the class's own fields, then the air-brush block,
  // then the tail. Version 1 has no channel count after a point, so the six floats are exactly two
  // positions of x, y and z.
  b.Header(u"ZQ_CustomAirBrush", 1).Str(u"brush.png").U64(5).U32(50);
  b.Header(u"ZQ_AirBrush", 1).U32(40).U32(2);
  b.F32(100).F32(100).F32(0).F32(200).F32(50).F32(1);
  return std::move(TexturedTail(b));
}

// Twinkling stars over a block of version 2: one point of seven channel
// values, one of three (the third not a number), the second point's x
// infinite.
Bytes TwinklingStarsV2() {
  Bytes b;
  b.Header(u"ZQ_TwinklingStars", 1).U32(100);
  b.Header(u"ZQ_AirBrush", 2).U32(12).U32(2);
  // The count 7 is larger than the five channels a point holds. The two values of 9 must still be
  // consumed, or the next point would start eight bytes early.
  b.F32(10).F32(20).F32(0).U32(7);
  for (float v : {0.25f, 0.5f, 0.75f, 2.0f, 1.5f, 9.0f, 9.0f}) b.F32(v);
  // Two kinds of damage in one point: x is infinite, and the last of its three channel values is
  // not a number. Channels 3 and 4 are not in the bytes at all.
  b.F32(kInf).F32(40).F32(0).U32(3).F32(0.1f).F32(0.2f).F32(kNaN);
  return std::move(TexturedTail(b, {{u"star.png", 3}}, 3));
}

// A bling of version 1: glint speed, shrink time, grow time and no more.
Bytes BlingV1() {
  Bytes b;
  // The last two numbers differ on purpose, 30 for shrinking and 80 for growing. With equal values
  // a reader that took them in the wrong order would pass.
  b.Header(u"ZQ_Bling", 1).U32(75).U32(30).U32(80);
  PaintedPoint p;
  p.at = Vec3(5, 6, 0);
  p.extra[1] = 1.5f;
  p.extra[4] = 0.75f;
  AirBrushV3(b, 40, {p});
  return std::move(TexturedTail(b, {{u"glint_a.png", 1}, {u"glint_b.png", 2}}, 1));
}

Bytes AuroraV1() {
  Bytes b;
  b.Header(u"ZQ_Aurora", 1);
  // The order is the ray height, then speed, amplitude and length for the height, brightness and
  // sway waves in turn, then the sway direction. So 2, 50, 3 belong to the height wave, 4, 25, 5
  // to brightness and 6, 10, 7 to sway.
  for (uint32_t v : {100u, 2u, 50u, 3u, 4u, 25u, 5u, 6u, 10u, 7u, 450u}) b.U32(v);
  PaintedPoint p;
  p.at = Vec3(100, 200, 0);
  p.channels[0] = 1.25f;
  AirBrushV3(b, 20, {p});
  return std::move(TexturedTail(b, {{u"ray.png", 4}}));
}

TEST_F(PaintedRecords, ACustomAirBrushOverAVersion1Block) {
  const Bytes b = CustomAirBrushV1();
  auto brush = ReadAs<ZQ_CustomAirBrush>(b);
  ASSERT_TRUE(brush);
  EXPECT_EQ(brush->BrushImage().Key(), (FileLinkKey{u"brush.png", 5}));
  EXPECT_EQ(brush->FrameSpeed().Value(), 50u);
  // Reading sets the stored 50 without computing the result, so the result is checked on a clone,
  // where 50 becomes 0.5.
  EXPECT_FLOAT_EQ(static_cast<ZQ_CustomAirBrush&>(*brush->Clone()).FrameSpeed().Result(), 0.5f)
      << "the running copy computes the speed stored quietly";
  EXPECT_EQ(brush->BrushSize().Value(), 40u);
  ASSERT_EQ(brush->BrushPoints().size(), 2u);
  EXPECT_EQ(brush->BrushPoints()[1].position, Vec3(200, 50, 1));
  // With no channels in the record, the points keep what their constructor gave them: 0, 1, 1, 0,
  // 0, and 1 in all five extra channels. The last extra channel differs from a version 2 block,
  // which leaves it at 0.
  for (const ParticleState& p : brush->BrushPoints()) ExpectChannels(p, {0, 1, 1, 0, 0}, {1, 1, 1, 1, 1});
  EXPECT_TRUE(brush->ImageLinks().empty());
  ExpectEveryTruncationFails(b);
}

TEST_F(PaintedRecords, TwinklingStarsOverAVersion2Block) {
  const Bytes b = TwinklingStarsV2();
  auto stars = ReadAs<ZQ_TwinklingStars>(b);
  ASSERT_TRUE(stars);
  EXPECT_EQ(stars->TwinkleSpeed().Value(), 100u);
  // The stored 100 gives 2.0 on the clone, a factor of 0.02.
  EXPECT_FLOAT_EQ(static_cast<ZQ_TwinklingStars&>(*stars->Clone()).TwinkleSpeed().Result(), 2.0f);
  EXPECT_EQ(stars->BrushSize().Value(), 12u);
  ASSERT_EQ(stars->BrushPoints().size(), 2u);
  const ParticleState& seven = stars->BrushPoints()[0];
  EXPECT_EQ(seven.position, Vec3(10, 20, 0));
  // The first five of the seven values arrive in order and neither 9 shows up anywhere. A version
  // 2 block has no extra channels, and its points end with 0 in the fifth one instead of 1.
  ExpectChannels(seven, {0.25f, 0.5f, 0.75f, 2.0f, 1.5f}, {1, 1, 1, 1, 0});
  const ParticleState& three = stars->BrushPoints()[1];
  EXPECT_EQ(three.position, Vec3(0, 40, 0)) << "an infinite coordinate reads as 0";
  // Channel 2 was not a number and falls back to its construction value 1. Channels 3 and 4 were
  // never written and keep 0.
  ExpectChannels(three, {0.1f, 0.2f, 1.0f, 0, 0}, {1, 1, 1, 1, 0});
  // What follows the points reads in step.
  ASSERT_EQ(stars->ImageLinks().size(), 1u);
  EXPECT_EQ(stars->ImageLinks()[0].Key(), (FileLinkKey{u"star.png", 3}));
  EXPECT_EQ(stars->BlendMode().Value(), 3);
  ExpectEveryTruncationFails(b);
}

TEST_F(PaintedRecords, AVersion3BlockGivesADamagedChannelOrExtraChannelItsConstructionValue) {
  // Twinkling stars over one point whose pairs hold a value that is not a
  // number, an infinite one and plain ones, in both halves of the pairs.
  Bytes b;
  b.Header(u"ZQ_TwinklingStars", 1).U32(0);
  b.Header(u"ZQ_AirBrush", 3).U32(16).U32(1).F32(5).F32(6).F32(0).U32(5);
  b.F32(0.25f).F32(kNaN);  // channel 0, extra 0
  b.F32(kNaN).F32(2.5f);
  b.F32(0.75f).F32(-kInf);
  b.F32(kInf).F32(0.5f);
  b.F32(0.125f).F32(kNaN);  // the fifth extra channel keeps 1 from version 3 on
  TexturedTail(b, {{u"star.png", 3}}, 2);
  auto stars = ReadAs<ZQ_TwinklingStars>(b);
  ASSERT_TRUE(stars);
  ASSERT_EQ(stars->BrushPoints().size(), 1u);
  // The fallback belongs to the channel and is not one shared number: channel 1 was not a number
  // and becomes 1, while channel 3 was infinite and becomes 0. The good half of a damaged pair
  // survives, as 2.5 next to channel 1 and 0.5 next to channel 3 show.
  ExpectChannels(stars->BrushPoints()[0], {0.25f, 1, 0.75f, 0, 0.125f}, {1, 2.5f, 1, 0.5f, 1});
  EXPECT_EQ(stars->BlendMode().Value(), 2) << "the record reads on in step";
  ExpectEveryTruncationFails(b);
}

TEST_F(PaintedRecords, ABlingOfVersion1ReadsTheShrinkTimeFirst) {
  const Bytes b = BlingV1();
  auto bling = ReadAs<ZQ_Bling>(b);
  ASSERT_TRUE(bling);
  EXPECT_EQ(bling->GlintSpeed().Value(), 75u);
  // Both times are stored in hundredths, so 30 reads as 0.3 and 80 as 0.8.
  EXPECT_FLOAT_EQ(bling->ShrinkTime().Result(), 0.3f);
  EXPECT_FLOAT_EQ(bling->GrowTime().Result(), 0.8f);
  // Neither the spin speed nor the minimum size is in a version 1 record, so these are the values
  // a bling has without them.
  EXPECT_EQ(bling->SpinSpeed().Value(), 1u) << "spin 0.02";
  EXPECT_FLOAT_EQ(bling->SpinSpeed().Result(), 0.02f);
  EXPECT_FLOAT_EQ(bling->MinimumSize().Result(), 0.0f);
  ASSERT_EQ(bling->BrushPoints().size(), 1u);
  // The block inside is version 3 although the bling is version 1: each record in the chain
  // carries its own version. That is why the extra channels 1.5 and 0.75 come through.
  ExpectChannels(bling->BrushPoints()[0], {0, 1, 1, 0, 0}, {1, 1.5f, 1, 1, 0.75f});
  EXPECT_EQ(bling->ImageLinks().size(), 2u);
  EXPECT_EQ(bling->BlendMode().Value(), 1);
  ExpectEveryTruncationFails(b);
}

TEST_F(PaintedRecords, AnAuroraReadsItsElevenValues) {
  const Bytes b = AuroraV1();
  auto aurora = ReadAs<ZQ_Aurora>(b);
  ASSERT_TRUE(aurora);
  EXPECT_EQ(aurora->RayHeight().Value(), 100u);
  const ZQ_Aurora::Wave& h = aurora->Waves(ZQ_Aurora::kHeightWave);
  const ZQ_Aurora::Wave& l = aurora->Waves(ZQ_Aurora::kBrightnessWave);
  const ZQ_Aurora::Wave& s = aurora->Waves(ZQ_Aurora::kSwayWave);
  EXPECT_EQ(h.speed.Value(), 2u);
  EXPECT_FLOAT_EQ(h.amplitude.Result(), 0.5f);
  // A wave's length is its stored value plus one: 3 gives 4, 5 gives 6 and 7 gives 8. A stored 0
  // therefore still yields a length of 1.
  EXPECT_FLOAT_EQ(h.length.Result(), 4.0f);
  EXPECT_EQ(l.speed.Value(), 4u);
  EXPECT_FLOAT_EQ(l.amplitude.Result(), 0.25f);
  EXPECT_FLOAT_EQ(l.length.Result(), 6.0f);
  EXPECT_EQ(s.speed.Value(), 6u);
  EXPECT_FLOAT_EQ(s.amplitude.Result(), 10.0f) << "pixels";
  EXPECT_FLOAT_EQ(s.length.Result(), 8.0f);
  EXPECT_EQ(aurora->SwayDirection().Value(), 450u);
  const std::unique_ptr<ZQ_ParticleGenerator> run = aurora->Clone();
  // The stored sway speed 6 gives 0.18, a factor of 0.03, and as with the other speeds this is
  // looked at on the clone.
  EXPECT_FLOAT_EQ(static_cast<ZQ_Aurora&>(*run).Waves(ZQ_Aurora::kSwayWave).speed.Result(), 0.18f)
      << "the running copy computes the speeds";
  ASSERT_EQ(aurora->BrushPoints().size(), 1u);
  EXPECT_FLOAT_EQ(aurora->BrushPoints()[0].channels[0], 1.25f);
  ExpectEveryTruncationFails(b);
}

TEST_F(PaintedRecords, CountsLargerThanTheBytesLeftFail) {
  // Each block claims far more than it holds. A thousand version 1 points need 12,000 bytes and
  // one point follows; 0x10000000 pairs of eight bytes would be 2 GiB and none follow.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"version 1 points", std::move(Bytes().Header(u"ZQ_AirBrush", 1).U32(4).U32(1000).F32(1).F32(2).F32(3))},
      {"version 3 points", std::move(Bytes().Header(u"ZQ_AirBrush", 3).U32(4).U32(1000).F32(1).F32(2).F32(3).U32(0))},
      {"channel pairs", std::move(Bytes().Header(u"ZQ_AirBrush", 3).U32(4).U32(1).F32(1).F32(2).F32(3).U32(0x10000000u))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b;
    // The block goes under a valid outer header and gets a regular tail, so the count is the one
    // thing wrong with the record. The few bytes of the tail come nowhere near filling the claimed
    // size.
    b.Header(u"ZQ_TwinklingStars", 1).U32(0).Raw(c.bytes.Data());
    TexturedTail(b);
    FixtureReader f(b);
    EXPECT_THROW(f.ar.ReadSceneObject(), ZQ_Error);
  }
}

TEST_F(PaintedRecords, PointsPastOneLayersQuadsAreReadAndDropped) {
  for (uint32_t version : {1u, 3u}) {
    SCOPED_TRACE(version);
    // Two points more than the limit, so that both dropping and reading past the dropped ones are
    // exercised.
    const uint32_t n = uint32_t(ZQ_AirBrush::kMaxBrushPoints) + 2;
    Bytes b;
    b.Header(u"ZQ_Aurora", 1);
    for (int i = 0; i < 11; ++i) b.U32(0);
    b.Header(u"ZQ_AirBrush", version).U32(4).U32(n);
    for (uint32_t i = 0; i < n; ++i) {
      b.F32(float(i)).F32(0).F32(0);
      // From version 2 on each point has a channel count, here 0. Version 1 has none, and writing
      // one would shift every later point by four bytes.
      if (version >= 2) b.U32(0);
    }
    TexturedTail(b, {}, 2);
    auto aurora = ReadAs<ZQ_Aurora>(b);
    ASSERT_TRUE(aurora);
    ASSERT_EQ(aurora->BrushPoints().size(), ZQ_AirBrush::kMaxBrushPoints);
    // Each point's x is its index, so the last kept x tells which points were dropped: the two at
    // the end, not two at the start.
    EXPECT_EQ(aurora->BrushPoints().back().position.x, float(ZQ_AirBrush::kMaxBrushPoints - 1));
    EXPECT_EQ(aurora->BlendMode().Value(), 2) << "the record reads on in step";
  }
}

// Every value set away from its default, then written and read back.
TEST_F(PaintedRecords, EachClassRoundTrips) {
  // Fills the part all four classes inherit. The first point gets a different number in each of
  // its ten channels, 0.1 to 0.5 and 2 to 6, so a swapped pair or index would show.
  auto paint = [](ZQ_AirBrush& g) {
    g.BrushSize().Store(33);
    ParticleState p = PointAt(7, 8);
    for (int k = 0; k < 5; ++k) {
      p.channels[k] = 0.1f * float(k + 1);
      p.extra[k] = 2.0f + float(k);
    }
    g.BrushPoints().push_back(p);
    g.BrushPoints().push_back(PointAt(9, 10));
    g.ImageLinks().push_back(ZQ_ImageFileLink(FileLinkKey{u"a.png", 11}));
    g.BlendMode().Store(3);
  };
  // An ASSERT that fails in here leaves the lambda only; the calling test goes on to its own
  // checks.
  auto expectPainted = [](const ZQ_AirBrush& g) {
    EXPECT_EQ(g.BrushSize().Value(), 33u);
    ASSERT_EQ(g.BrushPoints().size(), 2u);
    ExpectChannels(g.BrushPoints()[0], {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {2, 3, 4, 5, 6});
    EXPECT_EQ(g.BrushPoints()[1].position, Vec3(9, 10, 0));
    ASSERT_EQ(g.ImageLinks().size(), 1u);
    EXPECT_EQ(g.BlendMode().Value(), 3);
  };
  {
    ZQ_CustomAirBrush g;
    paint(g);
    g.BrushImage().SetKey({u"brush.png", 12});
    g.FrameSpeed().SetValue(70u);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    expectPainted(*back);
    EXPECT_EQ(back->BrushImage().Key(), (FileLinkKey{u"brush.png", 12}));
    EXPECT_EQ(back->FrameSpeed().Value(), 70u);
  }
  {
    ZQ_Bling g;
    paint(g);
    g.GlintSpeed().SetValue(3u);
    g.ShrinkTime().SetValue(40u);
    g.GrowTime().SetValue(60u);
    g.SpinSpeed().SetValue(5u);
    g.MinimumSize().SetValue(25u);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    expectPainted(*back);
    EXPECT_EQ(back->GlintSpeed().Value(), 3u);
    EXPECT_EQ(back->ShrinkTime().Value(), 40u);
    EXPECT_EQ(back->GrowTime().Value(), 60u);
    EXPECT_EQ(back->SpinSpeed().Value(), 5u);
    // The stored 25 reads back as a result of 0.25.
    EXPECT_FLOAT_EQ(back->MinimumSize().Result(), 0.25f);
  }
  {
    ZQ_TwinklingStars g;
    paint(g);
    g.TwinkleSpeed().SetValue(30u);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    expectPainted(*back);
    EXPECT_EQ(back->TwinkleSpeed().Value(), 30u);
  }
  {
    ZQ_Aurora g;
    paint(g);
    g.RayHeight().Store(90);
    // Counting up gives each of the nine wave fields its own number: 1, 2, 3 for height, 4, 5, 6
    // for brightness and 7, 8, 9 for sway. The two spot checks below, 5 for the brightness
    // amplitude and 9 for the sway length, then fail if fields or waves change places.
    uint32_t v = 1;
    for (auto i : {ZQ_Aurora::kHeightWave, ZQ_Aurora::kBrightnessWave, ZQ_Aurora::kSwayWave}) {
      g.Waves(i).speed.SetValue(v++);
      g.Waves(i).amplitude.SetValue(v++);
      g.Waves(i).length.SetValue(v++);
    }
    // A large direction on purpose: 725 has to come back as 725, not reduced to a smaller range.
    g.SwayDirection().Store(725);
    auto back = RoundTripOf(g);
    ASSERT_TRUE(back);
    expectPainted(*back);
    EXPECT_EQ(back->RayHeight().Value(), 90u);
    EXPECT_EQ(back->Waves(ZQ_Aurora::kBrightnessWave).amplitude.Value(), 5u);
    EXPECT_EQ(back->Waves(ZQ_Aurora::kSwayWave).length.Value(), 9u);
    EXPECT_EQ(back->SwayDirection().Value(), 725u);
  }
}

}  // namespace
