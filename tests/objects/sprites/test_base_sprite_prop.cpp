// The sprite object base: its record in every version (a round trip of
// version 7 and byte fixtures of versions 1 to 3), the legacy pictures of
// version 1 at slide start, opacity, the two clocks, the time line's fade
// of the vertex colour, and the clone's defaults for unusable numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "document/zq_error.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "scene/objects/image_collection.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SetLineValue;
using sprite_test::SpriteScope;
using sprite_test::TestSprites;

// Encodes a w x h picture of one colour, given as ARGB, into PNG bytes that a version 1 record can
// carry.
std::vector<uint8_t> Png(uint32_t w, uint32_t h, uint32_t argb) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  // The cast comes first so that the product is computed in size_t and not in 32 bits.
  p.rgba.resize(size_t(w) * h * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    // The pixel bytes are in the order red, green, blue, alpha, so 0xFFFF0000 is stored as FF 00
    // 00 FF.
    p.rgba[i] = uint8_t(argb >> 16), p.rgba[i + 1] = uint8_t(argb >> 8);
    p.rgba[i + 2] = uint8_t(argb), p.rgba[i + 3] = uint8_t(argb >> 24);
  }
  return gfx::EncodePng(p);
}

TEST(SpriteBase, RecordVersion7RoundTrip) {
  RegisterSceneClasses();
  gfx::RecordingDevice device;
  SpriteScope scope(&device, 1000, 1000);
  // Neighbouring fields get different values where they can, so that two fields swapped between
  // writing and reading would not go unnoticed.
  TestSprites s;
  s.SetName(u"flow");
  s.SetFractions(0.25f, 0.5f, 0.125f, 1.0f);
  s.Speed().SetValue(80u);
  s.SpriteCount().SetValue(12u);
  s.Size().SetValue(33u);
  s.Opacity().SetValue(40u);
  s.BlendMode().SetValue(1);
  s.Color().SetValue(0x123456u);
  s.SetAlphaRange(0.5f, 0.25f, 0.75f);
  s.SetSizeFactors(0.5f, 2.0f);
  s.Image().SetKey({u"common_res.dll", 21});
  s.SecondImage().SetKey({u"common_res.dll", 22});
  s.SetAtlas(4, 12.5f, true);
  s.SetImageKind(2);
  s.FlipVertical().SetValue(1);
  s.FlipHorizontal().SetValue(3);
  s.FrozenGeometry().SetValue(1);
  s.AnimationSpeed().SetValue(250u);

  RoundTrip trip;
  s.Save(trip.writer);
  TestSprites r;
  r.LoadRecord(trip.Reader());
  // Nothing may be left over: a field that is written but not read would shift whatever follows
  // the record in a document.
  EXPECT_EQ(trip.Left(), 0u);
  EXPECT_EQ(r.Name(), u"flow");
  EXPECT_EQ(r.LeftFraction(), 0.25f);
  EXPECT_EQ(r.BottomFraction(), 1.0f);
  EXPECT_EQ(r.Speed().Value(), 80u);
  EXPECT_EQ(r.SpriteCount().Value(), 12u);
  EXPECT_EQ(r.Size().Value(), 33u);
  EXPECT_EQ(r.Opacity().Value(), 40u);
  // Opacity() holds a transparency in percent: 40 leaves 60 percent of 255, which is 153.
  EXPECT_EQ(r.OpacityByte(), 153) << "the transparency is read with its alpha byte";
  EXPECT_EQ(r.BlendMode().Value(), 1);
  EXPECT_EQ(r.Color().Value(), 0x123456u);
  EXPECT_EQ(r.AlphaRate(), 0.5f);
  EXPECT_EQ(r.MinAlpha(), 0.25f);
  EXPECT_EQ(r.MaxAlpha(), 0.75f);
  EXPECT_EQ(r.MinSizeFactor(), 0.5f);
  EXPECT_EQ(r.MaxSizeFactor(), 2.0f);
  EXPECT_EQ(r.Image().Key(), (FileLinkKey{u"common_res.dll", 21}));
  EXPECT_EQ(r.SecondImage().Key(), (FileLinkKey{u"common_res.dll", 22}));
  EXPECT_EQ(r.ReservedValue(), 1u);
  EXPECT_EQ(r.AtlasFrameCount(), 4u);
  EXPECT_EQ(r.AtlasFrameRate(), 12.5f);
  EXPECT_TRUE(r.AnimateAtlas());
  EXPECT_EQ(r.ImageKind(), 2);
  EXPECT_EQ(r.FlipVertical().Value(), 1);
  EXPECT_EQ(r.FlipHorizontal().Value(), 3);
  EXPECT_EQ(r.FrozenGeometry().Value(), 1);
  EXPECT_EQ(r.AnimationSpeed().Value(), 250u);
  // The clone computes the animation factor from the value read.
  TestSprites clone(r);
  EXPECT_FLOAT_EQ(clone.AnimationSpeed().Result(), 2.5f);
}

