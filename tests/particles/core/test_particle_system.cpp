// The particle-system render object on the recording device: what it runs
// at construction, what it asks of the background, the batch services, and
// the draws of a frame with each blend and glow mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "particles/core/particle_effect.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/recording_device.h"
#include "scene/objects/render_object_registry.h"
#include "tests/particles/particles_test_util.h"
#include "tests/particles/point_system.h"

namespace {

constexpr uint32_t kW = 64, kH = 32;
const std::string kParticleFx = "common_res.dll:201";
const std::string kBlurFx = "common_res.dll:202";

class ParticleDraws : public ::testing::Test {
 protected:
  ParticleDraws() {
    // The effects must be in place before a render object is made, since it picks its effect while
    // being constructed.
    scope.CarryParticleEffects();
    picture = scope.CarryPicture(u"dot.png", 8, 8, 0xFFFFFFFFu);
    layer.Show(SolidTexture(device, kW, kH, 0xFF808080u), kW, kH);
    // Still particles: nothing emitted, no warm-up, ten pixels wide.
    system.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    system.Appearance().Size().Store(10u);
    // With a rate of 0 the particles are exactly those a test spawns, so quad and draw counts can
    // be given as numbers.
    system.counter.Rate().SetValue(0u);
    system.warmUp = 0.0f;
  }

  // The render object of the system with n particles, filled once.
  std::unique_ptr<TPX_ParticleSystemMech> WithParticles(int n) {
    // The system is cloned here, so appearance settings have to be made before this call; later
    // ones must go to the clone through PointSystemOf.
    auto mech = MakeMech(system);
    // Spawned straight into the clone. The x position wraps at the picture's width, so particle 64
    // is at 0 again and any number stays inside.
    for (int i = 0; i < n; ++i) PointSystemOf(*mech).Particles().SpawnAt(math::Vec3(float(i % kW), 16, 0));
    // No time passes, so the particles neither age nor move, but the batch gets their quads.
    mech->Update(0.0f);
    return mech;
  }

  std::vector<gfx::RecordedDraw> RenderFrame(TPX_ParticleSystemMech& mech, int32_t users = 0) {
    // Drops what construction or an earlier frame recorded, so the result holds this frame alone.
    device.ClearRecords();
    mech.Render(layer, &users);
    return device.Draws();
  }

  // The result points into draws, which has to outlive it. A temporary may be passed only if the
  // result is used up within the same expression, as with size() or empty() below. An empty
  // technique matches any.
  static std::vector<const gfx::RecordedDraw*> Of(const std::vector<gfx::RecordedDraw>& draws,
                                                  const std::string& effect, const std::string& technique = "") {
    std::vector<const gfx::RecordedDraw*> out;
    for (const gfx::RecordedDraw& d : draws)
      if (d.effect == effect && (technique.empty() || d.technique == technique)) out.push_back(&d);
    return out;
  }

