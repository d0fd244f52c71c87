// The flame layer on the recording device: its records (a byte fixture of
// each version, the embedded fire taken over whole), the flames' place by
// offset, the shimmer's scale, strength and clock, the capture it asks for
// by distortion mode, the missing shimmer effect, and the passes it draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/layers/flame_light.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Gives each test a fresh recording device together with the classes and effects the layer looks
// up. A test sets its options, calls Start, then Pass, and reads the result from EffectDraws or
// from the device. The scope is built on the device's address, so the device has to be declared
// first.
class FlameLayer : public ::testing::Test {
 protected:
  FlameLayer() : device(1920, 1080), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    SetCaptureSizeRequest({1920, 1080, 1});
  }

  // The layer made for a 1920 x 1080 picture, as a slide starts it.
  void Start(ZQ_FlameLight& layer) {
    // The reset sets the render states and makes the capture targets, ahead of the layer's
    // resources and picture.
    layer.OnResetDevice();
    layer.CreateResources();
    picture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    // The texture itself is only 4 x 4; the layout works from the 1920 x 1080 stated here.
    layer.SetImage(Picture(picture, 1920, 1080));
    // Places the quads from the picture's size and the flame offset, so both must be set by now. A
    // test that changes the image later has to call PlaceQuads again.
    layer.PlaceQuads();
    layer.SetViewRect(Rect(1920, 1080));
  }

  // One drawing pass as a slide makes it, with no objects.
  void Pass(ZQ_FlameLight& layer) {
    // Asked anew in every pass, so a distortion mode changed after Start still counts. Without a
    // need no capture is begun and the objects are drawn with 0 users.
    const int32_t users = layer.NeedsSceneCapture() ? 1 : 0;
    device.ClearRecords();
    if (users > 0) layer.BeginSceneCapture();
    layer.RenderBackground(false);
    layer.RenderObjects({}, users);
    layer.RenderForeground(false);
  }

  // The draws with an effect, in order.
  std::vector<gfx::RecordedDraw> EffectDraws() const {
    // Plain draws, such as the picture itself, carry no effect name and drop out here; a test
    // about those reads device.Draws(). The records are copies and outlast the next ClearRecords.
    std::vector<gfx::RecordedDraw> out;
    for (const auto& d : device.Draws())
      if (!d.effect.empty()) out.push_back(d);
    return out;
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  TextureRef picture;
};