// The speed has moved between records. Version 1 has it only in the sprite record, version 2 in
// both, and later versions only in the view record.
struct Legacy {
  uint32_t viewSpeed = 50;   // in the view record (version 2)
  uint32_t spriteSpeed = 0;  // in the sprite record (versions 1 and 2)
};

// Where the object record inside the view record lies in a fixture.
struct Tail {
  // Offsets in bytes from the start of the fixture; end is the first byte after the object record.
  size_t begin = 0, end = 0;
};

// A "ZQ_BaseSpriteProp" record of the version as a document holds it.
// A version 1 record may carry a second picture, under resource id 7 of a
// module that is not there.
Bytes SpriteRecord(uint32_t version, const Legacy& speeds, const std::vector<std::vector<uint8_t>>& frames = {},
                   const std::vector<float>& durations = {}, Tail* tail = nullptr,
                   const std::vector<uint8_t>& second = {}) {
  Bytes b;
  b.Header(u"ZQ_BaseSpriteProp", version);
  // The view record's own version decides whether it has a speed: version 1 ends at the flag byte,
  // version 2 goes on with viewSpeed.
  b.Header(u"ZQ_ViewObjCtrl", version == 1 ? 1 : 2).I32(0).I32(1000).I32(0).I32(1000).I32(0).I32(0);
  b.F32(0).F32(1).F32(0).F32(1).U8(0);
  if (version != 1) b.U32(speeds.viewSpeed);
  if (tail) tail->begin = b.Data().size();
  // The object record is written in its oldest form, so its length differs from what the class
  // writes back. That is why its place is noted on both sides.
  b.Header(u"ZQ_ABObj_Constructor", 1).Str(u"old");
  if (tail) tail->end = b.Data().size();
  b.U32(3);  // sprite count
  if (version < 3) b.U32(speeds.spriteSpeed);
  b.U32(40).U32(50).I32(0).U32(0x00FF8000u);
  b.F32(0.5f).F32(0.0f).F32(1.0f).F32(1.0f).F32(1.0f);
  if (version == 1) {
    b.U32(uint32_t(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i) {
      b.I32(0).Str(u"");  // no module: the picture is in the record
      // The last digit of the name is made from the index, which works for up to ten frames.
      b.U32(uint32_t(frames[i].size())).Raw(frames[i]).Str(u"frame" + std::u16string(1, char16_t(u'0' + i)));
    }
    if (second.empty()) {
      // An empty second image takes 16 bytes: the id, the data size and two empty strings of 4
      // bytes each. DamagedLegacyListsFailTheOpening counts on this size.
      b.I32(0).Str(u"").U32(0).Str(u"");  // no second image
    } else {
      b.I32(7).Str(u"pictures.dll").U32(uint32_t(second.size())).Raw(second).Str(u"");
    }
  } else {
    b.Str(u"common_res.dll").U64(31).Str(u"").U64(0);
  }
  b.U32(1).F32(0.0f).U32(1).F32(0.0f).U8(0);
  if (version == 1) {
    // The durations have a count of their own, separate from the frame count, and are the last
    // thing in a version 1 record.
    b.U32(uint32_t(durations.size()));
    for (float d : durations) b.F32(d);
  }
  // Each version only appends to the one before it, so the tests add up: version 7 passes all four
  // and version 3 none.
  if (version >= 4) b.I32(1);
  if (version >= 5) b.I32(1).I32(0);
  if (version >= 6) b.I32(1);
  if (version >= 7) b.U32(150);
  return b;
}

TEST(SpriteBase, Version1FramesBecomeTheImageAtSlideStart) {
  gfx::RecordingDevice device;
  SpriteScope scope(&device);
  FixtureReader r(SpriteRecord(1, {50, 100}, {Png(8, 4, 0xFFFF0000), Png(8, 4, 0xFF0000FF)}, {0.04f, 0.04f}));
  TestSprites read;
  read.LoadRecord(r.ar);
  ASSERT_EQ(r.in.BytesLeft(), 0u) << "the durations end the record";
  // The 50 passed as view speed is not in a version 1 record at all, so 100 can only come from the
  // sprite record.
  EXPECT_EQ(read.Speed().Value(), 100u) << "the sprite record carries the speed";
  EXPECT_EQ(read.SpriteCount().Value(), 3u);
  EXPECT_EQ(read.Size().Value(), 40u);
  // A transparency of 50 percent leaves 127.5 of 255, which is cut to 127.
  EXPECT_EQ(read.OpacityByte(), 127);
  EXPECT_EQ(read.LegacyImages().size(), 2u);
  EXPECT_EQ(read.LegacyDurations(), (std::vector<float>{0.04f, 0.04f}));
  EXPECT_TRUE(read.Image().Name().empty());
  EXPECT_EQ(read.ImageKind(), 0) << "later fields keep their defaults";

  // Making the render object stands for the slide start. The checks that follow look at the
  // control it holds, where the legacy lists must be empty and an image link must have taken their
  // place.
  auto obj = MakeObj(read);
  const ZQ_BaseSpriteProp& c = obj->Control();
  ASSERT_FALSE(c.Image().Name().empty());
  EXPECT_TRUE(c.LegacyImages().empty());
  EXPECT_TRUE(c.LegacyDurations().empty());
  EXPECT_TRUE(c.SecondImage().Name().empty()) << "no second image without a resource id";
  const TextureSet& set = scope.manager.GetTextureSet(c.Image());
  // Both frames go into one texture set under a single link, with a duration for each.
  ASSERT_EQ(set.textures.size(), 2u);
  EXPECT_TRUE(set.textures[0] && set.textures[1]);
  EXPECT_EQ(set.durations, (std::vector<float>{0.04f, 0.04f}));
  EXPECT_EQ(obj->TextureFrames().textures.size(), 2u) << "the render object draws those frames";
  EXPECT_EQ(obj->FrameTexture(), set.textures[0]);
  // The aspect is height over width, 4 / 8. With size 40 the sprite is 40 wide and 20 high, so
  // half its height is 10.
  EXPECT_FLOAT_EQ(set.aspect, 0.5f);
  EXPECT_FLOAT_EQ(obj->Sprites().front().halfHeight, 10.0f) << "size 40, aspect 0.5";

  // Saved again, the object keeps its pictures.
  RegisterSceneClasses();
  RoundTrip trip;
  read.Save(trip.writer);
  TestSprites again;
  again.LoadRecord(trip.Reader());
  EXPECT_FALSE(again.Image().Name().empty());
  // The set is looked up in the same manager, through the link that was saved, so the link read
  // back must lead to the converted frames and their durations.
  EXPECT_EQ(scope.manager.GetTextureSet(again.Image()).durations, (std::vector<float>{0.04f, 0.04f}));

  // A second picture with a resource id becomes the second image, drawn
  // from the picture the record carries.
  FixtureReader withSecond(SpriteRecord(1, {50, 100}, {Png(8, 4, 0xFFFF0000)}, {0.04f}, nullptr, Png(4, 4, 0xFF00FF00)));
  TestSprites second;
  second.LoadRecord(withSecond.ar);
  ASSERT_EQ(withSecond.in.BytesLeft(), 0u);
  auto secondObj = MakeObj(second);
  // The id and the module name stored beside the second picture become its link. Unlike the
  // frames, which have id 0 and no module, it keeps the identity it came with.
  EXPECT_EQ(secondObj->Control().SecondImage().Key(), (FileLinkKey{u"pictures.dll", 7}));
  const TextureRef& secondTexture = secondObj->GetSecondTexture();
  ASSERT_TRUE(secondTexture);
  // The second picture is 4 wide and the frame 8, so the width tells which of the two was decoded.
  EXPECT_EQ(secondTexture->Width(), 4u);
  // The set must hold the very texture that the object returned, since the comparison is between
  // pointers and not pictures.
  EXPECT_EQ(scope.manager.GetTextureSet(secondObj->Control().SecondImage()).textures,
            (std::vector<TextureRef>{secondTexture}));
  RoundTrip secondTrip;
  second.Save(secondTrip.writer);
  TestSprites secondAgain;
  secondAgain.LoadRecord(secondTrip.Reader());
  EXPECT_EQ(secondAgain.SecondImage().Key(), (FileLinkKey{u"pictures.dll", 7})) << "saved with it";
}

TEST(SpriteBase, SpeedComesFromTheSpriteRecordBeforeVersion3) {
  // In version 2 both records carry a speed, 70 in the view record and 60 in the sprite record,
  // and the sprite record must win. Version 3 has no speed there, so the view record's 70 stays.
  const struct {
    uint32_t version;
    Legacy speeds;
    uint32_t expected;
  } cases[] = {
      {2, {70, 60}, 60},
      {3, {70, 0}, 70},
  };
  for (const auto& c : cases) {
    FixtureReader r(SpriteRecord(c.version, c.speeds));
    TestSprites read;
    read.LoadRecord(r.ar);
    // A version that reads one field too many or too few is caught here, even if the values
    // checked below happen to be right.
    EXPECT_EQ(r.in.BytesLeft(), 0u) << c.version;
    EXPECT_EQ(read.Speed().Value(), c.expected) << c.version;
    EXPECT_EQ(read.Image().Key(), (FileLinkKey{u"common_res.dll", 31})) << c.version;
    EXPECT_TRUE(read.LegacyImages().empty());
    EXPECT_EQ(read.AnimationSpeed().Value(), 100u) << "no animation speed before version 7";
  }
}

TEST(SpriteBase, Version7FromBytesAndWrittenBackByteForByte) {
  gfx::RecordingDevice device;
  // The scene measures 1000 x 1000 because the fixture's rectangle runs from 0 to 1000 in pixels
  // of such a scene, and the same numbers must be written back.
  SpriteScope scope(&device, 1000, 1000);
  Tail tail;
  const Bytes fixture = SpriteRecord(7, {60, 0}, {}, {}, &tail);
  FixtureReader r(fixture);
  TestSprites read;
  read.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(read.Speed().Value(), 60u);
  EXPECT_EQ(read.ImageKind(), 1);
  EXPECT_EQ(read.FlipVertical().Value(), 1);
  EXPECT_EQ(read.FlipHorizontal().Value(), 0);
  EXPECT_EQ(read.FrozenGeometry().Value(), 1);
  EXPECT_EQ(read.AnimationSpeed().Value(), 150u);
  EXPECT_EQ(read.AlphaRate(), 0.5f);
  EXPECT_EQ(read.Color().Value(), 0x00FF8000u);

  // Written back: everything but the object record (written at its newest
  // version) is the fixture's.
  RegisterSceneClasses();
  RoundTrip trip;
  read.SaveRecord(trip.writer);
  const std::vector<uint8_t>& out = trip.out.Bytes();
  const std::vector<uint8_t>& in = fixture.Data();
  // The part behind the object record is measured from the end, because the two object records
  // differ in length and offsets from the start no longer match after them.
  const size_t after = in.size() - tail.end;
  // This has to stop the test: with a shorter output the iterators below would point outside the
  // vector.
  ASSERT_GE(out.size(), tail.begin + after);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + std::ptrdiff_t(tail.begin)),
            std::vector<uint8_t>(in.begin(), in.begin() + std::ptrdiff_t(tail.begin)));
  EXPECT_EQ(std::vector<uint8_t>(out.end() - std::ptrdiff_t(after), out.end()),
            std::vector<uint8_t>(in.end() - std::ptrdiff_t(after), in.end()));
}

