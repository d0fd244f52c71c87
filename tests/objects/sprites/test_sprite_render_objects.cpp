// The sprite render objects on the recording device: texture frames on the
// animation clock (with frozen geometry), particle frames mapping every
// sprite into the picture's part of its texture, the second pass, restart,
// bounds, the glow sequence into its target and over the background, the
// effect object, and drawing that changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using gfx::RenderState;
using gfx::TextureStageState;
using sprite_test::Ctrl;
using sprite_test::MakeObj;
using sprite_test::Quad;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;
using sprite_test::TestFX;
using sprite_test::TestGlow;
using sprite_test::TestSprites;
using sprite_test::VertexVersion;

// Drives sprite objects through Update and Render or Draw and reads back what the recording device
// noted: draws, bound textures, render states and calls. The fixture's control and texture set
// describe two sprites with three one-colour frames; a test adjusts them first, makes the object
// with MakeObj, and from then on reaches the control through obj->Control(). Update moves time,
// sprites and vertices on, while drawing must only read them, which several tests check through
// the vertex version. Records pile up until ClearRecords, so it is called right before the drawing
// under test.
struct RenderFixture : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device};
  ZQ_2D_Light layer;
  TestSprites control;
  std::vector<TextureRef> frames;

  RenderFixture() {
    control.Image().SetKey({u"common_res.dll", 50});
    control.Size().SetValue(16u);
    control.SpriteCount().SetValue(2u);
    for (uint32_t c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) frames.push_back(SolidTexture(device, c));
    // The set is looked up by the control's image, so the image key has to be assigned before this
    // line.
    TextureSet& set = scope.Set(control.Image());
    set.textures = frames;
    set.width = set.height = 4;
  }
  // Changes the set the constructor filled and leaves its textures alone. Call it before MakeObj,
  // as the tests here do.
  void Durations(std::vector<float> d) { scope.Set(control.Image()).durations = std::move(d); }
};

TEST_F(RenderFixture, FramesSwitchOnTheAnimationClockAndFrozenGeometryFollowsThem) {
  Durations({0.5f, 0.5f, 0.5f});
  control.FrozenGeometry().SetValue(1);
  auto obj = MakeObj(control);
  std::vector<int> rewrites;
  std::vector<uint32_t> shown;
  uint64_t version = VertexVersion(*obj);
  for (int k = 1; k <= 16; ++k) {
    // Steps of 0.125 s are exact in binary, so the sums meet 0.5, 1.0, 1.5 and 2.0 without
    // rounding and a switch falls on a known step: k = 4 is 0.5 s.
    obj->Update(0.125f * float(k));
    // With frozen geometry a changed version means the vertices were written again, which is
    // expected just for the first fill and at a frame switch, not at each update.
    if (VertexVersion(*obj) != version) rewrites.push_back(k);
    version = VertexVersion(*obj);
    shown.push_back(obj->FrameIndex());
  }
  EXPECT_EQ(rewrites, (std::vector<int>{1, 4, 8, 12, 16})) << "the first fill, then at 0.5, 1.0, 1.5 and 2.0 s";
  const std::vector<uint32_t> expected = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1};
  EXPECT_EQ(shown, expected);
  // The draw binds the frame shown.
  device.ClearRecords();
  obj->Render(layer, nullptr);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].state.textures[0], frames[1]);
}

TEST_F(RenderFixture, FramesWithoutDurationsNeverSwitchAndFramesWrapByTheSmallerCount) {
  auto still = MakeObj(control);
  for (int k = 1; k <= 40; ++k) still->Update(0.125f * float(k));
  EXPECT_EQ(still->FrameIndex(), 0u);

  Durations({0.25f, 0.25f, 0.25f, 0.25f, 0.25f});  // more durations than textures
  auto obj = MakeObj(control);
  std::vector<uint32_t> shown;
  for (int k = 1; k <= 8; ++k) {
    obj->Update(0.125f * float(k));
    shown.push_back(obj->FrameIndex());
  }
  // Two steps make one duration of 0.25 s. At k = 6 the third switch is due and the index returns
  // to 0, as there are three textures; wrapping by the five durations would give index 3, past the
  // last texture.
  EXPECT_EQ(shown, (std::vector<uint32_t>{0, 1, 1, 2, 2, 0, 0, 1}));
}

