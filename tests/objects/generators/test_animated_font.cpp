// The animated font on the recording device: glyph quads of their
// pictures' sizes at the origins, scaled about the position with the bounds
// quad; only placed glyphs drawn (one layer's worth at most), each with its
// own frame on stage 0 and its own cursor; the frame clock's speed; glyphs
// without a frame skipped; the fixed stages without a usable effect, and a
// linked effect's own first technique.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/generators/animated_font.h"
#include "painted_test_util.h"
#include "platform/gfx/effect.h"

namespace {

using math::Vec3;

// Left-top corner of the first glyph and the point the scale works about. y grows downwards in
// these tests, so a corner at kP + (0, 20) lies at the bottom.
const Vec3 kP(200, 100, 0);

// The fixture's font is only the template: RenderObjectOf builds an object with its own running
// copy. A test therefore changes the font first and builds the object afterwards, and builds a new
// one after a further change.
struct AnimatedFontTest : GeneratorDrawTest {
  AnimatedFontTest() {
    still = NamedTexture(device, "still");
    frames = {NamedTexture(device, "frame 0"), NamedTexture(device, "frame 1")};
    font.SetKeepGuid(true);
    font.Position().Store(kP);
    font.FontScale().SetValue(100u);
    font.FrameSpeed().SetValue(100u);
    // The first picture has one frame, so it has nothing to step to. The second has two frames of
    // 0.25 s, which makes the glyph on stage 0 show where the frame clock stands.
    font.GlyphImages() = {SizedPicture(scope.manager, {u"still.png", 1}, {still}, 40, 20, {0.1f}),
                          SizedPicture(scope.manager, {u"anim.png", 2}, frames, 40, 20, {0.25f, 0.25f})};
    font.Origins() = {PointAt(kP.x, kP.y), PointAt(kP.x + 100, kP.y)};
  }

  // The draws of one Render.
  std::vector<gfx::RecordedDraw> Drawn(ZQ_ParticlesObj& object) {
    // The device keeps recording across calls, so the records are cleared first. The draws are
    // returned by value and stay valid after the next call.
    device.ClearRecords();
    object.Render(layer, nullptr);
    return device.Draws();
  }

  // Vertex k of quad i of the draw, as the world matrix puts it.
  static Vec3 DrawnCorner(const gfx::RecordedDraw& d, uint32_t i, uint32_t k) {
    // The quads share one vertex buffer, four vertices each: corner 3 of quad 1 is vertex 4 x 1 +
    // 3 = 7. Applying the draw's own world matrix gives the final place, wherever the scale is
    // applied.
    const DX_V::PCT v = d.Vertex<DX_V::PCT>(4 * i + k);
    return math::TransformCoord(Vec3(v.x, v.y, v.z), d.state.Transform(gfx::TransformState::World));
  }