TEST(SpriteBase, DamagedLegacyListsFailTheOpening) {
  // Case 0 damages the frame count and case 1 the duration count.
  for (int which : {0, 1}) {
    // With no frames and no durations both counts are 0, and each lies at a fixed distance from
    // the end of the record.
    Bytes b = SpriteRecord(1, {50, 50});
    std::vector<uint8_t> bytes = b.Data();
    // The frame count (before the empty second image of 16 bytes, the atlas
    // fields of 17 and the duration count) or the duration count (the last
    // four bytes) claims more than the record holds.
    const size_t at = which == 0 ? bytes.size() - 4 - 17 - 16 - 4 : bytes.size() - 4;
    // The bytes are little-endian and make 0x7FFFFFFF, about two thousand million entries. The
    // count has to be refused as a format error; an exception of another type, such as a failed
    // allocation, would get past the catch and fail the test.
    bytes[at] = 0xFF, bytes[at + 1] = 0xFF, bytes[at + 2] = 0xFF, bytes[at + 3] = 0x7F;
    Bytes damaged;
    damaged.Raw(bytes);
    FixtureReader r(damaged);
    TestSprites s;
    try {
      s.LoadRecord(r.ar);
      ADD_FAILURE() << "read a list that cannot be in the record " << which;
    } catch (const ZQ_Error& e) {
      EXPECT_EQ(e.Message(), u"Cannot open file: Wrong file format.") << which;
    }
  }
}