// Compares only the leading values, since an effect parameter may hold more floats than a test
// cares about. The size check guards the indexing; when it fails it leaves this helper, not the
// calling test.
void ExpectFloats(const std::vector<float>& got, std::vector<float> want, float tolerance) {
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

Bytes& Link(Bytes& b, const std::u16string& name, int64_t id) { return b.Str(name).U64(uint64_t(id)); }

// Fields 1 to 8 of both versions; version 1 puts the fire's speed after the offset.
Bytes& LayerFields(Bytes& b, uint32_t version, uint32_t fireSpeed = 0) {
  // The switch is 1, the mode 2 and the offset 20. The closing 40, 30 and 77 are the shimmer's
  // speed, strength and bump scale as stored, before their factors are applied.
  b.Header(u"ZQ_FlameLight", version).I32(1).I32(2).U32(20);
  // In version 2 the speed travels inside the embedded fire record instead, so the argument is
  // ignored there.
  if (version == 1) b.U32(fireSpeed);
  Link(b, u"common_res.dll", 62);
  Link(b, u"common_res.dll", 63);
  return b.U32(40).U32(30).U32(77);
}

// The reader hands back the base class; a record of another class would give null here, which the
// callers assert against. The byte count must end at zero, so a reader that stops short of the
// record's end is caught too.
std::unique_ptr<ZQ_FlameLight> ReadLayer(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_2D_Light> layer = r.ar.Read2DLight();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return std::unique_ptr<ZQ_FlameLight>(dynamic_cast<ZQ_FlameLight*>(layer.release()));
}

void ExpectLayerFields(const ZQ_FlameLight& layer) {
  EXPECT_EQ(layer.FireSwitch().Value(), 1);
  EXPECT_EQ(layer.DistortionMode().Value(), 2);
  EXPECT_EQ(layer.FlameOffset().Value(), 20u);
  EXPECT_EQ(layer.Shimmer().BumpImage().Key(), (FileLinkKey{u"common_res.dll", 62}));
  EXPECT_EQ(layer.Shimmer().BumpEffect().Key(), (FileLinkKey{u"common_res.dll", 63}));
  // Each takes effect at once.
  EXPECT_FLOAT_EQ(layer.Shimmer().Speed().Result(), 0.04f);
  // Stored 30 x 0.002 gives 0.06, as the speed's 40 x 0.001 gives 0.04. The bump scale falls as
  // its stored value rises: 1 - 0.009 x 77 = 0.307.
  EXPECT_FLOAT_EQ(layer.Shimmer().Strength().Result(), 0.06f);
  EXPECT_FLOAT_EQ(layer.Shimmer().BumpScale().Result(), 1.0f - 0.009f * 77);
  EXPECT_EQ(layer.ImageLink().Key(), (FileLinkKey{u"common_res.dll", 5}));
}

TEST_F(FlameLayer, DefaultsPointTheFireAtTheFlamesOwnPictures) {
  ZQ_FlameLight layer;
  EXPECT_EQ(layer.FireSwitch().Value(), 1);
  EXPECT_EQ(layer.DistortionMode().Value(), 1);
  EXPECT_EQ(layer.FlameOffset().Value(), 0u);
  EXPECT_EQ(layer.Fire().PatternImage().Key(), (FileLinkKey{u"common_res.dll", 7}));
  EXPECT_EQ(layer.Fire().NoiseImage().Key(), (FileLinkKey{u"common_res.dll", 8}));
  EXPECT_EQ(layer.Fire().EffectLink().Key(), (FileLinkKey{u"common_res.dll", 92}));
  const BumpDistortionQuad& shimmer = layer.Shimmer();
  EXPECT_EQ(shimmer.BumpImage().Key(), (FileLinkKey{u"common_res.dll", 62}));
  EXPECT_EQ(shimmer.BumpEffect().Key(), (FileLinkKey{u"common_res.dll", 63}));
  EXPECT_FLOAT_EQ(shimmer.Speed().Result(), 0.05f);
  EXPECT_FLOAT_EQ(shimmer.Strength().Result(), 0.05f);
  // The same formula as for a record: 1 - 0.009 x 88 = 0.208.
  EXPECT_NEAR(shimmer.BumpScale().Result(), 0.208f, 1e-6f);
  EXPECT_EQ(shimmer.Aspect(), 1.0f) << "before the first size";
  EXPECT_TRUE(layer.NeedsSceneCapture());
}

TEST_F(FlameLayer, VersionOneKeepsTheFiresDefaultsApartFromItsSpeed) {
  Bytes b;
  LayerFields(b, 1, 100);
  // Two links that version 1 still carries. They must be consumed to reach the base record, yet
  // the fire keeps pictures 7 and 8 from its defaults, as checked below.
  Link(b, u"pictures.dll", 1);
  Link(b, u"pictures.dll", 2);
  LayerBaseRecord(b);
  auto layer = ReadLayer(b);
  ASSERT_TRUE(layer);
  ExpectLayerFields(*layer);
  const ZQ_FireFX& fire = layer->Fire();
  EXPECT_EQ(fire.PatternImage().Key(), (FileLinkKey{u"common_res.dll", 7}));
  EXPECT_EQ(fire.NoiseImage().Key(), (FileLinkKey{u"common_res.dll", 8}));
  EXPECT_EQ(fire.FirstColour().Value(), 0x0000FFFFu);
  EXPECT_FLOAT_EQ(fire.Brightness().Result(), 0.3f);
  EXPECT_EQ(fire.Speed().Value(), 100u);
  EXPECT_FLOAT_EQ(fire.Speed().Result(), 2.0f) << "the value x 0.02, at once";
  ExpectEveryTruncationFails(b, RecordKind::Light);
}

TEST_F(FlameLayer, VersionTwoTakesTheEmbeddedFireWholeAndWritesAsRead) {
  auto fixture = [](uint32_t version, const std::u16string& fireName) {
    Bytes b;
    LayerFields(b, version);
    // The embedded fire is a whole record with a header and a version of its own, 3 here,
    // independent of the layer's version.
    b.Header(fireName, 3).U32(0x00FF8000).U32(0x00000080).I32(0);
    Link(b, u"common_res.dll", 7);
    Link(b, u"common_res.dll", 8);
    b.U32(130).U32(20).U32(100);
    // The 75 is the fire's speed: 75 x 0.02 = 1.5, the factor that turns 100 into 2.0 in version
    // 1.
    EffectBaseRecord(b, 75, u"common_res.dll", 92, 1);
    // A plain lambda returns by value, so the bytes are copied out before the local b is gone.
    return LayerBaseRecord(b);
  };
  const Bytes b = fixture(2, u"ZQ_FireFX");
  auto layer = ReadLayer(b);
  ASSERT_TRUE(layer);
  ExpectLayerFields(*layer);
  const ZQ_FireFX& fire = layer->Fire();
  EXPECT_EQ(fire.FirstColour().Value(), 0x00FF8000u);
  EXPECT_FLOAT_EQ(fire.Density().Result(), 0.3f);
  EXPECT_FLOAT_EQ(fire.Speed().Result(), 1.5f) << "the plainly stored speed takes effect";
  EXPECT_EQ(fire.BackgroundUse().Value(), 1);
  EXPECT_EQ(fire.Guid().ToString(), kFixtureGuidText);
  EXPECT_EQ(fire.MaskId().guid.ToString(), kFixtureMaskText);
  // Compared byte for byte, so a field dropped, moved or rescaled on the way shows up, and so does
  // a changed version number in either header.
  RoundTrip rt;
  ASSERT_TRUE(layer->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b, RecordKind::Light);

  // Later versions read as version 2; the fire's class name is not compared.
  auto later = ReadLayer(fixture(5, u"Elsewhere"));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Fire().FirstColour().Value(), 0x00FF8000u);
}

