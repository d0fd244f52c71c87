// The distortions whose effect the document names stand in our own effect
// for it: made here with no link, or linking an effect the module lacks,
// each draws with its own id; a linked effect that plays is kept. Also:
// each drawn through its shipped effect in both techniques, with the
// graphics layer's debug lines collected, sets no parameter the effect
// lacks and none of the wrong type.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/centred/centred_effects.h"
#include "effects/cloud/cloud_effect.h"
#include "effects/lines/line_effects.h"
#include "effects/tarnwing/tarnwing_effects.h"
#include "platform/gfx/log.h"
#include "platform/text.h"
#include "tests/effects/distortion_test_util.h"

namespace {

// A cloud needs its picture to draw: the water's bump picture stands in.
template <class FX>
void Ready(FX&) {}
template <>
void Ready(ZQ_CloudFX& fx) {
  fx.CloudImage().SetKey({u"common_res.dll", 89});
}

template <class FX>
class OwnEffect : public DistortionRecording {
 protected:
  std::string Drawn(const FileLinkKey& link, int background = 0) {
    FX fx;
    Ready(fx);
    fx.EffectLink().SetKey(link);
    fx.BackgroundUse().SetValue(background);
    const gfx::RecordedDraw d = FrameAt(fx, 0.1f);
    EXPECT_EQ(d.technique, ZQ_FX_Constructor::kMainTechniques[size_t(background)]);
    return d.effect;
  }
};

using Distortions = ::testing::Types<ZQ_RotationFX, ZQ_BendFX, ZQ_CloudFX, ZQ_PerspectiveFX, ZQ_StretchFX,
                                     ZQ_TarnwingLinear, ZQ_TarnwingRadial, ZQ_TarnwingVortical>;
TYPED_TEST_SUITE(OwnEffect, Distortions);

TYPED_TEST(OwnEffect, StandsInForALinkThatCannotPlay) {
  const std::string own = "common_res.dll:" + std::to_string(TypeParam::kEffectId);
  EXPECT_EQ(TypeParam().OwnEffectId(), TypeParam::kEffectId);
  EXPECT_EQ(this->Drawn({u"", 0}), own) << "made here, with no link";
  EXPECT_EQ(this->Drawn({u"common_res.dll", 4321}), own) << "an id our module lacks";
  EXPECT_EQ(this->Drawn({u"effects.dll", 12}, 1), own) << "a module we lack";
  // A linked effect that compiles and has both techniques plays.
  CarryEffect(this->scope.manager, 650, EffectSource("waves.fx"));
  EXPECT_EQ(this->Drawn({u"common_res.dll", 650}), "common_res.dll:650");
}

TYPED_TEST(OwnEffect, WithoutEitherEffectNothingIsDrawn) {
  ZQ_DocResManager bare;
  ScopedDocResManager scoped(&bare);
  TypeParam fx;
  auto object = fx.CreateRenderObject();
  EXPECT_FALSE(this->template CopyOf<TypeParam>(*object).Effect());
  this->device.ClearRecords();
  object->Draw(this->layer);
  EXPECT_TRUE(this->device.Draws().empty());
}

class Contracts : public DistortionRecording {
 protected:
  Contracts() {
    previous = gfx::SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    gfx::SetDebugLogging(true);
  }
  ~Contracts() override {
    gfx::SetDebugLogging(false);
    gfx::SetLogSink(previous);
  }

  // A frame of FX in each technique, drawn with its own effect; then of
  // the other nine.
  template <class FX, class... More>
  std::vector<gfx::RecordedDraw> Frames() {
    std::vector<gfx::RecordedDraw> draws;
    for (int background : {0, 1}) {
      SCOPED_TRACE(testing::Message() << plat::ToUtf8(FX::kClassName) << " " << background);
      FX fx;
      Ready(fx);
      fx.BackgroundUse().SetValue(background);
      draws.push_back(FrameAt(fx, 0.1f));
      EXPECT_EQ(draws.back().technique, ZQ_FX_Constructor::kMainTechniques[size_t(background)]);
      EXPECT_EQ(draws.back().effect, "common_res.dll:" + std::to_string(FX::kEffectId));
    }
    if constexpr (sizeof...(More) > 0) {
      for (gfx::RecordedDraw& d : Frames<More...>()) draws.push_back(std::move(d));
    }
    return draws;
  }
  std::vector<gfx::RecordedDraw> AllFrames() {
    return Frames<ZQ_ExpandFX, ZQ_RadialWaveFX, ZQ_RotationFX, ZQ_BendFX, ZQ_CloudFX, ZQ_PerspectiveFX,
                  ZQ_StretchFX, ZQ_TarnwingLinear, ZQ_TarnwingRadial, ZQ_TarnwingVortical>();
  }

  gfx::LogSink previous;
  std::vector<std::string> lines;
};

TEST_F(Contracts, EachDistortionSetsOnlyWhatItsEffectTakes) {
  EXPECT_EQ(AllFrames().size(), 20u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("no parameter"), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong type"), std::string::npos) << line;
    EXPECT_EQ(line.find("no technique"), std::string::npos) << line;
  }
}

TEST_F(Contracts, WithoutAPictureOrSceneSizeEveryParameterStaysFinite) {
  scope.context.SetupView(0, 0, 1280, 720, 0, 0, 0, 0, kPictureStretch, false);
  layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 0, 0));
  scope.manager.Settings().sceneWidth = 0;
  scope.manager.Settings().sceneHeight = 0;
  for (const gfx::RecordedDraw& d : AllFrames())
    for (const auto& [name, values] : d.effectFloats)
      for (float v : values) EXPECT_TRUE(std::isfinite(v)) << d.effect << " " << name;
}

TEST_F(Contracts, AllTenAreRegisteredUnderTheirNames) {
  for (std::u16string_view name :
       {ZQ_ExpandFX::kClassName, ZQ_RadialWaveFX::kClassName, ZQ_RotationFX::kClassName, ZQ_BendFX::kClassName,
        ZQ_CloudFX::kClassName, ZQ_PerspectiveFX::kClassName, ZQ_StretchFX::kClassName,
        ZQ_TarnwingLinear::kClassName, ZQ_TarnwingRadial::kClassName, ZQ_TarnwingVortical::kClassName})
    EXPECT_NE(ReaderRegistry().Find(name), nullptr);
}

}  // namespace
