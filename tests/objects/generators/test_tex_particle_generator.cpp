// The textured generator on the recording device: its record at every
// version, the blend modes' background need and composite, the mask pass
// with and without an effect, joined layers, the target a clone shares,
// a target that cannot be made, and our effect standing in for the link.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/log.h"
#include "scene/render/render_surfaces.h"
#include "tex_generator_test_util.h"

namespace {

// Two record tests build byte streams by hand and check what the generator reads, writes and
// refuses, while the drawing tests run on a device that logs its calls. A drawing test sets up the
// source generator first, then creates a render object, which carries its own running copy with
// the loaded texture sets, effect and target. Settings that are read at creation must therefore be
// in place before that step. Records are cleared just before drawing, so the recorded calls and
// draws can be counted and put in order. Most expectations then compare textures, techniques and
// render targets by identity or name.
constexpr int32_t kCdBlend = int32_t(0xCDCDCDCDu);

// The textured record of a version, then the generator base's.
Bytes TexRecord(uint32_t version) {
  // The order of the writes is the order the loader reads in. Fields added by later versions sit
  // at the end, so a version 1 record is simply a shorter prefix apart from its header.
  Bytes b;
  b.Header(u"ZQ_TexParticleGenerator", version);
  // The image links are counted: 2, then a file name and a 64-bit number for each. The effect link
  // that follows has no count.
  b.U32(2).Str(u"pictures.dll").U64(7).Str(u"anim.dll").U64(8);
  b.Str(u"common_res.dll").U64(3012);
  // Red is the low byte, so 0x000080FF means red 255, green 128, blue 0. The second number is a
  // transparency in percent: 50 leaves an alpha of 127, half of 255 rounded down, and the 100
  // below leaves 0.
  b.U32(0x000080FFu).U32(50);  // orange, half transparent
  b.U32(0x00FF0000u).U32(100);  // blue, fully transparent
  // As a signed number this is -842150451, outside the modes the generator knows. It has to
  // survive loading and saving unchanged.
  b.I32(kCdBlend);
  if (version >= 2) b.I32(1).I32(0);  // vertical, then horizontal
  if (version >= 3) b.I32(1);
  return b;
}

TEST(TexParticleGeneratorRecord, FromBytesAtEveryVersion) {
  RegisterSceneClasses();
  for (uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    Bytes b = TexRecord(version);
    // The length is taken before the base record is appended, so the byte comparison further down
    // can be limited to the textured part.
    const size_t own = b.Data().size();
    EmptyGeneratorRecord(b);
    FixtureReader f(b);
    TestTexGenerator g;
    // The fields start at 5 so that a loader which merely skips them for old versions is caught. A
    // version 1 record must bring both flips and the packed value to 0, not leave what was there.
    g.VerticalFlip().Store(5);
    g.HorizontalFlip().Store(5);
    g.SetPacked(5);
    g.LoadRecord(f.ar);
    // Nothing may be left over: a field read for the wrong version would shift the base record
    // behind it and show up here or as a failed read.
    EXPECT_EQ(f.in.BytesLeft(), 0u);
    ASSERT_EQ(g.ImageLinks().size(), 2u);
    EXPECT_EQ(g.ImageLinks()[1].Key(), (FileLinkKey{u"anim.dll", 8}));
    EXPECT_EQ(g.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 3012}));
    EXPECT_EQ(g.Colour().Color().Value(), 0x000080FFu);
    EXPECT_EQ(g.Colour().Alpha(), 127) << "the transparency is notified";
    EXPECT_EQ(g.SecondColour().Color().Value(), 0x00FF0000u);
    EXPECT_EQ(g.SecondColour().Alpha(), 0);
    EXPECT_EQ(g.BlendMode().Value(), kCdBlend) << "any int is kept";
    EXPECT_EQ(g.VerticalFlip().Value(), version >= 2 ? 1 : 0);
    EXPECT_EQ(g.HorizontalFlip().Value(), 0);
    EXPECT_EQ(g.Packed(), version >= 3 ? 1 : 0);
    // Saving writes the newest version, so only that record can come back with the same bytes. The
    // older ones would already differ in the header.
    if (version == ZQ_TexParticleGenerator::kVersion) {
      RoundTrip rt;
      // SaveRecord is used instead of Save because the test class's Save puts a header of its own
      // in front, and the bytes would no longer line up with the hand-built record.
      g.ZQ_TexParticleGenerator::SaveRecord(rt.writer);
      const std::vector<uint8_t>& written = rt.out.Bytes();
      // This must stop the test on failure, since the range below would otherwise run past the end
      // of a shorter output.
      ASSERT_GE(written.size(), own);
      EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + std::ptrdiff_t(own)),
                std::vector<uint8_t>(b.Data().begin(), b.Data().begin() + std::ptrdiff_t(own)));
      TestTexGenerator back;
      back.LoadRecord(rt.Reader());
      EXPECT_EQ(rt.Left(), 0u);
      EXPECT_EQ(back.BlendMode().Value(), kCdBlend);
      EXPECT_EQ(back.Colour().Alpha(), 127);
      EXPECT_EQ(back.Packed(), 1);
      EXPECT_EQ(back.ImageLinks()[0].Key(), (FileLinkKey{u"pictures.dll", 7}));
    }
  }
}

