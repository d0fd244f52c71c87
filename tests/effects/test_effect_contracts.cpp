// Each effect class drawn through its shipped effect in every technique it
// selects, with the graphics layer's debug lines collected: no parameter it
// sets and no technique it selects is unknown to the effect, and none has
// the wrong type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/fire/fire_effect.h"
#include "effects/layers/flame_light.h"
#include "effects/light/light_effects.h"
#include "effects/tint/tint_effects.h"
#include "effects/water/water_effect.h"
#include "effects/waves/wave_effects.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/log.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

class EffectContracts : public ::testing::Test {
 protected:
  EffectContracts() : device(640, 360), scope(&device) {
    RegisterSceneClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 640, 360));
    previous = gfx::SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    gfx::SetDebugLogging(true);
  }
  ~EffectContracts() override {
    gfx::SetDebugLogging(false);
    gfx::SetLogSink(previous);
  }

  // Draws the object; the technique it drew with.
  std::string Draw(const ZQ_FX_Constructor& fx) {
    auto object = fx.CreateRenderObject();
    object->AdvanceTime(0.0f);
    object->AdvanceTime(0.1f);
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_EQ(device.Draws().size(), 1u);
    return device.Draws().empty() ? std::string() : device.Draws().back().technique;
  }

  // The two techniques of an effect over the picture or the captured slide.
  template <class FX>
  void BothTechniques() {
    for (int background : {0, 1}) {
      FX fx;
      fx.BackgroundUse().SetValue(background);
      EXPECT_EQ(Draw(fx), ZQ_FX_Constructor::kMainTechniques[size_t(background)]);
    }
  }

  void ExpectNoComplaint() {
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("no parameter"), std::string::npos) << line;
      EXPECT_EQ(line.find("wrong type"), std::string::npos) << line;
      EXPECT_EQ(line.find("no technique"), std::string::npos) << line;
    }
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
  gfx::LogSink previous;
  std::vector<std::string> lines;
};

TEST_F(EffectContracts, EveryShippedEffectTakesWhatItsClassSets) {
  BothTechniques<ZQ_WaterFX>();
  BothTechniques<ZQ_LightFX>();
  BothTechniques<ZQ_WavesFX>();
  BothTechniques<ZQ_UnderwaterFX>();
  for (int blend = 0; blend < int(ZQ_LightFX_II::kTechniques.size()); ++blend) {
    ZQ_LightFX_II fx;
    fx.BlendMode().SetValue(blend);
    EXPECT_EQ(Draw(fx), ZQ_LightFX_II::kTechniques[size_t(blend)]);
  }
  ExpectNoComplaint();
}

TEST_F(EffectContracts, FireFlameLayerNightAndHazeTakeWhatTheirClassesSet) {
  BothTechniques<ZQ_DayToNight>();
  BothTechniques<ZQ_HeatDistortion>();
  ZQ_FireFX fire;
  EXPECT_EQ(Draw(fire), ZQ_FireFX::kTechniques[0]);
  // The flame layer: the fire as its effect, then the shimmer.
  SetCaptureSizeRequest({640, 360, 1});
  ZQ_FlameLight flames;
  flames.OnResetDevice();
  flames.CreateResources();
  flames.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 640, 360));
  flames.PlaceQuads();
  flames.Update(0.0);
  flames.Update(0.1);
  device.ClearRecords();
  flames.BeginSceneCapture();
  flames.RenderBackground(false);
  flames.RenderObjects({}, 1);
  flames.RenderForeground(false);
  std::vector<std::string> techniques;
  for (const auto& d : device.Draws())
    if (!d.effect.empty()) techniques.push_back(d.technique);
  EXPECT_EQ(techniques, (std::vector<std::string>{std::string(ZQ_FireFX::kTechniques[1]),
                                                  std::string(BumpDistortionQuad::kTechnique)}));
  ExpectNoComplaint();
}

TEST_F(EffectContracts, TheLogCatchesAParameterAnEffectLacks) {
  // The check itself: an effect without "multiplier" is reported.
  CarryEffect(scope.manager, 700, EffectSource("waves.fx"));
  ZQ_LightFX fx;
  fx.EffectLink().SetKey({u"common_res.dll", 700});
  Draw(fx);
  bool reported = false;
  for (const std::string& line : lines) reported = reported || line.find("no parameter multiplier") != std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