TEST(SpriteBase, TransparencyGivesTheAlphaByte) {
  // 50 percent gives 127.5, cut to 127. From 100 upwards the alpha stays 0; an unsigned 100 - 101
  // would wrap round to a huge number instead.
  const struct {
    uint32_t percent;
    uint8_t alpha;
  } cases[] = {{0, 255}, {50, 127}, {100, 0}, {101, 0}, {250, 0}};
  for (const auto& c : cases) {
    TestSprites s;
    s.Opacity().SetValue(c.percent);
    s.Color().SetValue(0x00332211u);
    EXPECT_EQ(s.OpacityByte(), c.alpha) << c.percent;
    // The stored colour has red in its lowest byte and the packed one has it in bits 16 to 23, so
    // 0x332211 turns into 0x112233.
    EXPECT_EQ(s.PackedColor(1.0f), uint32_t(c.alpha) << 24 | 0x112233u) << c.percent;
    SpriteParticle p;
    // A new sprite takes its colour from the setup, which must agree with OpacityByte().
    p.InitState(s.MakeSpriteSetup());
    EXPECT_EQ(p.color >> 24, c.alpha) << c.percent;
  }
  TestSprites s;
  EXPECT_EQ(s.PackedColor(0.5f) >> 24, 127u);
  EXPECT_EQ(s.PackedColor(2.0f) >> 24, 255u) << "clamped, not wrapped";
  // A NaN fails every comparison, so a plain clamp could let it through, and converting it to an
  // integer is undefined in C++. It has to come out as 0.
  EXPECT_EQ(s.PackedColor(std::numeric_limits<float>::quiet_NaN()) >> 24, 0u);
}