  gfx::RecordingDevice device{kW, kH};
  // Holds the device's address, so it has to be declared after the device: members are built in
  // this order and destroyed in reverse.
  ParticleScope scope{&device};
  CountingLayer layer;
  ZQ_ImageFileLink picture;
  TestPointSystem system;
};

TEST_F(ParticleDraws, TheRenderObjectAttachesItsCloneAndWarmsItUp) {
  system.warmUp = 5.0f;
  auto mech = MakeMech(system);
  TestPointSystem& clone = PointSystemOf(*mech);
  EXPECT_NE(&clone, &system);
  EXPECT_EQ(clone.RenderObject(), mech.get());
  EXPECT_EQ(mech->BatchCount(), 1);
  // 50 steps of 0.1 s make up the 5 s and 51 emissions are expected, so a change at either end of
  // the warm-up loop shows here.
  EXPECT_EQ(clone.emissions, 51) << "5 s of warm-up in steps of 0.1 s";
  EXPECT_EQ(system.emissions, 0) << "the document's object never runs";
  ASSERT_TRUE(clone.Appearance().Effect());
  EXPECT_EQ(clone.Appearance().Effect()->Name(), kParticleFx) << "no effect linked: ours";
  ASSERT_EQ(clone.Appearance().TextureFrames().size(), 1u);
  // While it lives the render object can be found under the guid of its clone.
  EXPECT_EQ(RenderObjectRegistry::Find(clone.Guid()), mech.get());
  EXPECT_EQ(mech->GetKind(), 8);
  EXPECT_FALSE(mech->HitTest(1, 1));
  // Copied out first, because the clone must not be touched once its render object is gone.
  const plat::Guid guid = clone.Guid();
  mech.reset();
  EXPECT_EQ(RenderObjectRegistry::Find(guid), nullptr);
}

TEST_F(ParticleDraws, ALinkedEffectIsUsedOnlyWhenItHasEveryTechniqueDrawnHere) {
  const std::string pass = " { pass { fragment { void main() { dp_Color = v_Diffuse; } } } }\n";
  std::string every;
  // Builds an effect with each technique the drawing code knows, so the list here follows
  // particle_fx::kTechniques by itself.
  for (std::string_view t : particle_fx::kTechniques) every += "technique " + std::string(t) + pass;
  scope.CarryEffect(300, "technique BlendNormal" + pass);
  scope.CarryEffect(301, every);
  const struct {
    // Only the techniques the settings select are asked for: effect 300 has BlendNormal alone, so
    // it serves blend mode 0 but gives way to ours for mode 1. No effect is carried under 999, so
    // that link falls back as well.
    int32_t id;
    int32_t blend;
    std::string used;
  } cases[] = {{300, 0, "common_res.dll:300"},  // lacks only what it does not select
               {300, 1, kParticleFx},
               {301, 1, "common_res.dll:301"},
               {999, 0, kParticleFx}};
  for (const auto& c : cases) {
    system.Appearance().EffectLink().SetKey({u"common_res.dll", c.id});
    system.Appearance().BlendMode().Store(c.blend);
    auto mech = MakeMech(system);
    ASSERT_TRUE(PointSystemOf(*mech).Appearance().Effect()) << c.id;
    EXPECT_EQ(PointSystemOf(*mech).Appearance().Effect()->Name(), c.used) << c.id;
  }
}

TEST_F(ParticleDraws, BackgroundIsAskedForByTheScreenGlowOfAnEnabledObject) {
  // Modes 2 and 3 both count as screen glow; the normal glow, 1, and values outside the known ones
  // need no background.
  const struct {
    int32_t glow;
    int32_t count;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {-1, 0}};
  for (const auto& c : cases) {
    system.Appearance().GlowMode().Store(c.glow);
    auto mech = WithParticles(1);
    // The clone answers with a count and the render object with the same need, but only the latter
    // takes the enabled state into account.
    EXPECT_EQ(mech->Control()->NeedsBackground(), c.count) << c.glow;
    EXPECT_EQ(mech->NeedsBackground(), c.count > 0) << c.glow;
    mech->SetEnabled(false);
    EXPECT_FALSE(mech->NeedsBackground()) << "disabled, glow " << c.glow;
  }
}

TEST_F(ParticleDraws, BlendModeSelectsTheTechniqueOfTheOneDrawPerPass) {
  // Only 1 selects summed blending. Unknown values from a document, such as 2 or -7, are drawn as
  // normal blending instead of leaving the object out.
  const struct {
    int32_t mode;
    const char* technique;
  } cases[] = {{0, "BlendNormal"}, {1, "BlendSum"}, {2, "BlendNormal"}, {-7, "BlendNormal"}};
  for (const auto& c : cases) {
    system.Appearance().BlendMode().Store(c.mode);
    auto mech = WithParticles(3);
    const std::vector<gfx::RecordedDraw> draws = RenderFrame(*mech);
    ASSERT_EQ(draws.size(), 1u) << c.mode;
    const gfx::RecordedDraw& d = draws[0];
    EXPECT_EQ(d.effect, kParticleFx);
    EXPECT_EQ(d.technique, c.technique) << c.mode;
    EXPECT_EQ(d.pass, 0);
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.primitiveCount, 6u) << "two triangles a quad";
    EXPECT_EQ(d.state.fvf, 0x142u);
    // Position, colour and one pair of texture coordinates take 12 + 4 + 8 bytes.
    EXPECT_EQ(d.stride, 24u);
    EXPECT_EQ(d.effectTextures.at("Texture0"), PointSystemOf(*mech).Appearance().CurrentTexture());
    EXPECT_NE(d.effectTextures.at("Texture0"), nullptr);
    // Without a screen glow the frame must not cost a copy of the background.
    EXPECT_EQ(layer.takes, 0);
  }
}

