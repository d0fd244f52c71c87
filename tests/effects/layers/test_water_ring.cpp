// The water-ring layer through the recording device: what its settings
// become, its projection, light and material, the water's draw in both
// modes, the unlit draws of objects and the picture position around a
// capture; and its record byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "document/zq_error.h"
#include "effects/effects_classes.h"
#include "effects/layers/water_ring.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// The link's texture set holds the texture (in place of the module's).
void ProvideTexture(ZQ_DocResManager& manager, const ZQ_ImageFileLink& link, TextureRef t, uint32_t w, uint32_t h) {
  // GetTextureSet hands back a reference, so the texture and size stored here are those the layer
  // meets when it looks up the same link.
  TextureSet& set = manager.GetTextureSet(link);
  set.textures = {std::move(t)};
  TextureInfo info;
  // Read from the set, because t was moved from just above and is empty now.
  info.Set(set.textures.front(), w, h);
  set.TakeSize(info);
}

// Catches the infinities and NaNs that a division by a picture size of zero would put into a
// matrix.
bool Finite(const math::Matrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

void ExpectMatrixNear(const math::Matrix& got, const math::Matrix& want) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5) << r << "," << c;
}

class WaterRing : public ::testing::Test {
 protected:
  // The members, the layer among them, are already built when this body runs. The classes are
  // registered for the tests that read layers back from records, and seed 1 makes the set-up drop
  // fall in the same place each time.
  WaterRing() : device(1920, 1080), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    // A tiny texture is enough: the picture size the layer works with is the one given to
    // ProvideTexture, not that of the texture.
    picture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    plat::SRand(1);
  }

  // A picture of w x h as the layer's link gives it, then the slide's start.
  void Start(ZQ_WaterRingLight& l, uint32_t w = 1920, uint32_t h = 1080) {
    // The texture goes in before the resources are created, because the grid and the projection
    // are derived from the picture's size.
    ProvideTexture(scope.manager, l.ImageLink(), picture, w, h);
    l.OnResetDevice();
    l.CreateResources();
    l.SetViewRect(Rect(1920, 1080));
  }

  // The water's draws: those of the surface's format.
  std::vector<gfx::RecordedDraw> WaterDraws() const {
    // Returns copies, so the draws stay valid after the device's records are cleared.
    std::vector<gfx::RecordedDraw> out;
    for (const auto& d : device.Draws())
      if (d.state.fvf == DX_V::PNCT::kFVF) out.push_back(d);
    return out;
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  TextureRef picture;
  ZQ_WaterRingLight layer;
};

TEST_F(WaterRing, WhatTheSettingsBecome) {
  const struct {
    unsigned damping;
    float d;
  } damping[] = {{0, 0.9f}, {49, 0.9882f}, {50, 0.99f}, {75, 0.9945f}, {100, 0.999f}, {106, 0.999f}, {0xFFFFFFFFu, 0.999f}};
  // Two straight lines meet at 50: 0.9 + 49 * 0.0018 = 0.9882 below it, and 0.99 + 25 * 0.00018 =
  // 0.9945 for 75. From 100 on the result stays at 0.999; the largest unsigned value must not turn
  // into a negative number on the way.
  for (const auto& c : damping) {
    ZQ_WaterRingLight l;
    l.DampingSetting().SetValue(c.damping);
    Start(l);
    EXPECT_NEAR(l.Surface().Damping(), c.d, 1e-6) << c.damping;
    EXPECT_LE(l.Surface().Damping(), RippleSurface::kMaxDamping);
  }
  const struct {
    unsigned speed;
    float k;
  } speeds[] = {{0, 1.0f}, {100, 3.0f}, {350, 8.0f}, {575, 8.0f}, {0xFFFFFFFFu, 8.0f}};
  // The gain is 1 + speed / 50, so 100 gives 3 and 350 gives exactly the limit of 8. A speed of
  // 575 would give 12.5 and is cut to 8.
  for (const auto& c : speeds) {
    ZQ_WaterRingLight l;
    l.WaveSpeed().SetValue(c.speed);
    Start(l);
    EXPECT_NEAR(l.Surface().HeightGain(), c.k, 1e-5) << c.speed;
  }
  Start(layer);
  EXPECT_NEAR(layer.Surface().DropStrength(), 0.45f, 1e-6);
  EXPECT_NEAR(layer.Surface().Depth(), 0.2f, 1e-6);
  // The default rate of 30 becomes half a drop a second, and the interval is its reciprocal, 2 s.
  EXPECT_DOUBLE_EQ(layer.DropInterval(), 1.0 / double(0.016666668f * 30));
  EXPECT_NEAR(layer.DropInterval(), 2.0, 1e-6);
  EXPECT_EQ(layer.Surface().Columns(), 128u);
  EXPECT_EQ(layer.Surface().Rows(), 72u);
  // The depth is fixed at 30 and the width follows the picture's shape: 30 * 1920 / 1080 = 53.33.
  EXPECT_NEAR(layer.Surface().Width(), 30.0f * 1920 / 1080, 1e-4);
  EXPECT_EQ(layer.Surface().DepthExtent(), 30.0f);

  ZQ_WaterRingLight dense;
  // On a square picture 200 triples the 128 columns to 384, and a vertical density of 100 doubles
  // the rows to 768.
  dense.ResolutionSetting().SetValue(200);
  dense.VerticalDensity().SetValue(100);
  Start(dense, 1000, 1000);
  EXPECT_EQ(dense.Surface().Columns(), 84u) << "384 x 768 capped: 65,536 / 768 = 85, made even";
  EXPECT_EQ(dense.Surface().Rows(), 768u);
}

