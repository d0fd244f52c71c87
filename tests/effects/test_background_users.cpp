// Background users: two on one slide, played through the slide's own count
// and drawn headless, where a user that cannot draw this frame is not
// counted and takes nothing, and one that draws only part of the picture
// leaves the rest as it was, so the slide never turns black; and every
// effect class, on the recording device, counted and taking the background
// exactly when it draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/cloud/cloud_effect.h"
#include "effects/fire/fire_effect.h"
#include "effects/light/light_effects.h"
#include "effects/move/move_effects.h"
#include "effects/pattern/pattern_effects.h"
#include "effects/waves/wave_effects.h"
#include "platform/gfx/recording_device.h"
#include "scene/slides/slide_container.h"
#include "tests/effects/effect_pixels.h"
#include "tests/effects/scene_play.h"

namespace {

class BackgroundUsers : public EffectPixels {
 protected:
  // The slide's pass over its picture with these effects (the first in
  // the list drawn last), read back.
  gfx::Pixels Play(std::vector<std::unique_ptr<ZQ_FX_Constructor>> effects) {
    ZQ_SlideContainer slide;
    auto made = std::make_unique<ZQ_2D_Light>();
    ZQ_2D_Light* layer = made.get();
    slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(made)));
    for (auto& e : effects) slide.FirstConstructors().push_back(std::move(e));
    slide.BuildRenderObjects();
    Prepare(*layer, Gradient);
    users = slide.CountBackgroundUsers();
    for (double t : {0.0, 0.1}) slide.Update(t);
    device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    slide.RenderScene(false);
    slide.RenderForeground(false);
    return device->ReadPixels(*device->GetBackBuffer());
  }

  int32_t users = 0;
};

// Gives the slide drawn so far back unchanged, over the whole picture.
std::unique_ptr<ZQ_FX_Constructor> StillWaves() {
  auto fx = std::make_unique<ZQ_WavesFX>();
  fx->Amplitude().SetValue(0);
  fx->BackgroundUse().SetValue(1);
  return fx;
}

// A waterfall switched to the background by flag, with no noise pass and
// no wave: nothing to draw.
std::unique_ptr<ZQ_FX_Constructor> IdleWaterfall(int flag) {
  auto fx = std::make_unique<ZQ_WaterfallFX>();
  fx->BackgroundUse().SetValue(flag);
  return fx;
}

struct UserCase {
  const char* what;
  std::unique_ptr<ZQ_FX_Constructor> (*make)();
  int32_t users;              // counted with the drawing partner
  int32_t missingEffect = 0;  // an id the document lacks altogether
};

// Two background users, one of which cannot draw this frame (or draws only
// a band of the picture, tinting nothing), in both orders: the slide shows
// its picture, never black.
TEST_F(BackgroundUsers, OneUnableToDrawLeavesThePictureShowing) {
  const UserCase cases[] = {
      {"a waterfall whose flag is -1", [] { return IdleWaterfall(-1); }, 1},
      {"a waterfall whose flag is 7", [] { return IdleWaterfall(7); }, 1},
      {"a waterfall switched off",
       [] {
         auto fx = IdleWaterfall(1);
         static_cast<ZQ_WaterfallFX&>(*fx).WaveCount().SetValue(3);
         static_cast<ZQ_WaterfallFX&>(*fx).OffSwitch().SetValue(1);
         return fx;
       },
       1},
      {"a background copy whose effect is missing",
       [] {
         std::unique_ptr<ZQ_FX_Constructor> fx = std::make_unique<ZQ_BackgroundCopy>();
         fx->BackgroundUse().SetValue(1);
         return fx;
       },
       1, ZQ_BackgroundCopy::kEffectId},
      // One wave at clock 0.002, the threshold at 1: drawn over the left
      // half, it lays nothing visible there.
      {"a waterfall drawing only its region",
       [] {
         auto fx = IdleWaterfall(7);
         auto& w = static_cast<ZQ_WaterfallFX&>(*fx);
         w.WaveCount().SetValue(1);
         w.Corners().Corner(1).SetValue({0, 32, 0});
         w.Corners().Corner(2).SetValue({32, 0, 0});
         w.Corners().Corner(3).SetValue({32, 32, 0});
         return fx;
       },
       2},
  };
  for (const UserCase& c : cases) {
    for (bool drawnFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (drawnFirst ? ", drawn first" : ", drawn last"));
      Open(64, 32);
      if (c.missingEffect) scope->manager.GetRawRecords(CommonResKey(c.missingEffect)).clear();
      // The slide draws its list from the last to the first.
      std::vector<std::unique_ptr<ZQ_FX_Constructor>> fx;
      fx.push_back(drawnFirst ? StillWaves() : c.make());
      fx.push_back(drawnFirst ? c.make() : StillWaves());
      const gfx::Pixels px = Play(std::move(fx));
      EXPECT_EQ(users, c.users);
      // Each copy of the capture samples half a texel off: the gradient
      // moves by at most one step per copy.
      ExpectSame(px, Reference(Gradient, true), 2);
      EXPECT_EQ(BlackPixels(px), BlackPixels(Reference(Gradient, true)));
    }
  }
}