TEST(SpriteBase, TimeGoingBackStepsTheObjectClockOnlyByTheAbsoluteStep) {
  TestSprites s;
  s.Speed().SetValue(100u);  // factor 2
  // 0.125 is exact in binary, so the loop does reach 10.0. Its 80 steps all lie below the limit of
  // 0.2 s and count in full.
  for (float t = 0.125f; t <= 10.0f; t += 0.125f) s.StepTime(t);
  const double object = s.ClockTotal(), animation = s.AnimationClock();
  EXPECT_NEAR(animation, 10.0, 1e-5);
  s.StepTime(5.0f);
  // The jump from 10 to 5 is 5 s long in absolute terms, is limited to 0.2 s and then doubled by
  // the speed factor: 0.4. The animation clock does not move at all.
  EXPECT_NEAR(s.ClockTotal() - object, 0.2 * 2.0, 1e-6);
  EXPECT_EQ(s.AnimationClock(), animation);
  s.StepTime(5.125f);
  // The time that went back is the new base, so the step is 5.125 - 5.0.
  EXPECT_NEAR(s.AnimationClock() - animation, 0.125, 1e-6);
  s.AnimationSpeed().SetValue(50u);
  s.StepTime(5.25f);
  // Half speed adds 0.0625 for a step of 0.125 s, on top of the 0.125 already counted.
  EXPECT_NEAR(s.AnimationClock() - animation, 0.1875, 1e-6) << "animation speed 50 is half speed";
}

