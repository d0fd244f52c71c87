// The pattern brushes and the background copy on the recording device: the
// pattern's tiling by picture and pattern size, scale, turn and flips, its
// fading with the time line, its frames played by the clock, a pattern
// without a picture; the background copy's offset; the records (the
// wrapping pattern brush with both its tags) as byte fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/pattern/pattern_effects.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effect_recording.h"

namespace {

// Checks the pattern brush and the background copy without pixels, by reading back the technique,
// floats and textures that each draw hands to the recording device. A test usually puts a texture
// set into the document's tables, sets up an effect, and only then builds the render object, which
// carries its own brush with its own clock and frame index. AdvanceTime moves that clock and a
// draw then shows the resulting state. The second half feeds hand-built byte records through the
// reader, compares what Save writes with the expected bytes, and checks that the reader registry
// knows the three type names.
class Pattern : public EffectRecording {
 protected:
  // The document holds a w x h pattern of `frames` frames, `seconds` each,
  // under the link.
  TextureSet& HoldPattern(const FileLinkKey& key, uint32_t w, uint32_t h, size_t frames = 1,
                          std::vector<float> durations = {}) {
    // Indexing the table makes the entry if the key is new. A second call under the same key works
    // on the same set, which is why the textures are cleared first: the loops below hold several
    // patterns in turn under one key, and leftovers would raise the texture count that the frame
    // index wraps by.
    TextureSet& set = scope.manager.Tables().textureSets[key];
    set.textures.clear();
    for (size_t i = 0; i < frames; ++i) set.textures.push_back(device.CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8));
    set.durations = std::move(durations);
    // The size is stored apart from the textures, so a test can hold a set with a texture but no
    // width, or a size but no texture.
    set.width = w;
    set.height = h;
    return set;
  }

  // The same link that PatternFields writes into the byte records.
  const FileLinkKey kPatternKey{u"patterns.dll", 12};
};

TEST_F(Pattern, Defaults) {
  ZQ_PatternBrush fx;
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 78}));
  EXPECT_EQ(fx.Speed().Value(), 50u);
  // Speed counts in fiftieths, so the default 50 runs the clock at 1.0, while the pattern scale is
  // a percentage and 100 gives 1.0.
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 1.0f);
  EXPECT_EQ(fx.PatternScale().Value(), 100u);
  EXPECT_FLOAT_EQ(fx.PatternScale().Result(), 1.0f);
  fx.OffsetX().SetValue(50);
  fx.OffsetY().SetValue(25);
  // Both offsets are percentages, but only the horizontal one changes sign on the way out: 50
  // gives -0.5, while 25 vertically gives +0.25.
  EXPECT_FLOAT_EQ(fx.OffsetX().Result(), -0.5f);
  EXPECT_FLOAT_EQ(fx.OffsetY().Result(), 0.25f);
  ZQ_BackgroundCopy copy;
  EXPECT_EQ(copy.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 75}));
}