// A link count far beyond the data must end in the document error type, with the link list still
// empty and not partly filled.
TEST(TexParticleGeneratorRecord, DamagedLinkCountFails) {
  Bytes b;
  // The count claims 268435456 links, yet only one file name follows, without its number, so not
  // even the first link is complete.
  b.Header(u"ZQ_TexParticleGenerator", 3).U32(0x10000000u).Str(u"a.png");
  FixtureReader f(b);
  TestTexGenerator g;
  EXPECT_THROW(g.LoadRecord(f.ar), ZQ_Error);
  EXPECT_TRUE(g.ImageLinks().empty());
}

// --- drawing -----------------------------------------------------------------------

struct TexGeneratorTest : GeneratorDrawTest {
  // The frame is entered in the manager's table under the link's key, so the link resolves without
  // any file. The device and manager belong to the base fixture, so they exist before this runs
  // and outlive the generator and texture.
  TexGeneratorTest() {
    particle = NamedTexture(device, "particle");
    generator.ImageLinks().push_back(StoredPicture(scope.manager, {u"pictures.dll", 7}, {particle}));
  }
  TestTexGenerator generator;
  TextureRef particle;
};

TEST_F(TexGeneratorTest, AttachCopiesTheSetsAndTakesTheEffect) {
  auto object = RenderObjectOf(generator);
  // The reference points into the render object, so it is valid only while that object lives.
  TestTexGenerator& run = RunningCopy<TestTexGenerator>(*object);
  EXPECT_EQ(run.RenderObject(), object.get());
  ASSERT_EQ(run.TextureSets().size(), 1u);
  EXPECT_EQ(run.TextureSets()[0].CurrentTexture(), particle);
  // Moving the cursor in the running copy to 3 while the table still says 0 shows that the set was
  // copied. With a shared set, one generator's animation would advance the others.
  run.TextureSets()[0].frameIndex = 3;
  const FileLinkKey key{u"pictures.dll", 7};
  EXPECT_EQ(scope.manager.Tables().textureSets[key].frameIndex, 0u)
      << "each generator moves its own frame cursor";
  ASSERT_TRUE(run.Effect());
  EXPECT_EQ(run.Effect()->Name(), "common_res.dll:3012") << "an empty link takes ours";
  EXPECT_TRUE(generator.TextureSets().empty()) << "only the running copy loads";
  EXPECT_FALSE(generator.Effect());
}

