// The underwater and waves shaders seen in pixels through the headless GL
// device: at amplitude 0 both techniques give back what the slide shows
// without them; at their default amplitude no pixel moves further than the
// amplitude allows; the underwater layer redraws the whole captured slide,
// and shows it unchanged without its effect. Also: the built module carries
// both effects. The device keeps the old one's pixel centres, so every draw
// of a picture samples half a texel off: each result is compared with the
// same pass drawn without the effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/layers/fake_underwater.h"
#include "effects/waves/wave_effects.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/gl_device.h"
#include "platform/res/pe_module.h"
#include "platform/res/res_name.h"
#include "scene/slides/slide_container.h"
#include "tests/effects/effects_test_util.h"

namespace {

int Channel(gfx::Color c, int shift) { return int((c >> shift) & 0xFF); }

// Sharp edges everywhere: any shift of the picture shows.
gfx::Color Checker(uint32_t x, uint32_t y) {
  return 0xFF000000u | ((x * 4) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8 | (((x ^ y) & 1) ? 0xFFu : 0u);
}

// Red counts columns, green rows (two per step): the colour says where a
// pixel came from.
gfx::Color Gradient(uint32_t x, uint32_t y) { return 0xFF000000u | (x & 0xFF) << 16 | ((2 * y) & 0xFF) << 8; }

constexpr char kInvert[] = R"(
texture Background { MinFilter = Point; MagFilter = Point; }
float4 Scale;
texture Mask;
technique Main { pass { fragment { void main() { vec4 c = texture(Background, v_TexCoord0); dp_Color = vec4(1.0 - c.rgb, 1.0); } } } }
technique MainFX { pass { fragment { void main() { vec4 c = texture(Background, v_TexCoord0); dp_Color = vec4(1.0 - c.rgb, 1.0); } } } }
)";

// An object drawing the inverted picture, to show what the capture holds.
class InvertFX : public ZQ_FX_Constructor {
 public:
  InvertFX() { EffectLink().SetKey({u"common_res.dll", 501}); }
  InvertFX(const InvertFX&) = default;
  void Draw(ZQ_ABRender& layer) override { DrawOnLight(layer); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override { return std::make_unique<InvertFX>(*this); }
};

class EffectPixels : public ::testing::Test {
 protected:
  void Open(uint32_t w, uint32_t h) {
    scope.reset();
    device.reset();
    std::string error;
    device = gfx::GlDevice::CreateHeadless(w, h, &error);
    ASSERT_TRUE(device) << "no headless GL context: " << error;
    scope = std::make_unique<EffectScope>(device.get());
    CarryShippedEffects(scope->manager);
    CarryEffect(scope->manager, 501, kInvert);
    SetCaptureSizeRequest({w, h, 1});
    width = w;
    height = h;
  }
  void TearDown() override {
    scope.reset();
    device.reset();
  }

  // A layer showing the picture over the whole w x h output.
  template <class Layer, class F>
  void Prepare(Layer& layer, F colour) {
    layer.OnResetDevice();
    layer.CreateResources();
    layer.SetImage(Picture(PatternTexture(*device, width, height, colour), width, height));
    layer.SetViewRect(Rect(float(width), float(height)));
  }

  // One drawing pass as a slide makes it; returns the output. A capture
  // nobody asked for is copied to the output by the layer.
  gfx::Pixels Render(ZQ_2D_Light& layer, std::vector<ZQ_SafePtr<ZQ_ABObj>>& objects, float time,
                     bool capture = false) {
    int32_t users = layer.NeedsSceneCapture() || capture ? 1 : 0;
    for (auto& o : objects) users += std::max(0, o->NeedsBackground());
    layer.Update(0.0f);
    layer.Update(time);
    for (auto& o : objects) {
      o->AdvanceTime(0.0f);
      o->AdvanceTime(time);
    }
    if (users > 0) layer.BeginSceneCapture();
    layer.RenderBackground(false);
    layer.RenderObjects(objects, users);
    layer.RenderForeground(false);
    return device->ReadPixels(*device->GetBackBuffer());
  }

  // What the slide shows without any effect: the picture, or the captured
  // picture copied to the output.
  template <class F>
  gfx::Pixels Reference(F colour, bool capture) {
    ZQ_2D_Light plain;
    Prepare(plain, colour);
    std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
    return Render(plain, none, 0.0f, capture);
  }

  void ExpectSame(const gfx::Pixels& px, const gfx::Pixels& want, int tolerance) {
    ASSERT_EQ(px.width, want.width);
    ASSERT_EQ(px.height, want.height);
    int worst = 0;
    for (uint32_t y = 0; y < px.height; ++y) {
      for (uint32_t x = 0; x < px.width; ++x) {
        for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(px.At(x, y), s) - Channel(want.At(x, y), s)));
      }
    }
    EXPECT_LE(worst, tolerance) << "largest channel difference";
  }

  // The largest distance, in pixels across and down, between where the
  // gradient colours of the two outputs say a pixel came from.
  void ExpectBoundedMovement(const gfx::Pixels& px, const gfx::Pixels& still, float amplitude) {
    ASSERT_EQ(px.width, width);
    float dx = 0, dy = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::Color c = px.At(x, y), s = still.At(x, y);
        dx = std::max(dx, std::fabs(float(Channel(c, 16)) - float(Channel(s, 16))));
        dy = std::max(dy, std::fabs(float(Channel(c, 8)) - float(Channel(s, 8))) / 2.0f);
      }
    }
    // One step of rounding on top of what the amplitude allows.
    EXPECT_LE(dx, amplitude * float(width) + 1.0f);
    EXPECT_LE(dy, amplitude * float(height) + 1.0f);
    EXPECT_GE(std::max(dx, dy), 1.0f) << "the picture moved";
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<EffectScope> scope;
  uint32_t width = 0, height = 0;
};

template <class FX>
std::vector<ZQ_SafePtr<ZQ_ABObj>> One(const FX& fx) {
  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  objects.emplace_back(fx.CreateRenderObject());
  return objects;
}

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

TEST_F(EffectPixels, TheBuiltModuleCarriesBothEffects) {
  Open(16, 16);
  // The build puts the modules beside the tests' folder.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto path = exe.parent_path().parent_path() / "modules" / "common_res.dll";
  if (ec || !std::filesystem::exists(path)) GTEST_SKIP() << "no built common_res.dll at " << path;
  auto opened = res::PeModule::OpenFile(path);
  ASSERT_TRUE(opened.module) << opened.error;
  const struct {
    uint16_t id;
    std::vector<const char*> params;
  } effects[] = {{77, {"Scale", "Mask", "Background", "direction", "direction_n", "frequency", "amplitude", "time"}},
                 {88, {"Scale", "Mask", "Background", "frequency", "amplitude", "time"}}};
  for (const auto& e : effects) {
    auto bytes = opened.module->Find(res::kRtRcData, e.id);
    ASSERT_TRUE(bytes) << e.id;
    std::string error;
    auto fx = device->CreateEffect(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                   "common_res.dll:" + std::to_string(e.id), &error);
    ASSERT_TRUE(fx) << error;
    EXPECT_TRUE(fx->SetTechnique("MainFX")) << e.id;
    EXPECT_TRUE(fx->SetTechnique("Main")) << e.id;
    for (const char* p : e.params) EXPECT_GE(fx->Desc().FindParam(p), 0) << e.id << " " << p;
  }
  EXPECT_EQ(opened.module->Find(res::kRtRcData, uint16_t(88))->size(), EffectSource("underwater.fx").size());
}

}  // namespace