// The expected numbers assume a 1280 x 720 picture. A 256 x 256 pattern at scale 1 repeats 1280 /
// 256 = 5 times across and 720 / 256 = 2.8125 times down; doubling the scale halves both counts.
TEST_F(Pattern, TilesByPictureAndPatternSizeScaleTurnAndFlips) {
  const struct {
    uint32_t w, h;  // the pattern's size
    unsigned scale, angle;
    int flipH, flipV;
    // Two rows of two: the first is multiplied by the repeats across, the second by the repeats
    // down. Unturned, only the diagonal is filled. At 90 degrees the cosines vanish and the sines
    // leave 5 and -2.8125 off the diagonal. A flip negates its own row.
    std::vector<float> transform;
  } cases[] = {
      {256, 256, 100, 0, 0, 0, {5, 0, 0, 2.8125f}},
      {256, 256, 100, 0, 1, 0, {-5, 0, 0, 2.8125f}},
      {256, 256, 100, 0, 0, 1, {5, 0, 0, -2.8125f}},
      {256, 256, 100, 90, 0, 0, {0, 5, -2.8125f, 0}},
      {256, 256, 100, 450, 0, 0, {0, 5, -2.8125f, 0}},  // reduced mod 360
      {256, 256, 200, 0, 0, 0, {2.5f, 0, 0, 1.40625f}},
      {256, 256, 0, 0, 0, 0, {500, 0, 0, 281.25f}},  // a zero zoom counts as 0.01
      {512, 256, 100, 0, 0, 0, {2.5f, 0, 0, 2.8125f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale << " angle " << c.angle
                                    << " flips " << c.flipH << c.flipV);
    // Held anew for each case because the size changes; the reference stays in use below to
    // compare the bound texture with the one created here.
    TextureSet& set = HoldPattern(kPatternKey, c.w, c.h);
    ZQ_PatternBrush fx;
    fx.PatternImage().SetKey(kPatternKey);
    fx.PatternScale().SetValue(c.scale);
    fx.Angle().SetValue(c.angle);
    fx.FlipHorizontal().SetValue(c.flipH);
    fx.FlipVertical().SetValue(c.flipV);
    fx.OffsetX().SetValue(50);
    auto object = fx.CreateRenderObject();
    const gfx::RecordedDraw d = DrawSingle(*object);
    EXPECT_EQ(d.effect, "common_res.dll:78");
    EXPECT_EQ(d.technique, "Main");
    EXPECT_FALSE(d.indexed) << "the picture quad";
    ExpectFloats(d.effectFloats.at("coord_transf"), c.transform, 1e-5f);
    // Two parameters differ only in case: "scale" is the pattern's own width over height, 2 for
    // the 512 x 256 case, and "Scale" further down is that of the picture, 1280 / 720.
    ExpectFloats(d.effectFloats.at("scale"), {float(c.w) / float(c.h), 1.0f}, 0.0f);
    ExpectFloats(d.effectFloats.at("offset"), {-0.5f, 0.0f}, 0.0f);
    ExpectFloats(d.effectFloats.at("mix_color"), {1, 1, 1, 1}, 0.0f);
    ExpectFloats(d.effectFloats.at("Scale"), {1280.0f / 720.0f, 1.0f}, 1e-5f);
    // Compared by identity, so a different texture of the same size would fail.
    EXPECT_EQ(d.effectTextures.at("Pattern"), set.textures[0]);
    EXPECT_EQ(d.effectTextures.count("Mask"), 1u);
  }
}

TEST_F(Pattern, FadesWithTheTimeLineWhenTheObjectSaysSo) {
  HoldPattern(kPatternKey, 256, 256);
  for (int effect : {0, 1}) {
    SCOPED_TRACE(effect);
    ZQ_PatternBrush fx;
    fx.PatternImage().SetKey(kPatternKey);
    // Using the background selects the "MainFX" technique; the tiling test leaves it at its
    // default and gets "Main".
    fx.BackgroundUse().SetValue(1);
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.25f));
    fx.Timing().Effect().SetValue(effect);
    auto object = fx.CreateRenderObject();
    object->AdvanceTime(0.0f);
    const gfx::RecordedDraw d = DrawSingle(*object);
    EXPECT_EQ(d.technique, "MainFX");
    // The time line's value reaches only the alpha of the mix colour, and only when the timing's
    // effect is 1. With effect 0 the same 0.25 is ignored and the pattern stays opaque.
    ExpectFloats(d.effectFloats.at("mix_color"), {1, 1, 1, effect == 1 ? 0.25f : 1.0f}, 0.0f);
  }
}