TEST_F(WaterRing, DropsComeTwoSecondsApartAndNoneAtADropRateOfZero) {
  Start(layer);
  // The set-up drop: a velocity somewhere.
  auto moving = [](const RippleSurface& s) {
    // Absolute values are added, so that rising and sinking cells cannot cancel out and look like
    // still water.
    double e = 0;
    for (const RippleCell& c : s.Cells()) e += std::fabs(c.velocity) + std::fabs(c.height);
    return e;
  };
  EXPECT_GT(moving(layer.Surface()), 0.0);
  const struct {
    double t, lastDrop;
  } steps[] = {{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}, {2.05, 2.05}, {3.0, 2.05}, {4.1, 4.1}, {1.0, 1.0}};
  // A drop needs more than the interval to pass: at 2.0 exactly 2 s have gone by and nothing
  // falls, at 2.05 one does. The next is due after 4.05, so 4.1 brings it. When time jumps back to
  // 1.0, the clock restarts from there instead of waiting for 6.1.
  for (const auto& s : steps) {
    layer.Update(s.t);
    EXPECT_DOUBLE_EQ(layer.LastDropTime(), s.lastDrop) << s.t;
  }

  ZQ_WaterRingLight dry;
  dry.DropRate().SetValue(0);
  Start(dry);
  // A rate of zero has no reciprocal; an interval of 0 stands for no drops at all.
  EXPECT_EQ(dry.DropInterval(), 0.0);
  // Seeded the same way: the set-up drop lands where the first one did.
  plat::SRand(1);
  dry.SetUpSurface();
  // The number that follows the set-up drop. The same seed and set-up are then repeated with
  // updates in between; if one of those made a drop, it would use up numbers and the next draw
  // would differ.
  const int next = plat::Rand();
  plat::SRand(1);
  dry.SetUpSurface();
  for (double t : {0.0, 5.0, 100.0, 1e6}) dry.Update(t);
  EXPECT_EQ(plat::Rand(), next) << "no drop after the set-up drop";
  EXPECT_EQ(dry.LastDropTime(), 0.0);
}