TEST_F(TexGeneratorTest, OurEffectStandsInForALinkThatCannotServe) {
  // A usable effect is stored under 600 so that one case can show the link being honoured. The
  // remaining cases must fall back, whether the link is empty, points at an unsuitable effect or
  // finds nothing.
  CarryEffect(scope.manager, 600, EffectSource("generator_blend.fx"));
  const struct {
    FileLinkKey link;
    const char* effect;
  } cases[] = {
      {{u"", 0}, "common_res.dll:3012"},
      {{u"common_res.dll", 600}, "common_res.dll:600"},  // a complete effect of the document's
      {{u"common_res.dll", 112}, "common_res.dll:3012"},  // the plants' sway: no mask techniques
      {{u"common_res.dll", 4321}, "common_res.dll:3012"},  // nothing there
  };
  for (const auto& c : cases) {
    generator.EffectLink().SetKey(c.link);
    // The effect is chosen when the render object is created, so every link needs a new object.
    auto object = RenderObjectOf(generator);
    const EffectRef& fx = RunningCopy<TestTexGenerator>(*object).Effect();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->Name(), c.effect);
  }
}

TEST_F(TexGeneratorTest, BlendModesPickBackgroundCompositeAndTextures) {
  TextureRef background = NamedTexture(device, "background");
  // Draw is called directly here, so the test supplies the background that modes 1 and 2 read.
  layer.GetBackgroundTexture() = background;
  const struct {
    int32_t mode;
    bool background;
    const char* technique;
  } cases[] = {
      {0, false, "CommonTex"},
      {1, true, "Blend_ScreenTex"},
      {2, true, "Blend_ColorDodgeTex"},
      {3, false, "Blend_SumTex"},
      {kCdBlend, false, "CommonTex"},
      {-1, false, "CommonTex"},
  };
  // Modes 1 and 2 combine with the background inside the effect and so must ask for it. Mode 3 and
  // the plain mode do not, and unknown values such as -1 behave like mode 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    generator.BlendMode().Store(c.mode);
    EXPECT_EQ(generator.NeedsBackground(), c.background);
    auto object = RenderObjectOf(generator);
    EXPECT_EQ(object->NeedsBackground(), c.background);
    object->SetEnabled(false);
    EXPECT_FALSE(object->NeedsBackground()) << "asked only while enabled";
    object->SetEnabled(true);
    const TextureRef target = RunningCopy<TestTexGenerator>(*object).RenderTarget()->Current();
    device.ClearRecords();
    object->Draw(layer);
    // One Draw gives two entries: the mask at index 0 and the composite at index 1.
    ASSERT_EQ(device.Draws().size(), 2u);
    const gfx::RecordedDraw& composite = device.Draws()[1];
    EXPECT_EQ(composite.technique, c.technique);
    // The textures change places with the mode. With a background it takes Texture1 and the target
    // moves to Texture2; without one the target is Texture1 and Texture2 is not set.
    EXPECT_EQ(composite.effectTextures.at("Texture1"), c.background ? background : target);
    EXPECT_EQ(CountCalls("Effect(common_res.dll:3012).SetTexture(Texture2"), c.background ? 1u : 0u);
    if (c.background) {
      EXPECT_EQ(composite.effectTextures.at("Texture2"), target);
    }
    EXPECT_EQ(composite.state.renderTarget, device.GetBackBuffer()) << "onto the picture";
    EXPECT_FALSE(composite.indexed) << "the screen quad";
  }
}