  ZQ_AnimatedFont font;
  TextureRef still;
  std::vector<TextureRef> frames;
};

// Compares x and y only; z is left out because the glyphs lie in a plane.
void ExpectNear(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

TEST_F(AnimatedFontTest, Scale100DrawsTheGlyphsAtTheirTextureSize) {
  auto object = RenderObjectOf(font);
  const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
  ASSERT_EQ(draws.size(), 2u);
  // Vertex order of a glyph quad: left-bottom, left-top, right-bottom, right-top.
  const Vec3 want[4] = {kP + Vec3(0, 20, 0), kP, kP + Vec3(40, 20, 0), kP + Vec3(40, 0, 0)};
  for (uint32_t k = 0; k < 4; ++k) ExpectNear(DrawnCorner(draws[0], 0, k), want[k], "vertex " + std::to_string(k));
  // The second origin is 100 to the right and the glyph is 40 wide, hence 140.
  ExpectNear(DrawnCorner(draws[1], 1, 3), kP + Vec3(140, 0, 0), "the second glyph's right-top corner");
  EXPECT_EQ(LayerQuad(*object, 0, 1)[0].diffuse, 0xFFFFFFFFu) << "white";
}

TEST_F(AnimatedFontTest, Scale50ShrinksTheLineTowardsThePosition) {
  font.FontScale().SetValue(50u);
  auto object = RenderObjectOf(font);
  const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
  ASSERT_EQ(draws.size(), 2u);
  // Offsets from the position are halved, the gap between glyphs included: (100 + 40) x 0.5 = 70
  // across and 20 x 0.5 = 10 down.
  ExpectNear(DrawnCorner(draws[1], 1, 2), kP + Vec3(70, 10, 0), "the far corner");
  ExpectNear(DrawnCorner(draws[0], 0, 1), kP, "the first glyph's corner stays");
  const ZQ_AnimatedFont& run = RunningCopy<ZQ_AnimatedFont>(*object);
  // The layout quad keeps the unscaled line of 140 x 20, while the bounds quad below carries the
  // scale. Both number their corners from the left-top (0) down to the left-bottom (1), unlike the
  // vertices of a glyph.
  EXPECT_EQ(run.LayoutQuad().Corner(3).Value(), kP + Vec3(140, 20, 0));
  ExpectNear(run.BoundsQuad().Corner(0).Value(), kP, "bounds left-top");
  ExpectNear(run.BoundsQuad().Corner(1).Value(), kP + Vec3(0, 10, 0), "bounds left-bottom");
  ExpectNear(run.BoundsQuad().Corner(3).Value(), kP + Vec3(70, 10, 0), "bounds right-bottom");
  // With no parent passed to Render, the world matrix is the local one unchanged, so the scale is
  // not applied a second time.
  EXPECT_EQ(object->Layer(0).world, object->Layer(0).local);
}

TEST_F(AnimatedFontTest, ScaleZeroCollapsesTheLineOntoThePosition) {
  font.FontScale().SetValue(0u);
  auto object = RenderObjectOf(font);
  // Each recorded draw can read the whole vertex buffer, so both quads are checked through the
  // matrix of either draw.
  for (const gfx::RecordedDraw& d : Drawn(*object))
    for (uint32_t i = 0; i < 2; ++i)
      for (uint32_t k = 0; k < 4; ++k) ExpectNear(DrawnCorner(d, i, k), kP, "every corner");
  ExpectNear(RunningCopy<ZQ_AnimatedFont>(*object).BoundsQuad().Corner(3).Value(), kP, "bounds");
}

TEST_F(AnimatedFontTest, OnlyGlyphsWithAnOriginAndAnImageArePlaced) {
  // The third origin has no picture to go with it. The shorter of the two lists decides: 2 here,
  // and 1 after the origins are cut down below.
  font.Origins().push_back(PointAt(kP.x + 200, kP.y));
  auto object = RenderObjectOf(font);
  EXPECT_EQ(object->Count(0), 2) << "three origins, two images";
  const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
  ASSERT_EQ(draws.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    // A quad is two triangles of six indices in all, so glyph 1 starts at index 6. One draw per
    // glyph is what lets each have its own texture on stage 0.
    EXPECT_EQ(draws[i].startIndex, 6 * i);
    EXPECT_EQ(draws[i].primitiveCount, 2u) << "one quad a draw";
  }
  EXPECT_EQ(draws[0].state.textures[0], still);
  EXPECT_EQ(draws[1].state.textures[0], frames[0]);

  font.Origins().resize(1);
  object = RenderObjectOf(font);
  EXPECT_EQ(Drawn(*object).size(), 1u) << "one origin, two images";
}

TEST_F(AnimatedFontTest, NoMoreGlyphsThanOneLayerHolds) {
  // One glyph over the limit in both lists, so that neither list is what cuts the count. Sharing
  // one picture and one origin is fine because only the counts are looked at.
  const size_t n = ZQ_AnimatedFont::kMaxGlyphs + 1;
  font.GlyphImages().resize(n, font.GlyphImages()[0]);
  font.Origins().resize(n, PointAt(kP.x, kP.y));
  auto object = RenderObjectOf(font);
  EXPECT_EQ(object->Count(0), int32_t(ZQ_AnimatedFont::kMaxGlyphs));
  EXPECT_EQ(RunningCopy<ZQ_AnimatedFont>(*object).PlacedGlyphs(), int32_t(ZQ_AnimatedFont::kMaxGlyphs));
}

TEST_F(AnimatedFontTest, FrameSpeed100PlaysTheFramesInRealTimeAnd0FreezesThem) {
  for (unsigned speed : {100u, 0u}) {
    SCOPED_TRACE(speed);
    font.FrameSpeed().SetValue(speed);
    auto object = RenderObjectOf(font);
    // 0.2 s is still within the 0.25 s of frame 0; the update to 0.3 s goes past it. At speed 0
    // the same updates move nothing.
    for (double t : {0.1, 0.2}) object->Update(t);
    EXPECT_EQ(Drawn(*object)[1].state.textures[0], frames[0]) << "0.2 s";
    object->Update(0.3);
    EXPECT_EQ(Drawn(*object)[1].state.textures[0], frames[speed ? 1 : 0]) << "0.3 s";
    // Frame 0 at 0.9 s is not total time over duration, which would give 0.9 / 0.25 = 3 steps and
    // frame 1. The expected frame thus depends on these update times, not just on the last one.
    for (double t : {0.5, 0.7, 0.9}) object->Update(t);
    const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
    EXPECT_EQ(draws[1].state.textures[0], frames[0]) << "0.9 s: round again";
    EXPECT_EQ(draws[0].state.textures[0], still) << "a single picture keeps its frame";
  }
}

TEST_F(AnimatedFontTest, TwoGlyphsOfOnePictureKeepTheirOwnCursors) {
  // Both glyphs now use the same key, hence the same set in the document's table.
  font.GlyphImages()[0] = font.GlyphImages()[1];
  auto object = RenderObjectOf(font);
  ZQ_AnimatedFont& run = RunningCopy<ZQ_AnimatedFont>(*object);
  object->Update(0.1);
  object->Update(0.3);
  EXPECT_EQ(run.GlyphTextures()[0].frameIndex, 1u);
  EXPECT_EQ(run.GlyphTextures()[1].frameIndex, 1u);
  const FileLinkKey anim{u"anim.png", 2};
  // Playing must step the glyphs' own sets. Stepping the table's set would move the cursor for
  // other users of this picture.
  EXPECT_EQ(scope.manager.Tables().textureSets[anim].frameIndex, 0u) << "the document's set stays";
}

TEST_F(AnimatedFontTest, AGlyphWithoutAFrameIsNotDrawn) {
  font.GlyphImages()[0] = ZQ_ImageFileLink(FileLinkKey{u"missing.png", 9});
  auto object = RenderObjectOf(font);
  // The glyph without a frame still takes up its quad. Only its draw is skipped, so the other
  // glyph keeps index 6 as its start instead of moving to 0.
  EXPECT_EQ(object->Count(0), 2);
  const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].state.textures[0], frames[0]);
  EXPECT_EQ(draws[0].startIndex, 6u);
}