// --- counted only when drawn ------------------------------------------------

class CountingLayer : public ZQ_2D_Light {
 public:
  void TakeBackground(int32_t* users) override {
    ++takes;
    ZQ_2D_Light::TakeBackground(users);
  }
  int takes = 0;
};

template <class FX>
std::function<std::unique_ptr<ZQ_FX_Constructor>()> Made(std::function<void(FX&)> set) {
  return [set] {
    auto fx = std::make_unique<FX>();
    fx->BackgroundUse().SetValue(1);
    set(*fx);
    return std::unique_ptr<ZQ_FX_Constructor>(std::move(fx));
  };
}

// Every effect with a background use is counted, and takes the background,
// exactly when it draws: not without its effect, nor without a picture or
// setting its draw needs.
TEST(BackgroundCount, AnEffectIsCountedAndTakesOnlyWhenItDraws) {
  gfx::RecordingDevice device(640, 360);
  const FileLinkKey picture{u"pictures.dll", 5};
  const FileLinkKey none{u"pictures.dll", 6};
  struct Row {
    const char* what;
    std::function<std::unique_ptr<ZQ_FX_Constructor>()> make;
    int32_t users;
    bool draws;
    int32_t missingEffect = 0;  // an id the document lacks altogether
  };
  auto nothing = [](auto&) {};
  const Row rows[] = {
      {"waves", Made<ZQ_WavesFX>(nothing), 1, true},
      {"waves without their effect", Made<ZQ_WavesFX>(nothing), 0, false, ZQ_WavesFX::kEffectId},
      {"background copy", Made<ZQ_BackgroundCopy>(nothing), 1, true},
      {"background copy without its effect", Made<ZQ_BackgroundCopy>(nothing), 0, false, ZQ_BackgroundCopy::kEffectId},
      {"pattern", Made<ZQ_PatternBrush>([&](auto& fx) { fx.PatternImage().SetKey(picture); }), 1, true},
      {"pattern without its picture", Made<ZQ_PatternBrush>([&](auto& fx) { fx.PatternImage().SetKey(none); }), 0,
       false},
      {"cloud", Made<ZQ_CloudFX>([&](auto& fx) { fx.CloudImage().SetKey(picture); }), 1, true},
      {"cloud without its picture", Made<ZQ_CloudFX>([&](auto& fx) { fx.CloudImage().SetKey(none); }), 0, false},
      {"fire", Made<ZQ_FireFX>(nothing), 1, true},
      {"fire without its pattern", Made<ZQ_FireFX>([&](auto& fx) { fx.PatternImage().SetKey(none); }), 0, false},
      {"waterfall with a wave", Made<ZQ_WaterfallFX>([](auto& fx) { fx.WaveCount().SetValue(1); }), 1, true},
      {"waterfall with its noise only",
       Made<ZQ_WaterfallFX>([&](auto& fx) {
         fx.NoiseImage().SetKey(picture);
         fx.NoiseAmplitude().SetValue(10);
       }),
       1, true},
      {"waterfall with its noise but not its picture",
       Made<ZQ_WaterfallFX>([&](auto& fx) {
         fx.NoiseImage().SetKey(none);
         fx.NoiseAmplitude().SetValue(10);
       }),
       0, false},
      {"waterfall with no wave", Made<ZQ_WaterfallFX>(nothing), 0, false},
      {"waterfall switched off",
       Made<ZQ_WaterfallFX>([](auto& fx) {
         fx.WaveCount().SetValue(1);
         fx.OffSwitch().SetValue(1);
       }),
       0, false},
      {"light II screening", Made<ZQ_LightFX_II>([](auto& fx) { fx.BlendMode().SetValue(2); }), 1, true},
      {"light II without its effect", Made<ZQ_LightFX_II>([](auto& fx) { fx.BlendMode().SetValue(2); }), 0, false,
       ZQ_LightFX_II::kEffectId},
      // It draws, but over the picture: no background.
      {"light II blending normally", Made<ZQ_LightFX_II>([](auto& fx) { fx.BlendMode().SetValue(0); }), 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A document of its own: the manager remembers what it found and missed.
    EffectScope scope(&device);
    CarryShippedEffects(scope.manager);
    if (r.missingEffect) scope.manager.GetRawRecords(CommonResKey(r.missingEffect)).clear();
    TextureSet& set = scope.manager.Tables().textureSets[picture];
    set.textures = {device.CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8)};
    set.width = set.height = 16;
    CountingLayer layer;
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 640, 360));

    std::unique_ptr<ZQ_ABObj> object = r.make()->CreateRenderObject();
    object->AdvanceTime(0.0);
    object->AdvanceTime(0.1);
    EXPECT_EQ(object->NeedsBackground(), r.users);
    int32_t users = r.users;
    device.ClearRecords();
    object->Render(layer, &users);
    EXPECT_EQ(layer.takes, r.users);
    EXPECT_EQ(!device.Draws().empty(), r.draws);
  }
}

}  // namespace