TEST_F(TexGeneratorTest, MaskedPassDrawsIntoTheTargetThenComposites) {
  auto object = RenderObjectOf(generator);
  RenderTargetPair* target = RunningCopy<TestTexGenerator>(*object).RenderTarget();
  ASSERT_TRUE(target && target->Current());
  EXPECT_EQ(target->Width(), 640) << "the back buffer's size";
  EXPECT_EQ(target->Height(), 360);
  const std::string targetName = "target";
  // The name has to be given before drawing, because the search below looks for it in the recorded
  // call text.
  target->Current()->name = targetName;
  device.ClearRecords();
  object->Draw(layer);

  const std::string fx = "Effect(common_res.dll:3012).";
  // Each search starts where the last one ended. A missing call returns the call count, and the
  // later searches then return it too, so the single comparison at the end catches a gap or a
  // wrong order anywhere in the chain.
  const size_t technique = FindCall(fx + "SetTechnique(BlendMask)");
  const size_t bind = FindCall("SetRenderTarget(0, " + targetName + ")", technique);
  const size_t clear = FindCall("Clear(1, 0x0, 1.000000)", bind);
  const size_t texture = FindCall(fx + "SetTexture(Texture1, particle)", clear);
  const size_t draw = FindCall("DrawIndexedPrimitive(", texture);
  const size_t restore = FindCall("SetRenderTarget(0, backbuffer)", draw);
  const size_t composite = FindCall(fx + "SetTechnique(CommonTex)", restore);
  EXPECT_LT(composite, device.Calls().size()) << "technique, target, clear, texture, draw, back, composite in order";
  ASSERT_EQ(layer.events.size(), 2u);
  EXPECT_EQ(layer.events[0].what, "Push(640, 360, 3)");
  // An event stores how many calls came before it. If the bind is call 4 and the clear call 5, the
  // push must note 5: greater than 4 because the bind is done, and at most 5 because the clear is
  // still to come.
  EXPECT_GT(layer.events[0].call, bind);
  EXPECT_LE(layer.events[0].call, clear);
  EXPECT_EQ(layer.events[1].what, "Pop");
  // The same counting places the pop after the back buffer is restored and before the composite
  // picks its technique, so the composite is drawn with the layer's own size again.
  EXPECT_GT(layer.events[1].call, restore);
  EXPECT_LE(layer.events[1].call, composite);

  ASSERT_EQ(device.Draws().size(), 2u);
  const gfx::RecordedDraw& mask = device.Draws()[0];
  EXPECT_EQ(mask.technique, "BlendMask");
  EXPECT_EQ(mask.state.renderTarget, target->Current()->GetSurfaceLevel(0));
  EXPECT_EQ(mask.primitiveCount, 2u) << "layer 0's one quad";
  EXPECT_EQ(device.Draws()[1].technique, "CommonTex");
  EXPECT_EQ(device.Draws()[1].effectFloats.at("TargetPremultiplied")[0], 1.0f) << "the mask weighs by alpha";
  // Whoever draws next relies on the back buffer being bound again.
  EXPECT_EQ(device.GetRenderTarget(0), device.GetBackBuffer());
}

TEST_F(TexGeneratorTest, MaskedPassWithoutAnEffectDrawsStraightOntoThePicture) {
  ZQ_DocResManager bare;  // nothing carried: no effect can be had
  ScopedDocResManager scoped(&bare);
  // The picture table belongs to the manager, so the picture is stored again in the bare one.
  // Otherwise nothing would be drawn for lack of a frame, and the missing effect would not be
  // tested.
  generator.ImageLinks().assign(1, StoredPicture(bare, {u"pictures.dll", 7}, {particle}));
  auto object = RenderObjectOf(generator);
  ASSERT_FALSE(RunningCopy<TestTexGenerator>(*object).Effect());
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_TRUE(d.effect.empty()) << "fixed function";
  EXPECT_EQ(d.state.textures[0], particle);
  EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer());
  EXPECT_EQ(CountCalls("SetRenderTarget("), 0u) << "no target";
  EXPECT_TRUE(layer.events.empty());
}

