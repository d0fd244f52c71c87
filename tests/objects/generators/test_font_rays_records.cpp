// The records of the animated font and the radial rays: hand-written bytes
// of each, read by its class name with the other class's record after it
// (which must read intact), written back byte for byte and cut at every
// byte; counts larger than the bytes left; a round trip of each class with
// every value away from its default.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/zq_error.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/radial_rays.h"
#include "painted_test_util.h"
#include "tests/common/truncation_check.h"

namespace {

using math::Vec3;

const FileLinkKey kGlyphH{u"h.png", 11}, kGlyphI{u"i.png", 12};

// The static generator's block at a position, then the textured record
// (these links, no effect link, the colour, blend mode 0) and the
// generator base's with these origins.
Bytes& StaticTail(Bytes& b, Vec3 position, const std::vector<Vec3>& origins, const std::vector<FileLinkKey>& links = {},
                  uint32_t colour = 0x00FFFFFFu, uint32_t transparency = 0) {
  b.Header(u"ZQ_StaticGenerator", 1).F32(position.x).F32(position.y).F32(position.z);
  b.Header(u"ZQ_TexParticleGenerator", 3).U32(uint32_t(links.size()));
  for (const FileLinkKey& k : links) b.Str(k.name).U64(uint64_t(int64_t(k.id)));
  b.Str(u"").U64(0);
  b.U32(colour).U32(transparency).U32(0x00FFFFFFu).U32(0);
  b.I32(0).I32(0).I32(0).I32(0);
  b.Header(u"ZQ_ParticleGenerator", 3).U32(uint32_t(origins.size()));
  for (const Vec3& o : origins) b.F32(o.x).F32(o.y).F32(o.z);
  b.U32(0).U32(0).U32(0).U32(0).I32(0);
  return ObjectRecord(b);
}

// "Hi" in two glyphs of two pictures at 400 and 440.
Bytes FontV1() {
  Bytes b;
  b.Header(u"ZQ_AnimatedFont", 1).Str(u"Hi").U32(100).U32(50).U32(7).U32(8).U32(9).I32(-3);
  b.U32(2).U16(u'H').Str(kGlyphH.name).U64(11).U16(u'i').Str(kGlyphI.name).U64(12);
  b.U32(2).Str(kGlyphH.name).U64(11).Str(kGlyphI.name).U64(12);
  return StaticTail(b, Vec3(400, 300, 0), {Vec3(400, 300, 0), Vec3(440, 300, 0)});
}

// Eight jittered rays of texture set 1 swinging, fading to 0.4.
Bytes RaysV1() {
  Bytes b;
  b.Header(u"ZQ_RadialRays", 1).U32(200).U32(20).U32(8).I32(1).I32(1).U32(77);
  b.U32(50).U32(25).I32(2).U32(60).U32(50);
  return StaticTail(b, Vec3(960, 540, 0), {}, {{u"ray_a.png", 1}, {u"ray_b.png", 2}}, 0x000080FFu, 20);
}

Bytes Joined(const Bytes& first, const Bytes& second) {
  Bytes b;
  b.Raw(first.Data()).Raw(second.Data());
  return b;
}

struct FontRaysRecords : ::testing::Test {
  FontRaysRecords() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }

  // The next record of the stream, as T.
  template <class T>
  static std::unique_ptr<T> Next(ArchiveHolder& ar) {
    std::unique_ptr<ZQ_ABObj_Constructor> read = ar.ReadSceneObject();
    if (!dynamic_cast<T*>(read.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(read.release()));
  }

  // Written by the object, then read back as T to the end.
  template <class T>
  static std::unique_ptr<T> WrittenAndRead(const T& object, std::vector<uint8_t>* bytes = nullptr) {
    RoundTrip rt;
    EXPECT_TRUE(object.Save(rt.writer));
    if (bytes) *bytes = rt.out.Bytes();
    std::unique_ptr<T> back = Next<T>(rt.Reader());
    EXPECT_EQ(rt.Left(), 0u);
    return back;
  }
};

void ExpectFontV1(const ZQ_AnimatedFont& font) {
  EXPECT_EQ(font.Text().Value(), u"Hi");
  EXPECT_EQ(font.FrameSpeed().Value(), 100u);
  EXPECT_FLOAT_EQ(static_cast<ZQ_AnimatedFont&>(*font.Clone()).FrameSpeed().Result(), 1.0f)
      << "the running copy computes the speed stored quietly";
  EXPECT_FLOAT_EQ(font.FontScale().Result(), 0.5f);
  EXPECT_EQ(font.ExtraValue(0).Value(), 7u);
  EXPECT_EQ(font.ExtraValue(1).Value(), 8u);
  EXPECT_EQ(font.ExtraValue(2).Value(), 9u);
  EXPECT_EQ(font.ExtraInt().Value(), -3);
  ASSERT_EQ(font.GlyphMap().size(), 2u);
  EXPECT_EQ(font.GlyphMap().at(u'H'), kGlyphH);
  EXPECT_EQ(font.GlyphMap().at(u'i'), kGlyphI);
  ASSERT_EQ(font.GlyphImages().size(), 2u);
  EXPECT_EQ(font.GlyphImages()[1].Key(), kGlyphI);
  EXPECT_EQ(font.Position().Value(), Vec3(400, 300, 0));
  ASSERT_EQ(font.Origins().size(), 2u);
  EXPECT_EQ(font.Origins()[1].position, Vec3(440, 300, 0));
  EXPECT_TRUE(font.ImageLinks().empty());
  EXPECT_TRUE(font.KeepGuid());
}

void ExpectRaysV1(const ZQ_RadialRays& rays) {
  EXPECT_EQ(rays.RayLength().Value(), 200u);
  EXPECT_EQ(rays.RayWidth().Value(), 20u);
  EXPECT_EQ(rays.RayCount().Value(), 8u);
  EXPECT_EQ(rays.TextureIndex().Value(), 1);
  EXPECT_EQ(rays.JitterSwitch().Value(), 1);
  EXPECT_EQ(rays.Seed().Value(), 77u);
  EXPECT_FLOAT_EQ(rays.Jitter().Result(), 0.5f);
  EXPECT_EQ(rays.RotationSpeed().Value(), 25u);
  EXPECT_FLOAT_EQ(static_cast<ZQ_RadialRays&>(*rays.Clone()).RotationSpeed().Result(), 0.5f);
  EXPECT_EQ(rays.RotationMode().Value(), 2);
  EXPECT_NEAR(rays.FadeFloor().Result(), 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(rays.SwingAmplitude().Result(), 1.0f);
  EXPECT_EQ(rays.Rotation(), math::Matrix::Identity());
  EXPECT_EQ(rays.Position().Value(), Vec3(960, 540, 0));
  ASSERT_EQ(rays.ImageLinks().size(), 2u);
  EXPECT_EQ(rays.ImageLinks()[1].Key(), (FileLinkKey{u"ray_b.png", 2}));
  EXPECT_EQ(rays.Colour().Color().Value(), 0x000080FFu);
  EXPECT_EQ(rays.Colour().Alpha(), 204) << "transparency 20";
}

// The record with the other class's after it in the stream: both read
// intact and to the end, the first is written back byte for byte, and
// every cut of it fails.
template <class First, class Second>
void ExpectRecordThenNext(const Bytes& record, const Bytes& next, void (*expectFirst)(const First&),
                          void (*expectSecond)(const Second&)) {
  const Bytes both = Joined(record, next);
  FixtureReader f(both);
  auto read = FontRaysRecords::Next<First>(f.ar);
  ASSERT_TRUE(read);
  expectFirst(*read);
  auto after = FontRaysRecords::Next<Second>(f.ar);
  ASSERT_TRUE(after);
  expectSecond(*after);
  EXPECT_EQ(f.in.BytesLeft(), 0u);

  std::vector<uint8_t> written;
  ASSERT_TRUE(FontRaysRecords::WrittenAndRead(*read, &written));
  EXPECT_EQ(written, record.Data()) << "written back byte for byte";
  ExpectEveryTruncationFails(record);
}

TEST_F(FontRaysRecords, AFontOfVersion1ThenTheNextObject) {
  ExpectRecordThenNext<ZQ_AnimatedFont, ZQ_RadialRays>(FontV1(), RaysV1(), ExpectFontV1, ExpectRaysV1);
}

TEST_F(FontRaysRecords, RaysOfVersion1ThenTheNextObject) {
  ExpectRecordThenNext<ZQ_RadialRays, ZQ_AnimatedFont>(RaysV1(), FontV1(), ExpectRaysV1, ExpectFontV1);
}

TEST_F(FontRaysRecords, FontCountsLargerThanTheBytesLeftFail) {
  const struct {
    const char* what;
    uint32_t glyphs, images;
  } cases[] = {{"glyph map", 0x10000000u, 0}, {"glyph images", 0, 0x10000000u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b;
    b.Header(u"ZQ_AnimatedFont", 1).Str(u"").U32(1).U32(100).U32(0).U32(0).U32(0).I32(0);
    b.U32(c.glyphs).U32(c.images);
    StaticTail(b, Vec3(), {});
    FixtureReader f(b);
    EXPECT_THROW(f.ar.ReadSceneObject(), ZQ_Error);
  }
}

// Every value set away from its default, then written and read back.
TEST_F(FontRaysRecords, EachClassRoundTrips) {
  {
    ZQ_AnimatedFont font;
    font.Text().Store(u"abc");
    font.FrameSpeed().SetValue(40u);
    font.FontScale().SetValue(150u);
    for (int i = 0; i < 3; ++i) font.ExtraValue(i).Store(unsigned(20 + i));
    font.ExtraInt().Store(-9);
    font.GlyphMap()[u'a'] = {u"a.png", 1};
    font.GlyphMap()[u'c'] = {u"c.png", 3};
    font.GlyphImages() = {ZQ_ImageFileLink(FileLinkKey{u"a.png", 1}), ZQ_ImageFileLink(FileLinkKey{u"c.png", 3})};
    font.Position().Store(Vec3(1, 2, 3));
    font.Origins() = {PointAt(5, 6), PointAt(7, 8)};
    auto back = WrittenAndRead(font);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text().Value(), u"abc");
    EXPECT_EQ(back->FrameSpeed().Value(), 40u);
    EXPECT_FLOAT_EQ(back->FontScale().Result(), 1.5f);
    EXPECT_EQ(back->ExtraValue(2).Value(), 22u);
    EXPECT_EQ(back->ExtraInt().Value(), -9);
    EXPECT_EQ(back->GlyphMap(), font.GlyphMap());
    ASSERT_EQ(back->GlyphImages().size(), 2u);
    EXPECT_EQ(back->GlyphImages()[1].Key(), (FileLinkKey{u"c.png", 3}));
    EXPECT_EQ(back->Position().Value(), Vec3(1, 2, 3));
    ASSERT_EQ(back->Origins().size(), 2u);
    EXPECT_EQ(back->Origins()[1].position, Vec3(7, 8, 0));
  }
  {
    ZQ_RadialRays rays;
    rays.RayLength().Store(11);
    rays.RayWidth().Store(12);
    rays.RayCount().Store(13);
    rays.TextureIndex().Store(-2);
    rays.JitterSwitch().Store(5);
    rays.Seed().Store(0xDEADBEEFu);
    rays.Jitter().SetValue(30u);
    rays.RotationSpeed().SetValue(70u);
    rays.RotationMode().Store(1);
    rays.FadeFloor().SetValue(90u);
    rays.SwingAmplitude().SetValue(40u);
    rays.Position().Store(Vec3(4, 5, 6));
    auto back = WrittenAndRead(rays);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->RayLength().Value(), 11u);
    EXPECT_EQ(back->RayWidth().Value(), 12u);
    EXPECT_EQ(back->RayCount().Value(), 13u);
    EXPECT_EQ(back->TextureIndex().Value(), -2);
    EXPECT_EQ(back->JitterSwitch().Value(), 5);
    EXPECT_EQ(back->Seed().Value(), 0xDEADBEEFu);
    EXPECT_EQ(back->Jitter().Value(), 30u);
    EXPECT_EQ(back->RotationSpeed().Value(), 70u);
    EXPECT_EQ(back->RotationMode().Value(), 1);
    EXPECT_EQ(back->FadeFloor().Value(), 90u);
    EXPECT_FLOAT_EQ(back->SwingAmplitude().Result(), 0.8f);
    EXPECT_EQ(back->Position().Value(), Vec3(4, 5, 6));
  }
}

}  // namespace