TEST_F(Pattern, FramesFollowTheClockOneAtATime) {
  // Three frames of 0.5 s at speed 1: each shows until the clock is more
  // than 0.5 past its switch, then the next, then the first again.
  const TextureSet& set = HoldPattern(kPatternKey, 64, 64, 3, {0.5f, 0.5f, 0.5f});
  ZQ_PatternBrush fx;
  fx.PatternImage().SetKey(kPatternKey);
  auto object = fx.CreateRenderObject();
  // The frame index lives in the render object's own brush, not in fx, so it has to be read from
  // here and is valid only as long as the object.
  const ZQ_PatternBrush& copy = CopyOf<ZQ_PatternBrush>(*object);
  const struct {
    float t;
    uint32_t frame;
  } steps[] = {{0.0f, 0}, {0.2f, 0}, {0.4f, 0},  {0.45f, 0}, {0.55f, 1}, {0.75f, 1}, {0.95f, 1},
               {1.1f, 2}, {1.3f, 2}, {1.5f, 2}, {1.65f, 0}, {1.85f, 0}};
  // The sample times keep clear of the switching moments, such as 0.45 and 0.55 around the first,
  // so float rounding cannot decide a frame. The index and the texture actually bound are checked
  // separately.
  for (const auto& s : steps) {
    object->AdvanceTime(s.t);
    EXPECT_EQ(copy.FrameIndex(), s.frame) << "at " << s.t;
    EXPECT_EQ(DrawSingle(*object).effectTextures.at("Pattern"), set.textures[s.frame]) << "at " << s.t;
  }
  // A restart on frame 2 keeps the frame; the switch comes back with the
  // clock, so the next frame follows half a second later.
  auto restarted = fx.CreateRenderObject();
  PlayTo(*restarted, 1.3f);
  // Fatal, because the steps after the restart mean nothing unless the play really stopped on
  // frame 2.
  ASSERT_EQ(CopyOf<ZQ_PatternBrush>(*restarted).FrameIndex(), 2u);
  restarted->Restart();
  const struct {
    float t;
    uint32_t frame;
  } again[] = {{0.0f, 2}, {0.2f, 2}, {0.4f, 2}, {0.6f, 0}};
  for (const auto& s : again) {
    restarted->AdvanceTime(s.t);
    EXPECT_EQ(CopyOf<ZQ_PatternBrush>(*restarted).FrameIndex(), s.frame) << "at " << s.t << " after the restart";
  }
}

// The index wraps by the smaller of the texture count and the duration count. With two textures
// and four durations it goes 1, 0, 1, 0 and never reaches 2, which would lie past the textures;
// with a single duration it stays at 0.
TEST_F(Pattern, FramesNeverPassTheTexturesNorSkipAhead) {
  const struct {
    size_t textures;
    std::vector<float> durations;
    std::vector<uint32_t> frames;  // after each step of 0.2 s
  } cases[] = {
      {3, {0.01f, 0.01f, 0.01f}, {1, 2, 0, 1}},  // one frame per update however short
      {2, {0.1f, 0.1f, 0.1f, 0.1f}, {1, 0, 1, 0}},  // more durations than textures
      {3, {0.1f}, {0, 0, 0, 0}},                    // fewer: wraps by the one
      {3, {}, {0, 0, 0, 0}},                        // a still picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textures << " textures, " << c.durations.size() << " durations");
    HoldPattern(kPatternKey, 32, 32, c.textures, c.durations);
    ZQ_PatternBrush fx;
    fx.PatternImage().SetKey(kPatternKey);
    auto object = fx.CreateRenderObject();
    object->AdvanceTime(0.0f);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      // Each step of 0.2 s is twenty times the 0.01 s duration of the first case, yet the index
      // moves by one per update: 1, 2, then back to 0.
      object->AdvanceTime(0.2f * float(i + 1));
      EXPECT_EQ(CopyOf<ZQ_PatternBrush>(*object).FrameIndex(), c.frames[i]) << "step " << i;
      // One draw after every step shows that the index still points at a held texture.
      EXPECT_EQ(DrawOnce(*object).size(), 1u);
    }
  }
}