TEST_F(FlameLayer, TheFlamesSpanTheLowerPartOfThePictureLoweredByTheOffset) {
  // Each unit of offset lowers both edges by 0.005 of the height and leaves the quad's size alone:
  // 20 moves the top from 378 to 486 pixels and the bottom from 1080 to 1188, past the picture's
  // lower edge.
  const struct {
    unsigned offset;
    float top, bottom;
  } cases[] = {{0, 0.35f, 1.0f}, {20, 0.45f, 1.1f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    ZQ_FlameLight layer;
    layer.FlameOffset().SetValue(c.offset);
    Start(layer);
    layer.DistortionMode().SetValue(0);
    Pass(layer);
    const auto draws = EffectDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].technique, "AsEffect");
    const auto v = draws[0].Vertices<DX_V::PT>();
    ASSERT_EQ(v.size(), 4u);
    const float H = 1080.0f;
    // Top left, top right, bottom left, bottom right. The texture is used down to 0.95 of its
    // height, not to its end.
    const float want[4][4] = {{0, c.top * H, 0, 0},
                              {1920, c.top * H, 1, 0},
                              {0, c.bottom * H, 0, 0.95f},
                              {1920, c.bottom * H, 1, 0.95f}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[size_t(i)].x, want[i][0]) << i;
      EXPECT_NEAR(v[size_t(i)].y, want[i][1], 1e-3f) << i;
      EXPECT_FLOAT_EQ(v[size_t(i)].u, want[i][2]) << i;
      EXPECT_FLOAT_EQ(v[size_t(i)].v, want[i][3]) << i;
    }
  }
}