TEST_F(ParticleDraws, TwentyThousandQuadsDrawInTwoMeshes) {
  // 16383 quads fill the first mesh and 3617 are left for the second. Particle 16383 was spawned
  // at x = 16383 % 64 = 63, so the second mesh's first vertex is expected at 57; any other value
  // means the filling did not carry on across the border.
  auto mech = WithParticles(20000);
  const std::vector<gfx::RecordedDraw> draws = RenderFrame(*mech);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitiveCount, 2u * 16383);
  EXPECT_EQ(draws[0].numVertices, 4u * 16383);
  EXPECT_EQ(draws[1].primitiveCount, 2u * 3617);
  EXPECT_EQ(draws[1].numVertices, 4u * 3617);
  // Quad 16383 is the first of the second mesh.
  // Vertex 0 lies half a width and the unit normal left of the position.
  EXPECT_FLOAT_EQ(draws[1].Vertex<DX_V::PCT>(0).x + 6.0f, float(16383 % kW));
}

TEST_F(ParticleDraws, NormalGlowIsDrawnOverTheSlideWithoutItsBackground) {
  system.Appearance().GlowMode().Store(1);
  auto mech = WithParticles(3);
  const std::vector<gfx::RecordedDraw> draws = RenderFrame(*mech);
  // Into the glow target, blurred (two passes and two per extra pass),
  // the glow, then the particles.
  ASSERT_EQ(draws.size(), 1u + 6u + 1u + 1u);
  EXPECT_EQ(draws[0].technique, "BlendNormal");
  EXPECT_NE(draws[0].state.renderTarget, device.GetBackBuffer()) << "drawn off screen";
  // The default of two extra pairs gives 2 + 2 * 2 = 6 draws.
  EXPECT_EQ(Of(draws, kBlurFx).size(), 6u);
  const auto glow = Of(draws, kParticleFx, "DrawGlowNormal");
  ASSERT_EQ(glow.size(), 1u);
  // Red is in the lowest byte of a stored colour, so the default 0x0000FFFF is full red and green.
  EXPECT_EQ(glow[0]->effectFloats.at("GlowColor"), (std::vector<float>{1.0f, 1.0f, 0.0f})) << "yellow";
  EXPECT_EQ(glow[0]->effectFloats.at("GlowBrightness"), std::vector<float>{2.0f});
  EXPECT_EQ(glow[0]->state.renderTarget, device.GetBackBuffer());
  // The glow samples target A, so the blur has to leave its final result there and not in its
  // other target.
  EXPECT_EQ(glow[0]->effectTextures.at("Texture0"), PointSystemOf(*mech).Appearance().BlurSurface().TargetA());
  // The particles come last, so the glow lies behind them and does not wash them out.
  EXPECT_EQ(draws.back().technique, "BlendNormal");
  EXPECT_EQ(layer.takes, 0);
}

TEST_F(ParticleDraws, ScreenGlowTakesTheBackgroundOnce) {
  system.Appearance().GlowMode().Store(2);
  system.Appearance().BlendMode().Store(1);
  // The third byte is blue, which the effect gets as 0, 0, 1.
  system.Appearance().GlowColor().Store(0x00FF0000u);  // blue
  auto mech = WithParticles(3);
  EXPECT_EQ(mech->Control()->NeedsBackground(), 1);
  // The 1 is the number of background users in this frame, the same count the clone has just
  // given.
  const std::vector<gfx::RecordedDraw> draws = RenderFrame(*mech, 1);
  EXPECT_EQ(layer.takes, 1);
  EXPECT_EQ(draws[0].technique, "BlendSum") << "the glow target gets the system's own blend";
  const auto glow = Of(draws, kParticleFx, "DrawGlowScreen");
  ASSERT_EQ(glow.size(), 1u);
  EXPECT_NE(glow[0]->effectTextures.at("Background"), nullptr);
  EXPECT_EQ(glow[0]->effectFloats.at("GlowColor"), (std::vector<float>{0.0f, 0.0f, 1.0f}));
  // The blend mode holds for both draws of the particles, off screen and on the slide.
  EXPECT_EQ(draws.back().technique, "BlendSum");
}