TEST_F(Pattern, WithoutAPictureOnlyTheMixColourIsSetAndNothingDrawn) {
  const FileLinkKey emptyKey{u"patterns.dll", 13}, widthless{u"patterns.dll", 14};
  // A set that knows a size but holds no texture.
  TextureSet& sized = scope.manager.Tables().textureSets[emptyKey];
  // The size is valid and a duration is present, so the missing texture alone must stop the draw.
  sized.width = sized.height = 64;
  sized.durations = {0.1f};
  // The reverse case: a texture is there, but the width is zero.
  HoldPattern(widthless, 0, 64);
  for (const FileLinkKey& key : {FileLinkKey{u"common_res.dll", 4321}, FileLinkKey{u"", 0}, emptyKey, widthless}) {
    SCOPED_TRACE(testing::Message() << "id " << key.id);
    ZQ_PatternBrush fx;
    fx.PatternImage().SetKey(key);
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
    fx.Timing().Effect().SetValue(1);
    auto object = fx.CreateRenderObject();
    object->AdvanceTime(0.0f);
    // By this second update the 0.1 s duration of the textureless set has run out, so a frame
    // change falls due with no frames to wrap by.
    object->AdvanceTime(0.2f);
    EXPECT_TRUE(DrawOnce(*object).empty());
    // With no draw recorded there are no captured parameters to look at, so the values are read
    // from the effect itself.
    const gfx::Effect& effect = *CopyOf<ZQ_PatternBrush>(*object).Effect();
    // The fade is still written, 0.5 from the time line, while the transform stays at the identity
    // and the texture stays unset.
    ExpectFloats(effect.Floats(effect.Desc().FindParam("mix_color")), {1, 1, 1, 0.5f}, 0.0f);
    ExpectFloats(effect.Floats(effect.Desc().FindParam("coord_transf")), {1, 0, 0, 1}, 0.0f);
    EXPECT_EQ(effect.TextureValue(effect.Desc().FindParam("Pattern")), nullptr);
  }
}

// The offset is divided by the picture size and each wrap flag adds one: 64 / 1280 = 0.05 across,
// or 1.05 with the horizontal wrap, and 36 / 720 = 0.05 down. Negative offsets keep their sign,
// -128 giving -0.1.
TEST_F(Pattern, BackgroundCopyOffsetInTextureUnitsPlusAWholePicturePerWrap) {
  const struct {
    int first, second, horizontal, vertical;
    float x, y;
  } cases[] = {{64, 36, 1, 0, 1.05f, 0.05f},
               {64, 36, 0, 1, 0.05f, 1.05f},
               {-128, 0, 0, 0, -0.1f, 0.0f},
               {0, 0, 0, 0, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.second << " wraps " << c.horizontal << c.vertical);
    ZQ_BackgroundCopy fx;
    fx.Rectangle().First().SetValue(c.first);
    fx.Rectangle().Second().SetValue(c.second);
    fx.HorizontalWrap().SetValue(c.horizontal);
    fx.VerticalWrap().SetValue(c.vertical);
    auto object = fx.CreateRenderObject();
    const gfx::RecordedDraw d = DrawSingle(*object);
    EXPECT_EQ(d.effect, "common_res.dll:75");
    EXPECT_EQ(d.technique, "Main");
    ExpectFloats(d.effectFloats.at("offset"), {c.x, c.y}, 1e-6f);
  }
}

TEST_F(Pattern, APictureWithoutASizeGivesFiniteParameters) {
  ZQ_BackgroundCopy fx;
  fx.Rectangle().First().SetValue(64);
  const std::array<float, 2> offset = fx.Offset(0.0f, 0.0f);
  // A zero size acts as a divisor of one, so the 64 pixels come through unchanged instead of
  // turning infinite.
  EXPECT_FLOAT_EQ(offset[0], 64.0f);
  EXPECT_FLOAT_EQ(offset[1], 0.0f);
  ZQ_PatternBrush pattern;
  for (float v : pattern.CoordTransform(0.0f, 0.0f)) EXPECT_TRUE(std::isfinite(v));
}

// --- records -----------------------------------------------------------------------