TEST_F(FlameLayer, TheShimmerRedrawsTheCapturedSlideOverThePicture) {
  ZQ_FlameLight layer;
  Start(layer);
  EXPECT_FLOAT_EQ(layer.Shimmer().Aspect(), 0.5625f);
  layer.Update(0.0);
  // The first update only starts the clock; this one adds 0.2 s x speed 0.05 = 0.01, which appears
  // below as the offset, with opposite signs in x and y.
  layer.Update(0.2);
  Pass(layer);
  const auto draws = EffectDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].technique, "AsEffect");
  EXPECT_NE(draws[0].state.renderTarget, device.GetBackBuffer()) << "the flames go into the capture";
  const gfx::RecordedDraw& d = draws[1];
  EXPECT_EQ(d.effect, "common_res.dll:63");
  EXPECT_EQ(d.technique, "BumpmapDistortLow2");
  EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer());
  EXPECT_NE(d.effectTextures.at("Background"), nullptr);
  EXPECT_NE(d.effectTextures.at("Background"), picture) << "the captured slide";
  EXPECT_EQ(d.effectTextures.at("Bumpmap"), layer.Shimmer().BumpTexture());
  // The strength of 0.05 is scaled by a further 0.05 on its way to the effect, giving 0.0025.
  EXPECT_FLOAT_EQ(d.effectFloats.at("stenght")[0], 0.05f * 0.05f);
  ExpectFloats(d.effectFloats.at("Offset"), {0.01f, -0.01f}, 1e-7f);
  // The second scale is the first times the aspect: 0.208 x 0.5625 = 0.117, which keeps the bumps
  // undistorted on a wide picture.
  ExpectFloats(d.effectFloats.at("bump_scale"), {0.208f, 0.117f}, 1e-5f);
  const auto v = d.Vertices<DX_V::PT>();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].y, 1080.0f);
  EXPECT_EQ(v[2].x, 1920.0f);
  EXPECT_EQ(v[2].u, 1.0f);
  EXPECT_FALSE(layer.Capturing());
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::CullMode), uint32_t(gfx::Cull::None));
}

TEST_F(FlameLayer, AnyModeButOneAsksForNoCaptureAndDrawsNoShimmer) {
  // The mode is compared with exactly 1, so neither 2 nor a negative value may count as switched
  // on.
  for (int mode : {0, 2, -1}) {
    SCOPED_TRACE(mode);
    ZQ_FlameLight layer;
    layer.DistortionMode().SetValue(mode);
    Start(layer);
    EXPECT_FALSE(layer.NeedsSceneCapture());
    Pass(layer);
    for (const auto& d : device.Draws()) EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer());
    const auto draws = EffectDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].technique, "AsEffect");
  }
  // The fire switch off: the picture and the shimmer only.
  ZQ_FlameLight unlit;
  unlit.FireSwitch().SetValue(0);
  Start(unlit);
  Pass(unlit);
  const auto draws = EffectDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].technique, "BumpmapDistortLow2");
}

TEST_F(FlameLayer, WithoutItsShimmerEffectTheShimmerIsOffForGood) {
  ZQ_FlameLight layer;
  // No such record is carried. The key is changed before Start, because the resources are looked
  // up there and the failed lookup is what sets the mode to 0.
  layer.Shimmer().BumpEffect().SetKey({u"common_res.dll", 4321});
  Start(layer);
  EXPECT_EQ(layer.DistortionMode().Value(), 0);
  EXPECT_FALSE(layer.NeedsSceneCapture());
  EXPECT_FALSE(layer.Shimmer().Effect());
  // Its clock stands still, and even a mode set back to 1 shows the slide.
  layer.Update(0.0);
  layer.Update(0.2);
  EXPECT_EQ(layer.Shimmer().Speed().Elapsed(), 0.0);
  layer.DistortionMode().SetValue(1);
  Pass(layer);
  EXPECT_FALSE(layer.Capturing());
  // Reading back() of an empty list would be undefined, so the test stops here if nothing was
  // drawn.
  ASSERT_FALSE(device.Draws().empty());
  EXPECT_EQ(device.Draws().back().state.renderTarget, device.GetBackBuffer()) << "the capture copied out";
}