// At most 16 extra pairs, and at a size the blur costs at most the budget
// of one object's passes over the whole picture: 16 at full size (no
// reduction), 64 at half the width and height.
TEST_F(ParticleDraws, GlowBlurPassesAreBounded) {
  const struct {
    int32_t passes;
    unsigned reduction;
    // One horizontal and vertical pair is the least, and each extra pair adds two draws: 2 gives 6
    // and -1 counts as 0. At 50 percent 100 is cut to 16 pairs, 34 draws, which is under the 64
    // allowed there. At full size the budget is met first: 7 pairs give 2 + 14 = 16 draws, and 100
    // gives no more than that.
    size_t blurDraws;
  } cases[] = {{-1, 50, 2}, {0, 50, 2}, {2, 50, 6}, {100, 50, 2 + 2 * 16}, {100, 80, 2 + 2 * 16},
               {5, 0, 12},  {7, 0, 16}, {100, 0, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.passes << " extra pairs, reduced by " << c.reduction << "%");
    system.Appearance().GlowMode().Store(1);
    system.Appearance().GlowBlurPasses().Store(c.passes);
    system.Appearance().GlowReduction().Store(c.reduction);
    auto mech = WithParticles(1);
    EXPECT_EQ(Of(RenderFrame(*mech), kBlurFx).size(), c.blurDraws);
  }
}

// A screen glow that cannot draw is neither counted nor takes the
// background: a take it did not follow with a draw would leave the capture
// black for the next user.
TEST_F(ParticleDraws, NothingIsDrawnOrTakenWithoutPictureOrEffect) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing and get the render
    // object as argument.
    void (*change)(TPX_ParticleSystemMech&);
  } cases[] = {
      {"no frame record", [](TPX_ParticleSystemMech& m) { PointSystemOf(m).Appearance().TextureFrames().clear(); }},
      {"a record without frames",
       [](TPX_ParticleSystemMech& m) { PointSystemOf(m).Appearance().TextureFrames()[0].textures.clear(); }},
      {"a frame that did not load",
       [](TPX_ParticleSystemMech& m) { PointSystemOf(m).Appearance().TextureFrames()[0].textures[0].reset(); }},
      {"no effect", [](TPX_ParticleSystemMech& m) { PointSystemOf(m).Appearance().SetEffect(nullptr); }},
  };
  for (const Case& c : cases) {
    system.Appearance().GlowMode().Store(2);
    auto mech = WithParticles(2);
    // Changed on the running clone after construction, which would otherwise have put in our
    // effect for the missing one.
    c.change(*mech);
    // Another update after the change, so the frame is prepared from the altered state and has to
    // cope with the missing part as well.
    mech->Update(0.1f);
    EXPECT_EQ(mech->NeedsBackground(), 0) << c.what;
    // The layer is shared by the cases, so its counter has to start from 0 in each.
    layer.takes = 0;
    EXPECT_TRUE(RenderFrame(*mech, 1).empty()) << c.what;
    EXPECT_EQ(layer.takes, 0) << c.what;
  }
  // No particles: the particles' draw, but no glow.
  auto none = WithParticles(0);
  // The glow mode is still 2 from the last case, so it is the lack of particles alone that
  // switches the glow off.
  EXPECT_EQ(none->NeedsBackground(), 0);
  layer.takes = 0;
  EXPECT_TRUE(Of(RenderFrame(*none, 1), kParticleFx, "DrawGlowScreen").empty());
  EXPECT_EQ(layer.takes, 0);
}

TEST_F(ParticleDraws, BatchIndicesOutsideTheListDoNothing) {
  auto mech = WithParticles(2);
  const ParticleTextureFrames& frames = PointSystemOf(*mech).Appearance().TextureFrames()[0];
  const ParticleAppearance& a = PointSystemOf(*mech).Appearance();
  // There is one batch, so 1 is the first index outside the list. 256 would turn into the valid 0
  // if an index were cut to a byte on the way.
  for (int32_t i : {-1, 1, 255, 256}) {
    // Each service that takes an index has to check it for itself, since the appearance and
    // derived systems may call them one by one.
    mech->PrepareBatch(i, 10, frames, a);
    mech->SetBatchTexCoords(i, frames, a);
    a.FillBatch(PointSystemOf(*mech).Particles(), mech.get(), 10, i);
    device.ClearRecords();
    mech->DrawBatch(a.Effect().get(), "BlendNormal", i);
    EXPECT_TRUE(device.Draws().empty()) << i;
    EXPECT_EQ(mech->Batch(i), nullptr);
  }
  // The request is cut to the limit instead of being refused.
  mech->ResizeBatches(1000);
  EXPECT_EQ(mech->BatchCount(), TPX_ParticleSystemMech::kMaxBatches);
  EXPECT_EQ(mech->Batch(0)->QuadCount(), 2) << "a kept batch keeps its quads";
}