TEST_F(WaterRing, TheProjectionBoxFitsThePicture) {
  Start(layer);
  // The box is the surface's own extent, 53.33 by 30, centred on the origin.
  const math::Matrix box = math::OrthoOffCenterRH(-26.666666f, 26.666666f, -15.0f, 15.0f, -1.0f, 2000.0f);
  ExpectMatrixNear(layer.ProjectionMatrix(), box);
  ExpectMatrixNear(device.GetTransform(gfx::TransformState::Projection), box);
  // A zero-sized view rectangle leaves it as it was.
  layer.SetViewRect(Rect(0, 1080));
  layer.SetViewRect(Rect(1920, 0));
  ExpectMatrixNear(layer.ProjectionMatrix(), box);

  // A picture of half the target's size: the box reaches twice as far
  // right and down.
  ZQ_WaterRingLight half;
  // The left edge at -26.67 and the top at 15 stay put while the box doubles to 106.67 by 60,
  // which puts the right edge at 80 and the bottom at -45.
  Start(half, 960, 540);
  ExpectMatrixNear(half.ProjectionMatrix(),
                   math::OrthoOffCenterRH(-26.666666f, 80.0f, -45.0f, 15.0f, -1.0f, 2000.0f));
  // A picture of no size counts as 1 x 1: finite.
  ZQ_WaterRingLight none;
  Start(none, 0, 0);
  EXPECT_TRUE(Finite(none.ProjectionMatrix()));
}

TEST_F(WaterRing, LightMaterialAndCamera) {
  Start(layer);
  const gfx::Light light = device.GetLight(0);
  EXPECT_EQ(light.type, gfx::LightType::Directional);
  EXPECT_EQ(light.diffuse, (gfx::ColorValue{1, 1, 1, 1}));
  EXPECT_EQ(light.specular, (gfx::ColorValue{1, 1, 1, 0}));
  EXPECT_EQ(light.ambient, (gfx::ColorValue{}));
  EXPECT_EQ(light.direction[0], 0.5f);
  EXPECT_EQ(light.direction[1], 1.0f);
  EXPECT_EQ(light.direction[2], -1.0f);
  EXPECT_TRUE(device.GetLightEnable(0));
  const gfx::Material m = device.GetMaterial();
  EXPECT_EQ(m.diffuse, (gfx::ColorValue{0, 0, 0, 1}));
  EXPECT_EQ(m.ambient, (gfx::ColorValue{}));
  EXPECT_EQ(m.emissive, (gfx::ColorValue{}));
  // The default highlight of 90 read as a percentage.
  EXPECT_FLOAT_EQ(m.specular.r, 0.9f);
  EXPECT_EQ(m.specular.r, m.specular.g);
  EXPECT_EQ(m.specular.r, m.specular.b);
  EXPECT_EQ(m.specular.a, 0.0f);
  // The power is 0.8 times its setting: the default 50 gives 40.
  EXPECT_FLOAT_EQ(m.power, 40.0f);
  // The eye 120 above the surface, looking straight down.
  const math::Matrix& cam = layer.CameraMatrix();
  // The fourth row of the camera matrix holds the eye's position.
  EXPECT_EQ(cam.m[3][0], 0.0f);
  EXPECT_EQ(cam.m[3][1], 120.0f);
  EXPECT_EQ(cam.m[3][2], 0.0f);
  const math::Vec3 below = math::TransformCoord({0, 0, 0}, layer.ViewMatrix());
  EXPECT_NEAR(below.x, 0, 1e-4);
  EXPECT_NEAR(below.y, 0, 1e-4);
  EXPECT_NEAR(below.z, -120, 1e-4) << "in front of the eye (right-handed)";

  // The start leaves lighting and highlights off; they come on for the water's own draw, so other
  // draws are not lit by accident.
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::Lighting));
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::SpecularEnable));
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::CullMode), uint32_t(gfx::Cull::None));
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ShadeMode), uint32_t(gfx::ShadeMode::Gouraud));
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::ZEnable));
}