Bytes& PatternFields(Bytes& b, uint32_t version) {
  // The order is part of the format: link name and id, vertical flip before horizontal, angle,
  // scale, then the two offsets. The flips and the offsets get unequal values so that a swapped
  // pair shows up in ExpectPatternFields.
  b.Header(u"ZQ_PatternBrush", version).Str(u"patterns.dll").U64(12).I32(1).I32(0).U32(30).U32(250).U32(40).U32(20);
  // The fields shared by the effects follow the brush's own; the background use that
  // ExpectPatternFields looks for comes from this part.
  return EffectBaseRecord(b, 50, u"common_res.dll", 78, 1);
}

void ExpectPatternFields(const ZQ_PatternBrush& fx) {
  EXPECT_EQ(fx.PatternImage().Key(), (FileLinkKey{u"patterns.dll", 12}));
  EXPECT_EQ(fx.FlipVertical().Value(), 1);
  EXPECT_EQ(fx.FlipHorizontal().Value(), 0);
  EXPECT_EQ(fx.Angle().Value(), 30u);
  EXPECT_FLOAT_EQ(fx.PatternScale().Result(), 2.5f);
  // The record holds the raw 40; the sign appears only in the result.
  EXPECT_FLOAT_EQ(fx.OffsetX().Result(), -0.4f);
  EXPECT_FLOAT_EQ(fx.OffsetY().Result(), 0.2f);
  EXPECT_EQ(fx.BackgroundUse().Value(), 1);
  EXPECT_EQ(fx.Guid().ToString(), kFixtureGuidText);
}

TEST_F(Pattern, ThePatternBrushRecord) {
  Bytes b;
  PatternFields(b, 1);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fx = dynamic_cast<ZQ_PatternBrush*>(read.get());
  ASSERT_NE(fx, nullptr);
  // The wrapping brush is also a ZQ_PatternBrush, so the cast above would accept either type; this
  // one makes sure the plain tag gives the plain brush.
  EXPECT_EQ(dynamic_cast<ZQ_PatternBrushC*>(read.get()), nullptr);
  ExpectPatternFields(*fx);
  RoundTrip rt;
  fx->Save(rt.writer);
  // Saving must give the input back byte for byte, which catches errors that a reader and writer
  // sharing the same mistake would hide.
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);
}

TEST_F(Pattern, TheWrappingRecordKeepsBothTagsAndClonesAPlainBrush) {
  // The embedded header is read for its version, its name not compared.
  for (const std::u16string& embedded : {std::u16string(u"ZQ_PatternBrush"), std::u16string(u"Anything")}) {
    // Narrowing each character is enough here because both names are plain ASCII.
    SCOPED_TRACE(std::string(embedded.begin(), embedded.end()));
    Bytes inner;
    PatternFields(inner, 1);
    Bytes b;
    b.Header(u"ZQ_PatternBrushC", 1).Str(embedded);
    const std::vector<uint8_t>& tail = inner.Data();
    // The inner record's own name replaced by the one under test.
    const size_t nameBytes = 4 + 2 * std::u16string(u"ZQ_PatternBrush").size();
    // A name takes a four-byte length and two bytes per character, so 4 + 2 * 15 = 34 bytes are
    // skipped and the tail begins at the inner version number.
    b.Raw(std::vector<uint8_t>(tail.begin() + long(nameBytes), tail.end()));
    FixtureReader r(b);
    auto read = r.ar.ReadSceneObject();
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    auto* fx = dynamic_cast<ZQ_PatternBrushC*>(read.get());
    ASSERT_NE(fx, nullptr);
    ExpectPatternFields(*fx);

    RoundTrip rt;
    fx->Save(rt.writer);
    // The expected bytes are built separately rather than taken from the input, since the brush
    // writes its own inner name even when it was read under "Anything".
    Bytes want;
    want.Header(u"ZQ_PatternBrushC", 1);
    PatternFields(want, 1);
    EXPECT_EQ(rt.out.Bytes(), want.Data()) << "both tags, the inner one as the brush writes it";
    ExpectEveryTruncationFails(b);

    auto clone = fx->Clone();
    EXPECT_NE(dynamic_cast<ZQ_PatternBrush*>(clone.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ZQ_PatternBrushC*>(clone.get()), nullptr) << "a plain brush";
  }
}

TEST_F(Pattern, TheBackgroundCopyRecord) {
  Bytes b;
  // The four edges come first, then the horizontal and vertical offsets, then the vertical wrap
  // ahead of the horizontal one.
  b.Header(u"ZQ_BackgroundCopy", 1).I32(1).I32(2).I32(3).I32(4).I32(-64).I32(36).I32(1).I32(0);
  EffectBaseRecord(b, 50, u"common_res.dll", 75);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fx = dynamic_cast<ZQ_BackgroundCopy*>(read.get());
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Rectangle().Left().Value(), 1);
  EXPECT_EQ(fx->Rectangle().Bottom().Value(), 4);
  EXPECT_EQ(fx->Rectangle().First().Value(), -64);
  EXPECT_EQ(fx->Rectangle().Second().Value(), 36);
  EXPECT_EQ(fx->VerticalWrap().Value(), 1);
  EXPECT_EQ(fx->HorizontalWrap().Value(), 0);
  auto object = fx->CreateRenderObject();
  // -64 / 1280 = -0.05 with no wrap across, and 36 / 720 + 1 = 1.05 down, so the draw confirms
  // which axis each wrap flag belongs to.
  ExpectFloats(DrawSingle(*object).effectFloats.at("offset"), {-0.05f, 1.05f}, 1e-6f);
  RoundTrip rt;
  fx->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);
}

