// The own-effect lookup through each class that draws with a document's
// effect or ours: a background effect choosing by its blend mode, one
// choosing by its background use (the background copy), the textured
// generator and the particles' appearance. For each: an empty link, a
// missing one, one that does not compile, one lacking the technique the
// object selects, one lacking only a technique the object does not select
// (kept), and each of these without our effect. A setting that picks
// another technique makes the choice again, on the running object.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "effects/light/light_effects.h"
#include "effects/pattern/pattern_effects.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_effect.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "tests/effects/effects_test_util.h"
#include "tests/objects/generators/tex_generator_test_util.h"

namespace {

template <class FX>
FX& RunningEffect(const ZQ_ABObj& object) {
  return static_cast<FX&>(static_cast<const ZQ_BrushObj&>(object).Copy());
}

// Each caller: its own id and every technique it may select; the technique
// it selects with `lacking` false, which every document effect below has,
// and the one it selects with `lacking` true (kLacked), which one of them
// lacks. A background effect selects by Caller::Pick.
template <class FX, class Caller>
struct BackgroundEffect {
  static constexpr int32_t kOwnId = FX::kEffectId;

  void Load(const FileLinkKey& link, bool lacking) {
    FX fx;
    fx.EffectLink().SetKey(link);
    Caller::Pick(fx, lacking);
    object = fx.CreateRenderObject();
  }
  void Select(bool lacking) { Caller::Pick(RunningEffect<FX>(*object), lacking); }
  const EffectRef& Effect() const { return RunningEffect<FX>(*object).Effect(); }

  std::unique_ptr<ZQ_ABObj> object;
};

struct LightBlend : BackgroundEffect<ZQ_LightFX_II, LightBlend> {
  static constexpr std::span<const std::string_view> kTechniques = ZQ_LightFX_II::kTechniques;
  static constexpr std::string_view kLacked = "Blend_Sum";
  static void Pick(ZQ_LightFX_II& fx, bool lacking) { fx.BlendMode().SetValue(lacking ? 4 : 0); }
};

struct BackgroundCopy : BackgroundEffect<ZQ_BackgroundCopy, BackgroundCopy> {
  static constexpr std::span<const std::string_view> kTechniques = ZQ_FX_Constructor::kMainTechniques;
  static constexpr std::string_view kLacked = "MainFX";
  static void Pick(ZQ_BackgroundCopy& fx, bool lacking) { fx.BackgroundUse().SetValue(lacking ? 1 : 0); }
};

struct TexGenerator {
  static constexpr int32_t kOwnId = ZQ_TexParticleGenerator::kEffectId;
  static constexpr std::span<const std::string_view> kTechniques = ZQ_TexParticleGenerator::kTechniques;
  static constexpr std::string_view kLacked = "Blend_SumTex";

  void Load(const FileLinkKey& link, bool lacking) {
    TestTexGenerator generator;
    generator.EffectLink().SetKey(link);
    generator.BlendMode().SetValue(lacking ? 3 : 0);
    object = RenderObjectOf(generator);
  }
  void Select(bool lacking) { RunningCopy<TestTexGenerator>(*object).BlendMode().SetValue(lacking ? 3 : 0); }
  const EffectRef& Effect() const { return RunningCopy<TestTexGenerator>(*object).Effect(); }

  std::unique_ptr<ZQ_ParticlesObj> object;
};

struct Particles {
  static constexpr int32_t kOwnId = particle_fx::kEffectId;
  static constexpr std::span<const std::string_view> kTechniques = particle_fx::kTechniques;
  // The screen glow; the plain blend needs only "BlendNormal".
  static constexpr std::string_view kLacked = "DrawGlowScreen";

  void Load(const FileLinkKey& link, bool lacking) {
    appearance.EffectLink().SetKey(link);
    appearance.GlowMode().SetValue(lacking ? 2 : 0);
    appearance.LoadEffects();
  }
  void Select(bool lacking) { appearance.GlowMode().SetValue(lacking ? 2 : 0); }
  const EffectRef& Effect() const { return appearance.Effect(); }

  ParticleAppearance appearance;
};

constexpr int32_t kForeign = 601;    // bytes of another shader language
constexpr int32_t kPartial = 602;    // every technique of the class but kLacked
constexpr int32_t kNowhere = 4321;   // nothing under this id
const std::string kOurs = "ours", kNone = "none";

template <class Caller>
class OwnEffectLookup : public ::testing::Test {
 protected:
  OwnEffectLookup() : device(640, 360), scope(&device) {}