TEST_F(WaterRing, PictureModeDrawsThePictureThroughTheLitWater) {
  Start(layer);
  layer.Update(0.0);
  device.ClearRecords();
  // Set to something unusual beforehand, so the test can tell whether the water draws without clip
  // planes and then puts this value back.
  device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 3u);
  layer.RenderBackground(false);
  ASSERT_EQ(device.Draws().size(), 1u) << "no flat picture quad";
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_EQ(d.state.fvf, DX_V::PNCT::kFVF);
  EXPECT_EQ(d.primitiveCount, 18430u);
  EXPECT_EQ(d.state.textures[0], picture);
  EXPECT_TRUE(d.state.Render(gfx::RenderState::Lighting));
  EXPECT_TRUE(d.state.Render(gfx::RenderState::SpecularEnable));
  EXPECT_EQ(d.state.Render(gfx::RenderState::ClipPlaneEnable), 0u);
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ClipPlaneEnable), 3u) << "given back";
  EXPECT_EQ(d.state.Stage(0, gfx::TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(d.state.Stage(0, gfx::TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(d.state.Transform(gfx::TransformState::View), math::Matrix::Identity());
  ExpectMatrixNear(d.state.Transform(gfx::TransformState::Projection), layer.ProjectionMatrix());
  // The surface's corners land on the box's corners: row 0 at the top.
  const math::Matrix& world = d.state.Transform(gfx::TransformState::World);
  const auto v = d.Vertices<DX_V::PNCT>();
  ASSERT_EQ(v.size(), 9216u);
  // Vertex 0 is the first row's left end and 9,215 the last row's right end. The world matrix
  // turns the surface's depth into picture height: a z of -15 comes out as a y of 15.
  const math::Vec3 first = math::TransformCoord({v[0].x, v[0].y, v[0].z}, world);
  const math::Vec3 last = math::TransformCoord({v[9215].x, v[9215].y, v[9215].z}, world);
  EXPECT_NEAR(first.x, -26.666666f, 1e-3);
  EXPECT_NEAR(first.y, 15.0f, 1e-3);
  EXPECT_NEAR(last.x, 26.666666f, 1e-3);
  EXPECT_NEAR(last.y, -15.0f, 1e-3);
  // With a near plane of -1 and a far plane of 2000, a right-handed box shows z from 1 down to
  // -2000; water outside that range would be clipped away.
  EXPECT_LT(first.z, 1.0f);
  EXPECT_GT(first.z, -2000.0f);
  EXPECT_FALSE(layer.NeedsSceneCapture());

  layer.RenderForeground(false);
  // The foreground step must leave both states off, or whatever is drawn next would be lit as
  // well.
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::Lighting));
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::SpecularEnable));
}

TEST_F(WaterRing, CaptureModeDrawsTheCapturedSlideThroughTheWater) {
  layer.Mode().SetValue(1);
  // Requested before Start, so that the device reset inside it already sees the size for the
  // capture targets.
  SetCaptureSizeRequest({1920, 1080, 1});
  Start(layer);
  EXPECT_TRUE(layer.NeedsSceneCapture()) << "even without objects";
  // Only mode 1 asks for a capture; an unknown or negative mode behaves like the picture mode
  // here.
  for (int mode : {0, 2, -1}) {
    layer.Mode().SetValue(mode);
    EXPECT_FALSE(layer.NeedsSceneCapture()) << mode;
  }
  layer.Mode().SetValue(1);
  layer.Update(0.0);
  device.ClearRecords();
  // The order matters: the capture opens, the flat picture and the objects are drawn into it, and
  // the foreground step closes it before drawing the water with the captured texture.
  layer.BeginSceneCapture();
  ASSERT_TRUE(layer.Capturing());
  layer.RenderBackground(false);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].state.fvf, DX_V::PT::kFVF) << "the picture quad, into the capture";
  EXPECT_FALSE(device.Draws()[0].state.Render(gfx::RenderState::Lighting));
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  layer.RenderObjects(none, 1);
  EXPECT_TRUE(layer.Capturing()) << "the layer ends the capture itself";
  layer.RenderForeground(false);
  EXPECT_FALSE(layer.Capturing());
  const auto water = WaterDraws();
  ASSERT_EQ(water.size(), 1u);
  EXPECT_EQ(water[0].state.textures[0], layer.CaptureTargets().Current());
  EXPECT_NE(water[0].state.textures[0], picture);
  EXPECT_TRUE(water[0].state.Render(gfx::RenderState::Lighting));
  // Had the capture still been open, the water would be drawn into the very texture it reads from.
  EXPECT_EQ(water[0].state.renderTarget, device.GetBackBuffer()) << "on the output";
}