TEST_F(RenderFixture, NoTextureAtTheFrameDrawsNothing) {
  // The list still has one entry, but it is null: the index is valid and the texture is what is
  // absent.
  scope.Set(control.Image()).textures = {nullptr};
  auto obj = MakeObj(control);
  obj->Update(0.1f);
  device.ClearRecords();
  obj->Render(layer, nullptr);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(RenderFixture, ParticleFramesMapEverySpriteToThePicturesPartOfItsTexture) {
  // Entered before the objects are made, because FrameTexture() is checked right after MakeObj,
  // with no update between.
  ParticleTextureFrames& pf = scope.manager.ParticleFrames()[{control.Image().Key(), kFrameFilterNone}];
  pf.textures = {frames[0]};
  pf.uScale = 0.75f;
  pf.vScale = 0.5f;
  const struct {
    int h, v;
    float u1, v1, u2, v2;  // vertex 1 and vertex 2
  } cases[] = {{0, 0, 0, 0, 0.75f, 0.5f}, {1, 0, 0.75f, 0, 0, 0.5f}, {0, 1, 0, 0.5f, 0.75f, 0}};
  // The picture fills u from 0 to 0.75 and v from 0 to 0.5 of the texture. A flip swaps the two
  // ends within that part: horizontally vertex 1 gets u = 0.75 and vertex 2 gets 0, so the unused
  // rest of the texture never comes into view.
  for (const auto& c : cases) {
    TestSprites ctrl = control;
    ctrl.SetImageKind(ZQ_BaseSpriteProp::kImageParticleFrames);
    // A running atlas and, below, odd texture ranges on sprite 1 are set on purpose: both sprites
    // must still get the picture's part, so neither may reach the vertices.
    ctrl.SetAtlas(4, 10.0f, true);
    ctrl.FlipHorizontal().SetValue(c.h);
    ctrl.FlipVertical().SetValue(c.v);
    auto obj = MakeObj(ctrl);
    EXPECT_EQ(obj->FrameTexture(), frames[0]);
    obj->Sprites()[1].uStart = 0.3f;
    obj->Sprites()[1].vEnd = 0.2f;
    for (int k = 1; k <= 3; ++k) obj->Update(0.2f * float(k));
    for (uint32_t i = 0; i < 2; ++i) {
      const auto q = Quad(*obj, i);
      EXPECT_FLOAT_EQ(q[1].u, c.u1) << c.h << c.v << i;
      EXPECT_FLOAT_EQ(q[1].v, c.v1) << c.h << c.v << i;
      EXPECT_FLOAT_EQ(q[2].u, c.u2) << c.h << c.v << i;
      EXPECT_FLOAT_EQ(q[2].v, c.v2) << c.h << c.v << i;
    }
  }
}

TEST_F(RenderFixture, ASecondImageGivesASecondPass) {
  ZQ_ImageFileLink second(51, u"common_res.dll");
  const TextureRef glow = SolidTexture(device, 0xFF808080);
  scope.Set(second).textures = {glow};
  // Blend mode 1 changes the second pass alone: the first keeps InvSrcAlpha and the second adds
  // with One.
  const struct {
    int32_t blend;
    gfx::Blend first, again;
  } cases[] = {{0, gfx::Blend::InvSrcAlpha, gfx::Blend::InvSrcAlpha}, {1, gfx::Blend::InvSrcAlpha, gfx::Blend::One}};
  for (const auto& c : cases) {
    TestSprites ctrl = control;
    ctrl.SecondImage() = second;
    ctrl.BlendMode().SetValue(c.blend);
    auto obj = MakeObj(ctrl);
    EXPECT_EQ(obj->GetSecondTexture(), glow);
    obj->Update(0.1f);
    device.ClearRecords();
    obj->Render(layer, nullptr);
    ASSERT_EQ(device.Draws().size(), 2u) << c.blend;
    const gfx::RecordedDraw& a = device.Draws()[0];
    const gfx::RecordedDraw& b = device.Draws()[1];
    EXPECT_EQ(a.state.Render(RenderState::DestBlend), uint32_t(c.first)) << c.blend;
    EXPECT_EQ(a.state.textures[0], frames[0]);
    // The first pass multiplies its two colour arguments, while the second takes its first
    // argument unchanged.
    EXPECT_EQ(a.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(b.state.Render(RenderState::DestBlend), uint32_t(c.again)) << c.blend;
    EXPECT_EQ(b.state.textures[0], glow);
    EXPECT_EQ(b.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
    // Two sprites of two triangles each.
    EXPECT_EQ(a.primitiveCount, 4u);
    EXPECT_EQ(a.state.fvf, 0x142u);
  }
  // Without a second image, blend mode 1 adds in the one pass.
  control.BlendMode().SetValue(1);
  auto obj = MakeObj(control);
  obj->Update(0.1f);
  device.ClearRecords();
  obj->Render(layer, nullptr);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].state.Render(RenderState::DestBlend), uint32_t(gfx::Blend::One));
}

TEST_F(RenderFixture, RestartKeepsPositionsAndClearsTimers) {
  auto obj = MakeObj(control);
  obj->Sprites()[0].velocity = {10, 0, 0};
  for (int k = 1; k <= 5; ++k) obj->Update(0.1f * float(k));
  // Taken by value after five moving updates, so it holds the moved place and a Restart that put
  // the sprite back would show.
  const math::Vec3 where = obj->Sprites()[0].position;
  // Set by hand so that the zeros after Restart prove a reset and not just values that were never
  // touched.
  obj->Sprites()[0].pause = 3;
  obj->Sprites()[0].waitDeadline = 4;
  obj->Restart();
  const SpriteParticle& s = obj->Sprites()[0];
  EXPECT_EQ(s.position, where);
  EXPECT_EQ(s.decisionTime, 0.0f);
  EXPECT_EQ(s.waitClock, 0.0f);
  EXPECT_EQ(s.pause, 0.0f);
  EXPECT_EQ(s.waitDeadline, 0.0f);
  EXPECT_EQ(obj->Control().ClockTotal(), 0.0);
}

TEST_F(RenderFixture, BoundsHitTestAndFitToScene) {
  auto obj = MakeObj(control);
  obj->Sprites()[1].xAxis = {0, 1, 0};
  obj->Sprites()[1].yAxis = {-1, 0, 0};
  obj->Sprites()[1].halfHeight = 4;
  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(obj->GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 2u);
  // Half sizes are 8, from size 16, about the centre (10, 50). Sprite 1 is turned, so its half
  // height of 4 lies along x and its half width of 8 along y: about (30, 50) that is 26 to 34 and
  // 42 to 58.
  EXPECT_EQ(bounds[0], (BoundsRect{2, 42, 18, 58}));
  EXPECT_EQ(bounds[1], (BoundsRect{26, 42, 34, 58}));
  // The point is the centre of sprite 0 and inside its bounds, yet the hit test answers false.
  EXPECT_FALSE(obj->HitTest(10, 50));

  scope.manager.Settings().sceneWidth = 960;
  obj->FitToScene();
  EXPECT_EQ(obj->Control().Rectangle().Right().Value(), 960);
}

TEST_F(RenderFixture, DrawingTwiceAfterOneUpdateChangesNothing) {
  Durations({0.0f, 0.0f, 0.0f});  // a frame due at every update
  // Together with the zero durations this keeps both the texture frame and the atlas frame due to
  // move, so a Render that advanced any clock would be noticed below.
  control.SetAtlas(2, 100.0f, true);
  auto obj = MakeObj(control);
  obj->Sprites()[0].velocity = {5, 5, 0};
  obj->Update(0.1f);
  const uint64_t version = VertexVersion(*obj);
  const math::Vec3 where = obj->Sprites()[0].position;
  const uint32_t frame = obj->FrameIndex();
  const int32_t atlas = obj->AtlasFrame();
  std::vector<gfx::RecordedDraw> passes[2];
  for (auto& p : passes) {
    device.ClearRecords();
    obj->Render(layer, nullptr);
    p = device.Draws();
  }
  ASSERT_EQ(passes[0].size(), 1u);
  ASSERT_EQ(passes[1].size(), 1u);
  EXPECT_EQ(passes[0][0].vertices, passes[1][0].vertices);
  EXPECT_EQ(passes[0][0].state.textures[0], passes[1][0].state.textures[0]);
  EXPECT_EQ(VertexVersion(*obj), version);
  EXPECT_EQ(obj->Sprites()[0].position, where);
  EXPECT_EQ(obj->FrameIndex(), frame);
  EXPECT_EQ(obj->AtlasFrame(), atlas);
  EXPECT_EQ(Ctrl(*obj).updates, 2) << "one update of two sprites";
}

// --- glow ------------------------------------------------------------------------

struct GlowFixture : RenderFixture {
  TestGlow glow;
  TextureRef background;

  GlowFixture() {
    sprite_test::CarryGlowEffect(scope.manager);
    glow.glowTexture = SolidTexture(device, 0xFFFFFFFF);
    glow.spriteTexture = SolidTexture(device, 0x80FFFFFF);
    glow.glowColor = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    glow.strength = 0.8f;
    glow.BlendMode().SetValue(1);
    glow.SpriteCount().SetValue(3u);
    background = SolidTexture(device, 0xFF808080);
    layer.GetScreenQuad().CreateQuad();
    layer.GetBackgroundTexture() = background;
  }
  std::unique_ptr<ZQ_GlowingObj> Make(const TestGlow& g) { return MakeObj<ZQ_GlowingObj>(g); }
  // The cast is unchecked and holds because Make takes nothing but a TestGlow.
  TestGlow& Glow(const ZQ_GlowingObj& o) { return static_cast<TestGlow&>(o.Control()); }
};

TEST_F(GlowFixture, GlowIntoItsTargetThenOverTheBackgroundThenTheSprites) {
  auto obj = Make(glow);
  EXPECT_EQ(Glow(*obj).loads, 1);
  ASSERT_TRUE(Glow(*obj).effect) << "glow.fx compiles";
  RenderTargetPair* target = obj->GlowTarget();
  ASSERT_TRUE(target && target->Current());
  EXPECT_EQ(target->Width(), 512);
  EXPECT_EQ(target->Height(), 512);
  EXPECT_EQ(target, scope.manager.GetScratchTarget(512, 512)) << "the document's, shared by its glows";
  EXPECT_EQ(target->ChargedBytes(), RenderTargetPair::PairBytes(512, 512));
  // The second object lives for this expression only; the pair it shares has to outlast it, as the
  // first object goes on using it.
  EXPECT_EQ(Make(glow)->GlowTarget(), target);
  EXPECT_TRUE(obj->NeedsBackground());

  // The slide zoomed twice: the target is pushed as a capture, which lays
  // the whole picture over it unzoomed.
  TextureInfo picture;
  picture.Set(SolidTexture(device, 0xFF000000), 1920, 1080);
  layer.SetImage(picture);
  QuadVertexSet view;
  view.SetRect(1920, 1080);
  layer.SetViewRect(view);
  scope.context.SetZoomPan(2.0f, 0.0f, 0.0f);

  obj->Update(0.1f);
  EXPECT_EQ(Glow(*obj).effectUpdates, 1);
  device.ClearRecords();
  obj->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 3u);
  const gfx::RecordedDraw& max = device.Draws()[0];
  const gfx::RecordedDraw& screen = device.Draws()[1];
  const gfx::RecordedDraw& common = device.Draws()[2];

  EXPECT_EQ(max.technique, "Blend_Max");
  EXPECT_EQ(max.effectTextures.at("Texture1"), glow.glowTexture);
  ASSERT_TRUE(max.state.renderTarget);
  EXPECT_EQ(max.state.renderTarget->GetTexture(), target->Current()) << "drawn into the glow target";
  EXPECT_EQ(max.state.Render(RenderState::BlendOp), uint32_t(gfx::BlendOp::Max));
  EXPECT_EQ(max.primitiveCount, 6u);
  EXPECT_EQ(max.state.fvf, 0x142u);
  const math::Matrix toClip = max.state.Transform(gfx::TransformState::World) *
                              max.state.Transform(gfx::TransformState::View) *
                              max.state.Transform(gfx::TransformState::Projection);
  // The picture's corners must land exactly on the clip corners (-1, 1) and (1, -1). With the zoom
  // of 2 left in they could not both do so, and the glow would not line up with the background it
  // is laid over.
  const math::Vec3 topLeft = math::TransformCoord({0, 0, 0}, toClip);
  const math::Vec3 bottomRight = math::TransformCoord({1920, 1080, 0}, toClip);
  EXPECT_NEAR(topLeft.x, -1.0f, 1e-5f);
  EXPECT_NEAR(topLeft.y, 1.0f, 1e-5f);
  EXPECT_NEAR(bottomRight.x, 1.0f, 1e-5f);
  EXPECT_NEAR(bottomRight.y, -1.0f, 1e-5f);

  // The target is cleared to transparent black before the glow goes in.
  const auto& calls = device.Calls();
  // The first pass blends with Max, which keeps the brighter value, so anything left in the shared
  // target from another glow or frame would stay visible. One clear per draw is what prevents
  // that.
  int clears = 0;
  for (const std::string& c : calls)
    if (c.rfind("Clear(", 0) == 0) {
      ++clears;
      EXPECT_NE(c.find(", 0x0,"), std::string::npos) << c;
    }
  EXPECT_EQ(clears, 1);

  EXPECT_EQ(screen.technique, "Blend_Screen");
  // This pass reads the target as Texture2, so it has to draw somewhere else.
  EXPECT_NE(screen.state.renderTarget ? screen.state.renderTarget->GetTexture() : nullptr, target->Current())
      << "back on the layer's target";
  EXPECT_EQ(screen.effectTextures.at("Texture1"), background);
  EXPECT_EQ(screen.effectTextures.at("Texture2"), target->Current());
  // The colour keeps red in its low byte, so 0x00336699 comes out as 0x99, 0x66, 0x33 over 255,
  // that is 0.6, 0.4, 0.2; the fourth value is the strength.
  const std::vector<float>& colour = screen.effectFloats.at("BlendColor");
  ASSERT_EQ(colour.size(), 4u);
  EXPECT_FLOAT_EQ(colour[0], 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(colour[1], 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(colour[2], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(colour[3], 0.8f);
  EXPECT_FALSE(screen.indexed) << "the layer's screen quad";

  EXPECT_EQ(common.technique, "Common");
  EXPECT_EQ(common.effectTextures.at("Texture1"), glow.spriteTexture);
  EXPECT_EQ(common.primitiveCount, 6u);

  // Blend mode 0 (and any other than 1) lays the glow on normally.
  Glow(*obj).BlendMode().SetValue(0);
  device.ClearRecords();
  obj->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 3u);
  EXPECT_EQ(device.Draws()[1].technique, "Blend_Normal");
}

TEST_F(GlowFixture, ATimeLineAtZeroGivesNoGlowButTheSpritesStillDraw) {
  auto obj = Make(glow);
  sprite_test::SetLineValue(obj->Control(), 0.0f);
  obj->Update(0.1f);
  device.ClearRecords();
  obj->Draw(layer);
  // The glow is not skipped at value 0: its two passes still run, and the fourth component of the
  // blend colour takes the glow away.
  ASSERT_EQ(device.Draws().size(), 3u);
  EXPECT_EQ(device.Draws()[1].effectFloats.at("BlendColor")[3], 0.0f);
  EXPECT_EQ(device.Draws()[2].technique, "Common");
}

// A part missing for the glow also leaves out the background it would
// take: a take without a draw leaves the capture black for the next user.
TEST_F(GlowFixture, MissingPartsLeaveOutWhatNeedsThem) {
  {
    TestGlow none = glow;
    none.effectId = 0;  // no effect
    auto obj = Make(none);
    obj->Update(0.1f);
    device.ClearRecords();
    obj->Draw(layer);
    // The sprites vanish too, because they are drawn with the "Common" technique of the same
    // effect.
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_FALSE(obj->NeedsBackground());
  }
  {
    // A target that cannot be made: only the sprites.
    scope.manager.OnLostDevice();
    device.SetMaxRenderTargetSize(256);
    auto obj = Make(glow);
    // Put back before Update and Draw: the target was refused when the object was made, and
    // drawing does not try again.
    device.SetMaxRenderTargetSize(16384);
    obj->Update(0.1f);
    device.ClearRecords();
    obj->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 1u);
    EXPECT_EQ(device.Draws()[0].technique, "Common");
    EXPECT_FALSE(obj->NeedsBackground());
  }
  {
    // No glow texture: no glow (an unbound texture would glow white); no
    // sprite texture: no sprites.
    TestGlow bare = glow;
    bare.glowTexture = nullptr;
    bare.spriteTexture = nullptr;
    auto obj = Make(bare);
    obj->Update(0.1f);
    device.ClearRecords();
    obj->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_FALSE(obj->NeedsBackground());
  }
  {
    // No sprites: the buffers of an earlier count are not drawn.
    auto obj = Make(glow);
    obj->Update(0.1f);
    // The vertex and index data of three sprites exist by now, so the draw has to go by the
    // current count.
    obj->Control().SpriteCount().SetValue(0u);
    obj->Update(0.2f);
    device.ClearRecords();
    obj->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_FALSE(obj->NeedsBackground());
  }
}

// The glow's target is the document's pair of its size, shared by its
// glows: lost with the device, it is made again at the reset, and the glow
// draws as before.
TEST_F(GlowFixture, AfterTheDeviceIsLostAndResetTheGlowDrawsAgain) {
  auto obj = Make(glow);
  for (int reset = 0; reset < 2; ++reset) {
    SCOPED_TRACE(reset ? "after a reset" : "before");
    if (reset) {
      device.ClearRecords();  // the records hold the targets they drew with
      device.SimulateLoss();
      // The order matters: targets are let go before Reset and made again after it by
      // OnResetDevice.
      scope.manager.OnLostDevice();
      ASSERT_TRUE(device.Reset());
      scope.manager.OnResetDevice();
    }
    // Checked before Update and Draw, so the pair must come back with the reset itself and not at
    // the next draw.
    ASSERT_TRUE(obj->GlowTarget() && obj->GlowTarget()->Current());
    obj->Update(0.1f * float(reset + 1));
    device.ClearRecords();
    obj->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 3u);
    EXPECT_EQ(device.Draws()[0].state.renderTarget ? device.Draws()[0].state.renderTarget->GetTexture() : nullptr,
              obj->GlowTarget()->Current());
    EXPECT_EQ(device.Draws()[1].effectTextures.at("Texture2"), obj->GlowTarget()->Current());
  }
}

