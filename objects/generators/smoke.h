#pragma once
// ZQ_Smoke: an origin generator whose records are smoke puffs. Each puff
// leaves in a random direction of the sector, is pushed sideways by the
// wind, grows from half to one and a half times the origin size, fades in
// over the first fifth of its life and out after, turns, and is drawn as
// one oriented textured quad, through the document's effect or
// alpha-blended straight onto the picture.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/origin_generator.h"
#include "scene/params/scaled_param.h"

class ZQ_Smoke : public ZQ_ParticleOriginGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_Smoke";
  static constexpr uint32_t kVersion = 1;
  // Attached as if it had run this long: steps of this length.
  static constexpr int kWarmUpSteps = 100;
  static constexpr float kWarmUpStep = 0.05f;

  // Wind value x 2 - 100 (50 is no wind).
  ZQ_Smoke();
  ZQ_Smoke(const ZQ_Smoke&) = default;
  ~ZQ_Smoke() override = default;

  // The static attach, one layer, then five seconds of puffs.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The clock, the puffs advanced and released, then their quads.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layer 0 with the current frame of texture set 0.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  // Its quads alone, straight onto the picture.
  double PassScreens() const override { return 0.0; }
  double QuadDraws() const override { return 1.0; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_Smoke>(*this); }
  // The base's record, pushed by the wind, growing, fading and turning.
  EmissionRecord CreateOrigin() override;
  // Screen and colour dodge while there is a frame to draw.
  bool NeedsBackground() const override;

  // No effect of ours: without a usable link the puffs draw fixed-function.
  int32_t OwnEffectId() const override { return 0; }
  std::span<const std::string_view> SelectedTechniques() const override { return {}; }
  TechniqueList TechniquesInUse() const override { return {}; }

  // One quad per record into layer 0.
  void BuildPuffs(ZQ_ParticlesObj& object);

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Horizontal acceleration of every puff, pixels per second squared.
  UINTSclaleTo<float>& Wind() { return wind_; }
  const UINTSclaleTo<float>& Wind() const { return wind_; }

 private:
  UINTSclaleTo<float> wind_;
};