TEST_F(TexGeneratorTest, JoinedLayersDrawEachLayerWithItsSetsFrame) {
  TextureRef second = NamedTexture(device, "second"), third = NamedTexture(device, "third");
  // The failed link must still keep its place in the list. If it were dropped, the third link's
  // frames would move from layer 2 to layer 1.
  generator.ImageLinks().push_back(ZQ_ImageFileLink(FileLinkKey{u"nothing.dll", 9}));  // loads nothing
  // The cursor starts at 1, so the frame expected on layer 2 is the second of the two, named
  // third.
  generator.ImageLinks().push_back(StoredPicture(scope.manager, {u"anim.dll", 8}, {second, third}, 1));
  generator.layers = 4;  // one more than there are sets
  generator.joined = true;
  auto object = RenderObjectOf(generator);
  const TextureRef target = RunningCopy<TestTexGenerator>(*object).RenderTarget()->Current();
  device.ClearRecords();
  object->Draw(layer);

  EXPECT_EQ(CountCalls("Effect(common_res.dll:3012).SetTechnique(JoinMask)"), 1u);
  const size_t clear = FindCall("Clear(1, 0xFFFFFF, 1.000000)");
  EXPECT_LT(clear, FindCall("DrawIndexedPrimitive(")) << "white of no coverage first";
  // Layers 0 and 2, once per pass of the join; layer 1 has no picture and
  // layer 3 no set.
  const uint32_t passes = 2;
  // Two drawable layers times two passes plus the composite make 5 draws.
  ASSERT_EQ(device.Draws().size(), 2 * passes + 1);
  for (uint32_t i = 0; i < 2 * passes; ++i) {
    const gfx::RecordedDraw& d = device.Draws()[i];
    // The layer is the outer loop and the pass the inner one: draws 0 and 1 are layer 0, draws 2
    // and 3 are layer 2.
    const int32_t layerIndex = i < passes ? 0 : 2;
    EXPECT_EQ(d.technique, "JoinMask");
    EXPECT_EQ(d.pass, int(i % passes));
    EXPECT_EQ(d.effectTextures.at("Texture1"), layerIndex == 0 ? particle : third) << "the set's current frame";
    EXPECT_EQ(d.state.stream, object->Layer(layerIndex).vertices.buffer);
    EXPECT_EQ(d.state.renderTarget, target->GetSurfaceLevel(0));
  }
  EXPECT_EQ(device.Draws().back().technique, "CommonTex");
  EXPECT_EQ(device.Draws().back().effectTextures.at("Texture1"), target);
  EXPECT_EQ(device.Draws().back().effectFloats.at("TargetPremultiplied")[0], 0.0f) << "joined colours are straight";
}

TEST_F(TexGeneratorTest, TheDocumentsGeneratorsShareOneChargedTargetOfTheScreensSize) {
  // Each pass clears the target first: clones and other generators of the
  // document draw into one pair, charged to the document's budget once.
  generator.prepare = false;  // prepared by the first mask pass
  // Measured before any render object exists, so that the difference at the end includes
  // everything the three objects charge.
  const uint64_t before = scope.manager.Budget()->Used();
  // Copied after prepare is switched off, so this generator also leaves the target to its first
  // pass.
  TestTexGenerator other = generator;
  other.joined = true;
  auto first = RenderObjectOf(generator);
  auto second = RenderObjectOf(generator);
  auto third = RenderObjectOf(other);
  device.ClearRecords();
  for (ZQ_ParticlesObj* o : {first.get(), second.get(), third.get()}) o->Draw(layer);
  RenderTargetPair* shared = scope.manager.GetScratchTarget(640, 360);
  ASSERT_TRUE(shared && shared->Current());
  for (ZQ_ParticlesObj* o : {first.get(), second.get(), third.get()})
    EXPECT_EQ(static_cast<const ZQ_TexParticleGenerator*>(o->Generator())->RenderTarget(), shared);
  // Every draw goes into the shared target or, composited, onto the picture.
  const SurfaceRef back = device.GetRenderTarget(0);
  size_t intoShared = 0;
  for (const gfx::RecordedDraw& d : device.Draws()) {
    intoShared += d.state.renderTarget == shared->Current()->GetSurfaceLevel(0);
    EXPECT_TRUE(d.state.renderTarget == shared->Current()->GetSurfaceLevel(0) || d.state.renderTarget == back);
  }
  // A lower bound, because the joined object may draw its layer in several passes while each
  // masked one draws once.
  EXPECT_GE(intoShared, 3u);
  EXPECT_EQ(CountCalls("Clear("), 3u) << "each pass clears the target it draws into";
  EXPECT_EQ(shared->ChargedBytes(), RenderTargetPair::PairBytes(640, 360));
  // Three objects have drawn, yet the budget grew by the bytes of one pair.
  EXPECT_EQ(scope.manager.Budget()->Used() - before, RenderTargetPair::PairBytes(640, 360));
}