TEST_F(FlameLayer, WithoutItsBumpPictureTheShimmerShiftsNothing) {
  scope.manager.GetRawRecords(FileLinkKey{u"common_res.dll", 62}).clear();
  ZQ_FlameLight layer;
  Start(layer);
  EXPECT_FALSE(layer.Shimmer().BumpTexture());
  Pass(layer);
  const auto draws = EffectDraws();
  // The shimmer pass must still run without its bumps, because it brings the captured slide to the
  // back buffer; a strength of 0 makes it a plain copy.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].effectFloats.at("stenght")[0], 0.0f);
}

TEST_F(FlameLayer, TheShimmersClockRestartsItsStepWhenTimeRunsBackwards) {
  ZQ_FlameLight layer;
  Start(layer);
  BumpDistortionQuad& shimmer = layer.Shimmer();
  // The steps are 0.2, 0.2 and 1.0 cut to 0.2, together 0.6 s. Going back to 0.5 then adds nothing
  // but becomes the new reference, so 0.6 adds 0.1 s x 0.05 = 0.005.
  for (double t : {0.0, 0.2, 0.4, 1.4}) layer.Update(t);
  EXPECT_NEAR(shimmer.Speed().Elapsed(), 0.6 * 0.05, 1e-9) << "steps of at most 0.2 s";
  layer.Update(0.5);
  EXPECT_NEAR(shimmer.Speed().Elapsed(), 0.03, 1e-9) << "no jump";
  layer.Update(0.6);
  EXPECT_NEAR(shimmer.Speed().Elapsed(), 0.035, 1e-9);
  // The same steps without the shimmer's speed factor: 0.6 + 0.1 s.
  EXPECT_NEAR(layer.Fire().EffectClock(), 0.7, 1e-6) << "the fire keeps its own clock";
}

TEST_F(FlameLayer, AZeroSizedPictureGivesFiniteShimmerAndFlames) {
  ZQ_FlameLight layer;
  Start(layer);
  // Replaces the picture after a normal start, so the aspect has to fall back to 1 instead of
  // keeping 0.5625 or dividing zero by zero.
  layer.SetImage(Picture(nullptr, 0, 0));
  layer.PlaceQuads();
  EXPECT_EQ(layer.Shimmer().Aspect(), 1.0f);
  layer.SetViewRect(Rect(1920, 1080));
  Pass(layer);
  for (const auto& d : EffectDraws())
    for (const auto& [name, values] : d.effectFloats)
      for (float v : values) EXPECT_TRUE(std::isfinite(v)) << name;
}

TEST_F(FlameLayer, ResetSetsItsOwnStatesAndBoundsAreTheWholePicture) {
  ZQ_FlameLight layer;
  // Starts from a different value, so the Clamp found below must come from the reset and not from
  // the device's initial state.
  device.SetSamplerState(0, gfx::SamplerState::AddressU, gfx::TextureAddress::Mirror);
  layer.OnResetDevice();
  EXPECT_EQ(device.GetSamplerState(0, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Clamp));
  EXPECT_EQ(device.GetSamplerState(3, gfx::SamplerState::MinFilter), uint32_t(gfx::TextureFilter::Linear));
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ZEnable), 0u);
  EXPECT_TRUE(layer.CaptureTargets().Current());

  // The view is 1280 x 720 on a 1920 x 1080 scene; the bounds must come back in the scene's units,
  // unscaled.
  scope.context.SetupView(0, 0, 1280, 720, 1920, 1080, 1920, 1080, kPictureFit, false);
  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(layer.GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_EQ(bounds[0], (BoundsRect{0, 0, 1920, 1080}));
}

}  // namespace
