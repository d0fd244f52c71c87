// The underwater and waves shaders seen in pixels through the headless GL
// device: at amplitude 0 both techniques give back what the slide shows
// without them; at their default amplitude no pixel moves further than the
// amplitude allows; the underwater layer redraws the whole captured slide,
// and shows it unchanged without its effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/layers/fake_underwater.h"
#include "effects/waves/wave_effects.h"
#include "scene/slides/slide_container.h"
#include "tests/effects/effect_pixels.h"

namespace {

// An object drawing the inverted picture, to show what the capture holds.
class InvertFX : public ZQ_FX_Constructor {
 public:
  InvertFX() { EffectLink().SetKey({u"common_res.dll", 501}); }
  InvertFX(const InvertFX&) = default;
  void Draw(ZQ_ABRender& layer) override { DrawOnLight(layer); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override { return std::make_unique<InvertFX>(*this); }
};

TEST_F(EffectPixels, UnderwaterLayerAtAmplitudeZeroGivesThePictureBack) {
  Open(64, 32);
  FakeUndervater layer;
  layer.Underwater().Amplitude().SetValue(0);
  Prepare(layer, Checker);
  ASSERT_TRUE(layer.Underwater().Effect());
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  ExpectSame(Render(layer, none, 0.15f), Reference(Checker, true), 1);
}

struct ZeroCase {
  bool waves;
  int background;  // 0 "Main" over the picture, 1 "MainFX" over the capture
};

class ZeroAmplitude : public EffectPixels, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(ZeroAmplitude, BothTechniquesGiveThePictureBack) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Checker);
  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  if (GetParam().waves) {
    ZQ_WavesFX fx;
    fx.Amplitude().SetValue(0);
    fx.Angle().SetValue(30);
    fx.BackgroundUse().SetValue(GetParam().background);
    objects = One(fx);
  } else {
    ZQ_UnderwaterFX fx;
    fx.Amplitude().SetValue(0);
    fx.BackgroundUse().SetValue(GetParam().background);
    objects = One(fx);
  }
  ASSERT_TRUE(static_cast<ZQ_BrushObj&>(*objects[0]).Copy().Effect());
  ExpectSame(Render(layer, objects, 0.15f), Reference(Checker, GetParam().background != 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Effects, ZeroAmplitude,
                         ::testing::Values(ZeroCase{false, 0}, ZeroCase{false, 1}, ZeroCase{true, 0},
                                           ZeroCase{true, 1}));

// The same layer, made to draw its capture in every monitor's pass.
class UnsharedUndervater : public FakeUndervater {
 public:
  bool SharesSceneCapture() const override { return false; }
};

// Two monitors side by side, each pass fitted and clipped as the player
// does it: showing the capture of the first pass again in the second gives
// the output bit for bit that drawing it again gives.
TEST_F(EffectPixels, AMonitorShowingTheFramesCaptureAgainGivesTheSamePixels) {
  Open(128, 32);
  SetCaptureSizeRequest({64, 32, 2});
  auto frames = [&](std::unique_ptr<FakeUndervater> made) {
    ZQ_SlideContainer slide;
    FakeUndervater* layer = made.get();
    slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(made)));
    slide.BuildRenderObjects();
    Prepare(*layer, Gradient);
    std::vector<gfx::Pixels> out;
    for (double t : {0.1, 0.15, 0.2}) {
      slide.Update(t);
      device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
      for (float left : {0.0f, 64.0f}) {
        QuadVertexSet view = Rect(64, 32);
        for (int i = 0; i < 4; ++i) view[i].x += left;
        slide.SetViewRect(view);
        device->SetRenderState(gfx::RenderState::ClipPlaneEnable, 3);
        device->SetClipPlane(0, math::Vec4(1, 0, 0, 0));
        device->SetClipPlane(1, math::Vec4(-1, 0, 0, CurrentRenderContext().RightClipX()));
        slide.RenderScene(true);
        slide.RenderForeground(true);
        device->SetRenderState(gfx::RenderState::ClipPlaneEnable, 0);
      }
      EXPECT_EQ(layer->CaptureKept(), layer->SharesSceneCapture());
      out.push_back(device->ReadPixels(*device->GetBackBuffer()));
    }
    return out;
  };
  const std::vector<gfx::Pixels> shared = frames(std::make_unique<FakeUndervater>());
  const std::vector<gfx::Pixels> unshared = frames(std::make_unique<UnsharedUndervater>());
  ASSERT_EQ(shared.size(), unshared.size());
  for (size_t i = 0; i < shared.size(); ++i) EXPECT_EQ(shared[i].rgba, unshared[i].rgba) << "frame " << i;
  EXPECT_NE(shared[0].rgba, shared[2].rgba) << "the water moves";
}

TEST_F(EffectPixels, UnderwaterLayerMovesNoPixelFurtherThanItsAmplitude) {
  Open(256, 128);
  FakeUndervater layer;
  Prepare(layer, Gradient);
  const float amplitude = layer.Underwater().Amplitude().Result();
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  ExpectBoundedMovement(Render(layer, none, 0.15f), Reference(Gradient, true), amplitude);
  // The waves move on with the clock.
  const gfx::Pixels a = Render(layer, none, 0.15f);
  const gfx::Pixels b = Render(layer, none, 0.35f);
  EXPECT_NE(a.rgba, b.rgba);
}

TEST_F(EffectPixels, WavesMoveNoPixelFurtherThanTheirAmplitude) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Open(256, 128);
    ZQ_2D_Light layer;
    Prepare(layer, Gradient);
    ZQ_WavesFX fx;
    fx.Angle().SetValue(30);
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    ExpectBoundedMovement(Render(layer, objects, 0.15f), Reference(Gradient, background != 0),
                          fx.Amplitude().Result());
  }
}

TEST_F(EffectPixels, TheLayerRedrawsTheWholeCapturedSlideOrShowsItWithoutItsEffect) {
  for (bool missing : {false, true}) {
    SCOPED_TRACE(missing);
    Open(64, 32);
    // The slide with an object over the picture, captured and copied out.
    ZQ_2D_Light plain;
    Prepare(plain, Checker);
    auto drawn = One(InvertFX());
    const gfx::Pixels want = Render(plain, drawn, 0.15f, true);
    EXPECT_GT(Channel(want.At(10, 10), 0) + Channel(want.At(11, 10), 0), 0) << "the object drew";

    FakeUndervater layer;
    layer.Underwater().Amplitude().SetValue(0);
    if (missing) layer.Underwater().EffectLink().SetKey({u"common_res.dll", 4321});
    Prepare(layer, Checker);
    EXPECT_EQ(bool(layer.Underwater().Effect()), !missing);
    auto objects = One(InvertFX());
    ExpectSame(Render(layer, objects, 0.15f), want, 1);
  }
}

}  // namespace