// Past the document's pool of glows an object draws its sprites without
// the glow: no pass into the target, none over the background.
TEST_F(GlowFixture, AGlowPastThePoolDrawsItsSpritesOnly) {
  std::array<uint64_t, DocumentBudget::kPools> limits = DocumentBudget::kDefaultLimits;
  limits[size_t(DocumentBudget::Pool::Glows)] = 2;
  // Set before the objects are made, since each claims its glow on creation: the message is
  // captured around Make alone, with no update or draw.
  scope.manager.SetBounds(DocumentBudget::Make(limits));
  testing::internal::CaptureStderr();
  std::vector<std::unique_ptr<ZQ_GlowingObj>> objects;
  for (int i = 0; i < 3; ++i) objects.push_back(Make(glow));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("meets its budget of 2 sprite glows"), std::string::npos) << told;
  // A full glow takes three draws: into the target, over the background, and the sprites. The
  // third object is left with the sprites.
  const std::vector<size_t> draws = {3, 3, 1};
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i]->Update(0.1f);
    device.ClearRecords();
    objects[i]->Draw(layer);
    ASSERT_EQ(device.Draws().size(), draws[i]) << "object " << i;
    EXPECT_EQ(device.Draws().back().technique, "Common") << "object " << i;
    EXPECT_EQ(objects[i]->NeedsBackground(), draws[i] == 3) << "object " << i;
  }
  // One that goes gives its glow back: the next one made draws it.
  objects.front().reset();
  auto later = Make(glow);
  later->Update(0.1f);
  device.ClearRecords();
  later->Draw(layer);
  EXPECT_EQ(device.Draws().size(), 3u);
}