TEST_F(WaterRing, PictureModeCaptureRestoresThePositionItFound) {
  Start(layer);
  SetCaptureSizeRequest({1920, 1080, 1});
  // Start ran before the size was requested, so the device reset is repeated for it to take
  // effect.
  layer.OnResetDevice();
  for (int32_t position : {kPictureFill, kPictureStretch, kPictureFit}) {
    layer.SetPicturePosition(position);
    layer.BeginSceneCapture();
    ASSERT_TRUE(layer.Capturing());
    EXPECT_EQ(CurrentRenderContext().GetPicturePosition(), kPictureStretch) << "stretched into the capture";
    layer.EndSceneCapture(false);
    // Both places are checked, since the position is kept by the layer as well as by the render
    // context.
    EXPECT_EQ(layer.PicturePosition(), position);
    EXPECT_EQ(CurrentRenderContext().GetPicturePosition(), position);
  }
}

TEST_F(WaterRing, ObjectsDrawUnlitAndOverlaysLeaveBlendingOff) {
  Start(layer);
  // Switched on first, so the test shows both that the draw turns lighting off and that it is
  // restored afterwards.
  device.SetRenderState(gfx::RenderState::Lighting, true);
  ZQ_IndexedMesh<DX_V::PCT> quads;
  ASSERT_EQ(quads.CreateQuadBuffers(device, 2), 2);
  device.ClearRecords();
  layer.DrawQuadRange(quads, nullptr, 0, 2);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_FALSE(device.Draws()[0].state.Render(gfx::RenderState::Lighting));
  EXPECT_TRUE(device.GetRenderState(gfx::RenderState::Lighting)) << "back on after the draw";

  ScreenQuad overlay;
  QuadVertexSet corners = Rect(10, 10);
  overlay.SetTexture(picture, corners);
  // Turned on so that the check below shows the overlay switching the depth test off.
  device.SetRenderState(gfx::RenderState::ZEnable, true);
  layer.DrawOverlayQuad(overlay);
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::ZEnable));
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::AlphaBlendEnable));
  // Even without a quad to draw, blending has to be off afterwards.
  layer.DrawFadeQuad(nullptr);
  EXPECT_FALSE(device.GetRenderState(gfx::RenderState::AlphaBlendEnable));

  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(layer.GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 1u);
}

TEST_F(WaterRing, DeviceLossReleasesTheSurfaceAndResetRestartsItFlat) {
  Start(layer);
  // Several updates let the first drop's waves spread beyond its nine cells, so the count at the
  // end can tell a new grid from the old one.
  for (int i = 0; i < 5; ++i) layer.Update(0.1 * i);
  layer.OnLostDevice();
  EXPECT_FALSE(layer.Surface().HasBuffers());
  device.ClearRecords();
  layer.RenderBackground(false);
  EXPECT_TRUE(WaterDraws().empty());
  layer.Update(1.0);  // no buffers: nothing written, nothing breaks
  layer.OnResetDevice();
  EXPECT_TRUE(layer.Surface().HasBuffers());
  int moving = 0;
  for (const RippleCell& c : layer.Surface().Cells()) moving += c.height != 0.0f || c.velocity != 0.0f;
  // One drop sets the velocity of a 3 x 3 block and no step has run since, so exactly nine cells
  // differ from zero.
  EXPECT_EQ(moving, 9) << "a fresh grid with its one drop";
}

TEST_F(WaterRing, AZeroSizedPictureGivesFiniteWater) {
  Start(layer, 0, 0);
  ASSERT_TRUE(layer.Surface().Initialized());
  layer.Update(0.0);
  device.ClearRecords();
  layer.RenderBackground(false);
  const auto water = WaterDraws();
  ASSERT_EQ(water.size(), 1u);
  // A picture without size must not reach the matrices as a division by zero.
  EXPECT_TRUE(Finite(water[0].state.Transform(gfx::TransformState::World)));
  EXPECT_TRUE(Finite(water[0].state.Transform(gfx::TransformState::Projection)));
}

// --- records ------------------------------------------------------------------------------

Bytes& Version2(Bytes& b) {
  // The fields stand in file order: wave speed, vertical density, resolution, drop strength,
  // damping, depth, drop rate, highlight, highlight power and mode. Each value differs from the
  // others, so two swapped fields would show up in the test.
  b.Header(u"ZQ_WaterRingLight", 2).U32(10).U32(20).U32(30).U32(40).U32(60).U32(70);
  b.U32(120).U32(50).U32(25).I32(1);
  return LayerBaseRecord(b);
}