TEST_F(AnimatedFontTest, WithoutAUsableEffectTheStagesBlendByAlpha) {
  const struct {
    const char* what;
    FileLinkKey link;
  } cases[] = {{"no link", {u"", 0}}, {"a link to nothing", {u"nothing.dll", 5}}};
  // An empty link and one that resolves to nothing must end in the same fallback: no effect or
  // technique recorded, and source alpha over inverse source alpha set as render states.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    font.EffectLink().SetKey(c.link);
    auto object = RenderObjectOf(font);
    const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
    ASSERT_EQ(draws.size(), 2u);
    for (const gfx::RecordedDraw& d : draws) {
      EXPECT_EQ(d.effect, "");
      EXPECT_EQ(d.technique, "");
      EXPECT_TRUE(d.state.Render(gfx::RenderState::AlphaBlendEnable));
      EXPECT_EQ(d.state.Render(gfx::RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
      EXPECT_EQ(d.state.Render(gfx::RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
    }
  }
}

TEST_F(AnimatedFontTest, ALinkedEffectDrawsWithTheTechniqueItStartsOn) {
  font.EffectLink().SetKey({u"common_res.dll", ZQ_TexParticleGenerator::kEffectId});
  auto object = RenderObjectOf(font);
  gfx::Effect* effect = RunningCopy<ZQ_AnimatedFont>(*object).Effect().get();
  ASSERT_TRUE(effect);
  // Taken before the technique is changed, as the name that the draws must come back to. An object
  // that relied on the effect's current technique would draw with the one set below.
  const std::string first = effect->Desc().techniques.front().name;
  // What another object drawing with the shared effect leaves.
  effect->SetTechnique("CommonTex");
  const std::vector<gfx::RecordedDraw> draws = Drawn(*object);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].effect, effect->Name());
  EXPECT_EQ(draws[0].technique, first);
  EXPECT_EQ(draws[1].technique, first);
}

}  // namespace