TEST(SpriteBase, TheTimeLineFadesTheVertexAlphaOnly) {
  TestSprites s;
  // With no test time line set, the colour passes through unchanged.
  EXPECT_EQ(s.GetVertexColor(0xFFAABBCCu), 0xFFAABBCCu);
  SetLineValue(s, 0.5f);
  // 255 times 0.5 is 127.5, cut to 0x7F; the three colour bytes stay as they are.
  EXPECT_EQ(s.GetVertexColor(0xFFAABBCCu), 0x7FAABBCCu);
  s.Timing().Effect().SetValue(1);
  EXPECT_EQ(s.GetVertexColor(0xFFAABBCCu), 0x7FAABBCCu) << "whatever the effect mode";
  SetLineValue(s, 0.0f);
  EXPECT_EQ(s.GetVertexColor(0xFF102030u), 0x00102030u);
  SetLineValue(s, 3.0f);
  // 0x80 times 3 is 384 and ends at 255. Limiting the line value to 1 beforehand would have given
  // 0x80, so the limit applies to the product.
  EXPECT_EQ(s.GetVertexColor(0x80102030u), 0xFF102030u) << "clamped";
}

TEST(SpriteBase, CloneGivesUnusableNumbersTheirDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  TestSprites s;
  // The setters accept these values as they are, and the copy constructor is where they are
  // replaced. The replacement differs by field: 0 for the rate and the lower alpha, 1 for the
  // upper alpha and the size factors.
  s.SetAlphaRange(nan, inf, -inf);
  s.SetSizeFactors(nan, inf);
  s.SetAtlas(0, nan, true);
  TestSprites c(s);
  EXPECT_EQ(c.AlphaRate(), 0.0f);
  EXPECT_EQ(c.MinAlpha(), 0.0f);
  EXPECT_EQ(c.MaxAlpha(), 1.0f);
  EXPECT_EQ(c.MinSizeFactor(), 1.0f);
  EXPECT_EQ(c.MaxSizeFactor(), 1.0f);
  EXPECT_EQ(c.AtlasFrameRate(), 0.0f);
  // An atlas of 0 frames counts as 1.
  EXPECT_EQ(c.AtlasFrames(), 1u);
  // With the frame count taken as 1, the next frame is 0 again; a remainder by the stored 0 would
  // be undefined.
  EXPECT_EQ(c.NextFrame(0), 0);
  EXPECT_EQ(c.GetPreviewImage(false).scale, 1.0f);
  c.SetAtlas(3, 1.0f, true);
  EXPECT_EQ(c.NextFrame(0), 1);
  EXPECT_EQ(c.NextFrame(2), 0);
  // -5 + 1 is -4, whose remainder by 3 is -1 in C++; it has to be brought up to 2 before it can
  // serve as an index.
  EXPECT_EQ(c.NextFrame(-5), 2) << "never a negative frame";
  // With three frames in the atlas the preview's scale is a third, so it depends on the frame
  // count.
  EXPECT_FLOAT_EQ(c.GetPreviewImage(false).scale, 1.0f / 3.0f);
}

TEST(SpriteBase, EditorHooks) {
  TestSprites s;
  s.Image().SetKey({u"common_res.dll", 9});
  s.Color().SetValue(0x0000FFu);
  EXPECT_FALSE(s.IsExportGroupFull(10));
  // The limit lies between 10 and 11: a count of 10 still passes.
  EXPECT_TRUE(s.IsExportGroupFull(11));
  ImageCollection images;
  s.CollectImages(images);
  // Only the first image was given a key, and the unset second one must not add an entry.
  ASSERT_EQ(images.Images().size(), 1u);
  EXPECT_EQ(images.Images()[0].link.Key(), s.Image().Key());
  EXPECT_EQ(images.Images()[0].color, 0x0000FFu);
  // The preview points at the control's own link instead of a copy, so it must not be used after
  // the control is gone.
  EXPECT_EQ(s.GetPreviewImage(false).link, &s.Image());
  EXPECT_EQ(s.GetKind(), 3);
}

}  // namespace