TEST_F(TexGeneratorTest, ATargetTheBudgetCannotHoldDrawsNothing) {
  // Everything but a little less than the pair is taken by pictures.
  gfx::PictureBudget& budget = *scope.manager.Budget();
  // The reservation leaves exactly one byte less than the pair needs: used becomes limit - pair +
  // 1, so pair - 1 remains free. The charge is kept in a variable so that it holds for the whole
  // test.
  gfx::PictureBudget::Charge pictures =
      budget.Reserve(budget.Limit() - budget.Used() - RenderTargetPair::PairBytes(640, 360) + 1);
  ASSERT_TRUE(pictures);
  for (bool joined : {false, true}) {
    generator.joined = joined;
    auto object = RenderObjectOf(generator);
    // Creating the object already tried to prepare the target, so the refusal is visible before
    // the first draw.
    EXPECT_FALSE(static_cast<const ZQ_TexParticleGenerator*>(object->Generator())->TargetReady());
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_TRUE(device.Draws().empty()) << joined;
    EXPECT_EQ(CountCalls("SetRenderTarget("), 0u) << "no null target is bound";
  }
  EXPECT_GT(budget.Refusals(), 0u);
  // A refused pair must not leave a charge behind, or the budget would shrink for memory that was
  // not allocated.
  EXPECT_EQ(scope.manager.GetScratchTarget(640, 360)->ChargedBytes(), 0u);
}

TEST_F(TexGeneratorTest, WithoutATargetTheMaskPassesDrawNothing) {
  // The limit is set before the objects are created, since they prepare their target at that
  // point.
  device.SetMaxRenderTargetSize(64);  // neither 512 x 512 nor the screen can be made
  for (bool joined : {false, true}) {
    generator.joined = joined;
    auto object = RenderObjectOf(generator);
    device.ClearRecords();
    object->Draw(layer);
    // The second draw checks that a failed attempt leaves nothing behind that the next one would
    // take for a usable target.
    object->Draw(layer);
    EXPECT_TRUE(device.Draws().empty()) << joined;
    EXPECT_EQ(CountCalls("SetRenderTarget("), 0u) << "no null target is bound";
    EXPECT_EQ(CountCalls("Clear("), 0u);
  }
  // A push without a target would leave the layer with the wrong size, so neither push nor pop may
  // happen.
  EXPECT_TRUE(layer.events.empty());
}

TEST_F(TexGeneratorTest, MissingPicturesAndLayersDrawNothing) {
  // A frame that cannot be had would show as white quads.
  generator.ImageLinks().assign(1, ZQ_ImageFileLink(FileLinkKey{u"nothing.dll", 9}));
  auto object = RenderObjectOf(generator);
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
  // No layer to draw.
  generator.ImageLinks().assign(1, StoredPicture(scope.manager, {u"pictures.dll", 7}, {particle}));
  generator.layers = 0;
  // Layer count and links are taken over at creation, so the changed settings need a new object.
  object = RenderObjectOf(generator);
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(TexGeneratorTest, OurEffectTakesEveryParameterAndTechnique) {
  std::vector<std::string> lines;
  // Parameters and techniques that an effect lacks are reported only as log lines, so the lines
  // are collected while all eight combinations of pass and blend mode are drawn.
  gfx::LogSink previous = gfx::SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  gfx::SetDebugLogging(true);
  layer.GetBackgroundTexture() = NamedTexture(device, "background");
  for (bool joined : {false, true}) {
    for (int32_t mode : {0, 1, 2, 3}) {
      generator.joined = joined;
      generator.layers = 2;
      generator.BlendMode().Store(mode);
      auto object = RenderObjectOf(generator);
      object->Draw(layer);
    }
  }
  gfx::SetDebugLogging(false);
  // The sink holds a reference to the local list and must be replaced before that list goes out of
  // scope.
  gfx::SetLogSink(previous);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("no parameter"), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong type"), std::string::npos) << line;
    EXPECT_EQ(line.find("no technique"), std::string::npos) << line;
  }
}

}  // namespace