std::unique_ptr<ZQ_WaterRingLight> ReadLayer(const Bytes& b) {
  // The result is null when the record holds another class, so callers assert it before use. No
  // bytes may be left over, which catches a reader that stops short.
  FixtureReader r(b);
  std::unique_ptr<ZQ_2D_Light> layer = r.ar.Read2DLight();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return std::unique_ptr<ZQ_WaterRingLight>(dynamic_cast<ZQ_WaterRingLight*>(layer.release()));
}

TEST_F(WaterRing, VersionTwoRecordReadsAndWritesByteForByte) {
  Bytes b;
  Version2(b);
  auto l = ReadLayer(b);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->WaveSpeed().Value(), 10u);
  EXPECT_EQ(l->VerticalDensity().Value(), 20u);
  EXPECT_EQ(l->ResolutionSetting().Value(), 30u);
  EXPECT_EQ(l->DropStrengthSetting().Value(), 40u);
  EXPECT_EQ(l->DampingSetting().Value(), 60u);
  EXPECT_EQ(l->DepthSetting().Value(), 70u);
  // The last three take effect at once.
  EXPECT_FLOAT_EQ(l->DropRate().Result(), 2.0f);
  // 120 / 60 gives 2 drops a second above, 50 percent gives 0.5 here, and 25 * 0.8 gives a power
  // of 20.
  EXPECT_FLOAT_EQ(l->Highlight().Result(), 0.5f);
  EXPECT_FLOAT_EQ(l->HighlightPower().Result(), 20.0f);
  EXPECT_EQ(l->Mode().Value(), 1);
  // The image link is not among the fields above; it comes with the base record that follows them.
  EXPECT_EQ(l->ImageLink().Key(), (FileLinkKey{u"common_res.dll", 5}));
  RoundTrip rt;
  ASSERT_TRUE(l->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b, RecordKind::Light);

  // A default layer written and read back keeps every value.
  RoundTrip def;
  ZQ_WaterRingLight fresh;
  ASSERT_TRUE(fresh.Save(def.writer));
  std::unique_ptr<ZQ_2D_Light> back = def.Reader().Read2DLight();
  auto* w = dynamic_cast<ZQ_WaterRingLight*>(back.get());
  ASSERT_NE(w, nullptr);
  // These are the raw settings, not the results computed from them, so a loss through rounding or
  // scaling would be noticed.
  EXPECT_EQ(w->DropRate().Value(), 30u);
  EXPECT_EQ(w->Highlight().Value(), 90u);
  EXPECT_EQ(w->HighlightPower().Value(), 50u);
  EXPECT_EQ(w->DropStrengthSetting().Value(), 50u);
  EXPECT_EQ(w->DampingSetting().Value(), 50u);
  EXPECT_EQ(w->DepthSetting().Value(), 20u);
  EXPECT_EQ(w->Mode().Value(), 0);
  EXPECT_EQ(def.Left(), 0u);
}

TEST_F(WaterRing, VersionOneHasOnlyTheMode) {
  Bytes b;
  // The older record carries a single value ahead of the base record. Everything else has to keep
  // its default, as the drop rate of 30 and the power of 50 * 0.8 = 40 show.
  b.Header(u"ZQ_WaterRingLight", 1).I32(1);
  LayerBaseRecord(b);
  auto l = ReadLayer(b);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Mode().Value(), 1);
  EXPECT_EQ(l->DropRate().Value(), 30u);
  EXPECT_FLOAT_EQ(l->HighlightPower().Result(), 40.0f);
  EXPECT_EQ(l->DampingSetting().Value(), 50u);
  ExpectEveryTruncationFails(b, RecordKind::Light);
  // Written back as version 2.
  RoundTrip rt;
  ASSERT_TRUE(l->Save(rt.writer));
  auto again = rt.Reader().Read2DLight();
  ASSERT_NE(dynamic_cast<ZQ_WaterRingLight*>(again.get()), nullptr);
  EXPECT_EQ(rt.Left(), 0u);
}

}  // namespace