TEST_F(GlowFixture, RenderingTwiceChangesNothingAndKeepsTimersOnRestart) {
  auto obj = Make(glow);
  obj->Sprites()[0].velocity = {3, 0, 0};
  obj->Update(0.1f);
  const uint64_t version = VertexVersion(*obj);
  const math::Vec3 where = obj->Sprites()[0].position;
  std::vector<gfx::RecordedDraw> passes[2];
  for (auto& p : passes) {
    device.ClearRecords();
    obj->Draw(layer);
    p = device.Draws();
  }
  ASSERT_EQ(passes[0].size(), passes[1].size());
  for (size_t i = 0; i < passes[0].size(); ++i) {
    EXPECT_EQ(passes[0][i].technique, passes[1][i].technique);
    EXPECT_EQ(passes[0][i].vertices, passes[1][i].vertices);
    // "Blend_Max" reads no colour: only what a pass reads must match.
    if (i > 0) {
      EXPECT_EQ(passes[0][i].effectFloats, passes[1][i].effectFloats) << i;
    }
  }
  EXPECT_EQ(VertexVersion(*obj), version);
  EXPECT_EQ(obj->Sprites()[0].position, where);
  // Two draws followed one update, so the effect's own values are not stepped by drawing either.
  EXPECT_EQ(Glow(*obj).effectUpdates, 1);

  obj->Sprites()[0].decisionTime = 5;
  obj->Restart();
  EXPECT_EQ(obj->Sprites()[0].decisionTime, 5.0f) << "the glow object keeps the sprites' timers";
  obj->SetEnabled(false);
  EXPECT_FALSE(obj->NeedsBackground());
}