  // A document carrying our effects (or all but the caller's own) and the
  // two effects of its own.
  void Carry(ZQ_DocResManager& manager, bool withOurs) {
    CarryShippedEffects(manager);
    if (!withOurs) manager.GetRawRecords(CommonResKey(Caller::kOwnId)).clear();
    CarryEffect(manager, kForeign, "compiled bytes of another shader language");
    std::string partial;
    for (std::string_view t : Caller::kTechniques)
      if (t != Caller::kLacked)
        partial += "technique " + std::string(t) + " { pass { fragment { void main() { dp_Color = vec4(1.0); } } } }\n";
    CarryEffect(manager, kPartial, partial);
  }

  // What the caller draws with: kOurs, kNone or the linked effect's name.
  static std::string Drawn(const Caller& caller) {
    const EffectRef& e = caller.Effect();
    if (!e) return kNone;
    return e->Name() == "common_res.dll:" + std::to_string(Caller::kOwnId) ? kOurs : e->Name();
  }

  gfx::RecordingDevice device;
  EffectScope scope;
};

struct Names {
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, LightBlend>) return "LightBlend";
    if (std::is_same_v<T, BackgroundCopy>) return "BackgroundCopy";
    if (std::is_same_v<T, TexGenerator>) return "TexGenerator";
    return "Particles";
  }
};
using Callers = ::testing::Types<LightBlend, BackgroundCopy, TexGenerator, Particles>;
TYPED_TEST_SUITE(OwnEffectLookup, Callers, Names);

TYPED_TEST(OwnEffectLookup, TheLinkedEffectWhenItHasTheSelectedTechniquesElseOursElseNone) {
  const std::string partial = "common_res.dll:" + std::to_string(kPartial);
  const struct {
    const char* what;
    FileLinkKey link;
    bool lacking;
    std::string withOurs, withoutOurs;
  } cases[] = {
      {"empty link", {u"", 0}, false, kOurs, kNone},
      {"an id our module lacks", {u"common_res.dll", kNowhere}, false, kOurs, kNone},
      {"a module we lack", {u"effects.dll", 12}, true, kOurs, kNone},
      {"does not compile", {u"common_res.dll", kForeign}, false, kOurs, kNone},
      {"lacks the technique selected", {u"common_res.dll", kPartial}, true, kOurs, kNone},
      {"lacks only one not selected", {u"common_res.dll", kPartial}, false, partial, partial},
  };
  for (const auto& c : cases) {
    for (bool withOurs : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (withOurs ? "" : ", without ours"));
      ZQ_DocResManager manager;
      ScopedDocResManager scoped(&manager);
      this->Carry(manager, withOurs);
      TypeParam caller;
      caller.Load(c.link, c.lacking);
      EXPECT_EQ(this->Drawn(caller), withOurs ? c.withOurs : c.withoutOurs);
    }
  }
}

TYPED_TEST(OwnEffectLookup, ASettingThatPicksAnotherTechniqueChoosesAgain) {
  this->Carry(this->scope.manager, true);
  TypeParam caller;
  caller.Load({u"common_res.dll", kPartial}, false);
  const std::string partial = "common_res.dll:" + std::to_string(kPartial);
  ASSERT_EQ(this->Drawn(caller), partial);
  const size_t known = this->scope.manager.Tables().effects.size();
  caller.Select(true);
  EXPECT_EQ(this->Drawn(caller), kOurs);
  caller.Select(false);
  EXPECT_EQ(this->Drawn(caller), partial);
  EXPECT_EQ(this->scope.manager.Tables().effects.size(), known) << "nothing looked up again";
}

// The draw itself follows the setting, between two updates.
TEST(OwnEffectLookupDraw, ALightBlendDrawsWithWhatItsBlendModeSelectsNow) {
  gfx::RecordingDevice device(640, 360);
  EffectScope scope(&device);
  CarryShippedEffects(scope.manager);
  CarryEffect(scope.manager, kPartial, R"(
float4 BlendColor;
texture Mask;
texture Background;
technique Blend_Normal { pass { fragment { void main() { dp_Color = BlendColor; } } } }
)");
  ZQ_2D_Light layer;
  layer.GetScreenQuad().CreateQuad();
  layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 640, 360));
  ZQ_LightFX_II fx;
  fx.EffectLink().SetKey({u"common_res.dll", kPartial});
  fx.Strength().SetValue(50);
  auto object = fx.CreateRenderObject();
  object->AdvanceTime(0.0f);
  const struct {
    int mode;
    const char* effect;
    const char* technique;
  } frames[] = {{0, "common_res.dll:602", "Blend_Normal"},
                {4, "common_res.dll:190", "Blend_Sum"},
                {0, "common_res.dll:602", "Blend_Normal"}};
  for (const auto& f : frames) {
    RunningEffect<ZQ_LightFX_II>(*object).BlendMode().SetValue(f.mode);
    device.ClearRecords();
    object->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 1u) << f.mode;
    EXPECT_EQ(device.Draws()[0].effect, f.effect);
    EXPECT_EQ(device.Draws()[0].technique, f.technique);
  }
}

}  // namespace