// Covers values the byte fixtures do not, such as the horizontal flip, a name and a horizontal
// wrap. The offset 7 must come back as -0.07: a sign applied during saving as well would show
// here.
TEST_F(Pattern, TheRecordsRoundTrip) {
  ZQ_PatternBrush fx;
  fx.PatternImage().SetKey({u"pictures.dll", 9});
  fx.FlipHorizontal().SetValue(1);
  fx.Angle().SetValue(275);
  fx.PatternScale().SetValue(33);
  fx.OffsetX().SetValue(7);
  fx.OffsetY().SetValue(8);
  fx.SetName(u"tiles");
  RoundTrip rt;
  fx.Save(rt.writer);
  auto read = rt.Reader().ReadSceneObject();
  // Nothing may be left over, or the next object in a stream would be read from the wrong place.
  EXPECT_EQ(rt.Left(), 0u);
  auto* p = dynamic_cast<ZQ_PatternBrush*>(read.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->PatternImage().Key(), (FileLinkKey{u"pictures.dll", 9}));
  EXPECT_EQ(p->FlipHorizontal().Value(), 1);
  EXPECT_EQ(p->Angle().Value(), 275u);
  EXPECT_FLOAT_EQ(p->PatternScale().Result(), 0.33f);
  EXPECT_FLOAT_EQ(p->OffsetX().Result(), -0.07f);
  EXPECT_FLOAT_EQ(p->OffsetY().Result(), 0.08f);
  EXPECT_EQ(p->Name(), u"tiles");

  ZQ_BackgroundCopy copy;
  copy.Rectangle().First().SetValue(-5);
  copy.Rectangle().Second().SetValue(6);
  copy.HorizontalWrap().SetValue(1);
  RoundTrip rc;
  copy.Save(rc.writer);
  auto back = rc.Reader().ReadSceneObject();
  EXPECT_EQ(rc.Left(), 0u);
  auto* c = dynamic_cast<ZQ_BackgroundCopy*>(back.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Rectangle().First().Value(), -5);
  EXPECT_EQ(c->Rectangle().Second().Value(), 6);
  EXPECT_EQ(c->HorizontalWrap().Value(), 1);
}

TEST_F(Pattern, Registration) {
  // Both pattern tags need an entry of their own, as records start with either name.
  for (std::u16string_view name : {u"ZQ_PatternBrush", u"ZQ_PatternBrushC", u"ZQ_BackgroundCopy"})
    EXPECT_NE(ReaderRegistry().Find(name), nullptr);
}

}  // namespace