TEST_F(GlowFixture, AGlowPastItsPoolOrTheFramesDrawnAreaIsLeftOutAndItsSpritesStillDraw) {
  // A document whose pool has two glows, three glowing objects; their
  // sprites cover almost nothing, each glow on the screen takes its passes.
  std::array<uint64_t, DocumentBudget::kPools> limits = DocumentBudget::kDefaultLimits;
  limits[size_t(DocumentBudget::Pool::Glows)] = 2;
  scope.manager.SetBounds(DocumentBudget::Make(limits));
  DocumentBudget& budget = *scope.manager.Bounds();
  const double glowScreens = ZQ_GlowingObj::GlowPassScreens(1.0);
  ASSERT_DOUBLE_EQ(glowScreens, 8.0) << "its target's passes and switches, the take and the pass over the screen";
  // A glow costs 8 screens. A limit of 8 + 1 = 9 takes one, as two would need 16; 8 - 1 = 7 takes
  // none; 128 has room for all three, so there the pool of 2 decides.
  const struct {
    double drawnArea;
    bool boundsOn;
    std::vector<int> glows;  // the glows each object lays over the picture
  } rows[] = {
      {128.0, true, {1, 1, 0}},  // the third is past the pool
      {glowScreens + 1.0, true, {1, 0, 0}},  // the second's passes do not fit the frame
      {glowScreens - 1.0, true, {0, 0, 0}},
      {1.0, false, {1, 1, 1}},   // the test switch: every glow
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.drawnArea) + (r.boundsOn ? " on" : " off"));
    // Declared before objects, so it is destroyed after them: the switch covers both the making
    // and the release, and a glow that was never charged is not given back with the bounds on.
    std::unique_ptr<ScopedBoundsOff> off = r.boundsOn ? nullptr : std::make_unique<ScopedBoundsOff>();
    std::vector<std::unique_ptr<ZQ_GlowingObj>> objects;
    for (int i = 0; i < 3; ++i) objects.push_back(Make(glow));
    budget.SetDrawnLimit(r.drawnArea);
    for (int frame = 0; frame < 2; ++frame) {
      // Starts the count of drawn area afresh. Without it the second frame would begin with the
      // first one's cost, and the row with room for one glow could not give the same result twice.
      budget.StartFrame();
      for (auto& o : objects) o->Update(0.1 * (frame + 1));
      for (size_t i = 0; i < objects.size(); ++i) {
        device.ClearRecords();
        objects[i]->Draw(layer);
        int composites = 0, sprites = 0;
        for (const gfx::RecordedDraw& d : device.Draws()) {
          composites += d.technique == ZQ_GlowingObj::kScreen;
          sprites += d.technique == ZQ_GlowingObj::kSprites;
        }
        EXPECT_EQ(composites, r.glows[i]) << "object " << i << " frame " << frame;
        // Must agree with the glows drawn, since a background counted for an object that never
        // takes it would upset the capture for the others.
        EXPECT_EQ(objects[i]->NeedsBackground(), r.glows[i]) << "object " << i << " frame " << frame;
        EXPECT_EQ(sprites, 1) << "object " << i << " frame " << frame;
      }
    }
    // The pool counts objects made, not glows drawn: it stays at 2 even in the row where no glow
    // fits the frame, and at 0 with the bounds off, where nothing is charged.
    EXPECT_EQ(budget.Used(DocumentBudget::Pool::Glows), r.boundsOn ? 2u : 0u);
  }
}

