// The distortions whose effect the document names stand in our own effect
// for it: made here with no link, or linking an effect the module lacks,
// each draws with its own id; a linked effect that plays is kept. Also:
// each drawn through its shipped effect in both techniques, with the
// graphics layer's debug lines collected, sets no parameter the effect
// lacks and none of the wrong type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/centred/centred_effects.h"
#include "effects/cloud/cloud_effect.h"
#include "effects/lines/line_effects.h"
#include "effects/tarnwing/tarnwing_effects.h"
#include "platform/gfx/log.h"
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

  template <class FX>
  void BothTechniques() {
    for (int background : {0, 1}) {
      FX fx;
      Ready(fx);
      fx.BackgroundUse().SetValue(background);
      const gfx::RecordedDraw d = FrameAt(fx, 0.1f);
      EXPECT_EQ(d.technique, ZQ_FX_Constructor::kMainTechniques[size_t(background)]);
      const std::string own = "common_res.dll:" + std::to_string(FX::kEffectId);
      EXPECT_EQ(d.effect, own);
    }
  }

  gfx::LogSink previous;
  std::vector<std::string> lines;
};

TEST_F(Contracts, EachDistortionSetsOnlyWhatItsEffectTakes) {
  BothTechniques<ZQ_ExpandFX>();
  BothTechniques<ZQ_RadialWaveFX>();
  BothTechniques<ZQ_RotationFX>();
  BothTechniques<ZQ_BendFX>();
  BothTechniques<ZQ_CloudFX>();
  BothTechniques<ZQ_PerspectiveFX>();
  BothTechniques<ZQ_StretchFX>();
  BothTechniques<ZQ_TarnwingLinear>();
  BothTechniques<ZQ_TarnwingRadial>();
  BothTechniques<ZQ_TarnwingVortical>();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("no parameter"), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong type"), std::string::npos) << line;
    EXPECT_EQ(line.find("no technique"), std::string::npos) << line;
  }
}

TEST_F(Contracts, AllTenAreRegisteredUnderTheirNames) {
  for (std::u16string_view name :
       {ZQ_ExpandFX::kClassName, ZQ_RadialWaveFX::kClassName, ZQ_RotationFX::kClassName, ZQ_BendFX::kClassName,
        ZQ_CloudFX::kClassName, ZQ_PerspectiveFX::kClassName, ZQ_StretchFX::kClassName,
        ZQ_TarnwingLinear::kClassName, ZQ_TarnwingRadial::kClassName, ZQ_TarnwingVortical::kClassName})
    EXPECT_NE(ReaderRegistry().Find(name), nullptr);
}

}  // namespace
