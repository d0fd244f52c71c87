#pragma once
// Helpers of the effect sprite tests: effect sprite classes that exist only
// here, our bolt pictures carried by the test document, a control that
// counts what it is told, and the effect block's fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/fx_sprites.h"
#include "platform/gfx/effect.h"
#include "tests/objects/sprites/sprite_record_bytes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace sprite_test {

// A glow sprite class with nothing of its own.
class TestGlowFX : public ZQ_GlowEffectCtrl {
 public:
  TestGlowFX() = default;
  TestGlowFX(const TestGlowFX&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<TestGlowFX>(*this); }
};

// A one-quad effect class that draws the quads with "Common" when it has
// an effect; its own effect is our glow effect.
class TestStat : public ZQ_StatBaseFXCtrl {
 public:
  TestStat() = default;
  TestStat(const TestStat&) = default;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override { return std::make_unique<TestStat>(*this); }
  int32_t OwnEffectId() const override { return ZQ_GlowingObj::kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kCommon; }
  bool RenderEffect(ZQ_ABRender&, ParticleGeomArray&) override {
    GetEffect()->SetTechnique(kCommon[0]);
    return true;
  }

  static constexpr std::array<std::string_view, 1> kCommon = {ZQ_GlowingObj::kSprites};
};

// Counts what its parameter tells it.
struct Told final : MediaControl {
  explicit Told(MediaParam& p) : param(&p) { param->AddControl(this); }
  ~Told() override {
    if (param) param->RemoveControl(this);
  }
  void Detach() override { param = nullptr; }
  void OnParamChanged(MediaControl*) override { ++times; }
  MediaParam* param;
  int times = 0;
};

// The document carries our bolt pictures (95, 98) as the module holds them.
inline void CarryBoltPictures(ZQ_DocResManager& manager) {
  sprite_test::CarryEffect(manager, ZQ_DischargeFXConstructor::kThinBoltId, EffectSource("bolt_thin.png"));
  sprite_test::CarryEffect(manager, ZQ_DischargeFXConstructor::kPlasmaBoltId, EffectSource("bolt_plasma.png"));
}

// "ZQ_FXParticleSystemCtrl" version 1 with its effect link and the sprite
// record below it.
inline Bytes& EffectSpriteRecord(Bytes& b, const std::u16string& module, int64_t id, const SpriteFields& f = {}) {
  b.Header(u"ZQ_FXParticleSystemCtrl", 1).Str(module).U64(uint64_t(id));
  return SpriteBaseRecord(b, f);
}

inline bool Finite(const math::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every number of a sprite that reaches its quad.
inline bool Finite(const SpriteParticle& s) {
  return Finite(s.position) && Finite(s.xAxis) && Finite(s.yAxis) && std::isfinite(s.halfWidth) &&
         std::isfinite(s.halfHeight) && std::isfinite(s.uStart) && std::isfinite(s.uEnd) && std::isfinite(s.vStart) &&
         std::isfinite(s.vEnd);
}

}  // namespace sprite_test