// --- effect object -----------------------------------------------------------------

TEST_F(RenderFixture, EffectObjectDrawsTheQuadsWhenItsControlAsks) {
  // This test uses the plain fixture, which does not supply the effect, so it has to be carried in
  // before GetEffect looks for it.
  sprite_test::CarryGlowEffect(scope.manager);
  TestFX fx;
  fx.SpriteCount().SetValue(4u);
  fx.effect = scope.manager.GetEffect(ZQ_HLSLEffectFile(97, u"common_res.dll"));
  ASSERT_TRUE(fx.effect);
  auto obj = MakeObj<ZQ_FXObj>(fx);
  auto& c = static_cast<TestFX&>(obj->Control());
  EXPECT_EQ(c.loads, 1);
  EXPECT_FALSE(obj->NeedsBackground());
  // A mark that has to survive both the update below and the later Restart; the plain sprite
  // object clears this timer on Restart.
  obj->Sprites()[0].decisionTime = 5;
  obj->Update(0.1f);
  device.ClearRecords();
  obj->Draw(layer);
  EXPECT_EQ(c.renders, 1);
  EXPECT_EQ(c.seenQuads, 4u);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].technique, "Common");
  EXPECT_EQ(device.Draws()[0].primitiveCount, 8u);

  // The control is still called, but its answer now keeps the object from drawing the quads; that
  // call is the second of the two renders counted at the end.
  c.drawQuads = false;
  device.ClearRecords();
  obj->Draw(layer);
  EXPECT_TRUE(device.Draws().empty()) << "the control drew by itself";

  obj->Restart();
  EXPECT_EQ(obj->Sprites()[0].decisionTime, 5.0f);

  c.effect = nullptr;
  c.drawQuads = true;
  obj->Draw(layer);
  EXPECT_EQ(c.renders, 2) << "without an effect the control is not asked";
}

}  // namespace