TEST_F(ParticleDraws, TexCoordsFollowTheExtentsAndFlipsOverTheWholeCapacity) {
  auto mech = WithParticles(1);
  ParticleAppearance& a = PointSystemOf(*mech).Appearance();
  // A record of its own, with extents below 1 as for a picture that fills only part of its
  // texture; the flips then have to swap 0 with 0.75 and 0 with 0.5, not with 1.
  ParticleTextureFrames frames;
  frames.uScale = 0.75f;
  frames.vScale = 0.5f;
  // More room than the one particle needs, so the loop below also sees quads that are not drawn
  // yet. They need coordinates too, or a later frame with more particles would show them unset.
  mech->Batch(0)->Reserve(3);
  const struct {
    int h, v;
    float u1, v1, u2, v2;
  } cases[] = {
      {0, 0, 0, 0, 0.75f, 0.5f}, {1, 0, 0.75f, 0, 0, 0.5f}, {0, 1, 0, 0.5f, 0.75f, 0}, {1, 1, 0.75f, 0.5f, 0, 0}};
  for (const auto& c : cases) {
    a.HorizontalFlip().Store(c.h);
    a.VerticalFlip().Store(c.v);
    mech->SetBatchTexCoords(0, frames, a);
    ParticleBatch& b = *mech->Batch(0);
    // Quad gives null without a lock. That this one succeeds also shows that SetBatchTexCoords did
    // not leave the batch locked.
    ASSERT_TRUE(b.Lock());
    // Vertices 1 and 2 are opposite corners, left top and right bottom, so they hold all four
    // values; 0 and 3 are then checked against them.
    for (int32_t k = 0; k < b.Capacity(); ++k) {
      const DX_V::PCT* q = b.Quad(k);
      EXPECT_EQ(q[1].u, c.u1) << k;
      EXPECT_EQ(q[1].v, c.v1) << k;
      EXPECT_EQ(q[2].u, c.u2) << k;
      EXPECT_EQ(q[2].v, c.v2) << k;
      EXPECT_EQ(q[0].u, q[1].u) << "vertex 0 left, bottom";
      EXPECT_EQ(q[0].v, q[2].v);
      EXPECT_EQ(q[3].u, q[2].u) << "vertex 3 right, top";
      EXPECT_EQ(q[3].v, q[1].v);
    }
    // Released before the next case, in which SetBatchTexCoords has to write to the same vertices.
    b.Unlock();
  }
}

TEST_F(ParticleDraws, QuadColourIsTheSystemsColourTimesTheFactor) {
  auto mech = WithParticles(1);
  ColorWithTransparency& colour = PointSystemOf(*mech).Appearance().Colour();
  // Stored with red lowest and drawn with blue lowest, so 0x336699 has to arrive in the vertices
  // as 0x996633.
  colour.Color().Store(0x00336699u);
  const struct {
    uint32_t transparency;
    float factor;
    // The factor scales the alpha only and is held between 0 and 1: 2.0 gives 0xFF and -1.0 gives
    // 0. Half is rounded differently on the two ways: factor 0.5 turns 127.5 into 0x80, while 50
    // percent transparency gives 0x7F, which a factor of 1 then leaves alone.
    uint32_t argb;
  } cases[] = {{0, 1.0f, 0xFF996633u},  {0, 0.5f, 0x80996633u},   {0, 2.0f, 0xFF996633u},
               {0, -1.0f, 0x00996633u}, {100, 1.0f, 0x00996633u}, {50, 1.0f, 0x7F996633u}};
  for (const auto& c : cases) {
    // SetValue also brings the colour's alpha up to date, which is what SetQuadColor multiplies.
    colour.Transparency().SetValue(c.transparency);
    DX_V::PCT quad[4];
    mech->SetQuadColor(c.factor, quad);
    // The four corners get the same colour, so nothing is blended across the quad.
    for (const DX_V::PCT& v : quad) EXPECT_EQ(v.diffuse, c.argb) << c.transparency << " " << c.factor;
  }
}

}  // namespace
