#pragma once
// ZQ_FallingStars: shooting stars at random points of the region. Each
// star is an origin of the generator that flies in one direction, fades
// in, shines, fades out and spins, while trail particles are emitted
// along its way. Stars, trails and their glows are four layers: stars and
// trails into one target, their glows into the other, then both laid over
// the picture drawn so far by the max-glow passes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/rect_region_generator.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

class ZQ_FallingStars : public ZQ_ParticleRctRgnGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FallingStars";
  static constexpr uint32_t kVersion = 1;
  // Our effect for the max-glow passes in common_res.dll.
  static constexpr int32_t kEffectId = 3016;
  static constexpr std::array<std::string_view, 2> kTechniques = kMaxGlowTechniques;
  // Stars, and trail particles: the quads of one layer each.
  static constexpr size_t kMaxQuads = size_t(kMaxQuadsPerMesh);
  // Layers 0 and 2 hold the stars and their glows, 1 and 3 the trails and
  // theirs.
  enum Layer : int32_t { kStars, kTrails, kStarGlows, kTrailGlows, kLayerCount };

  // Fall speed x 8 pixels a second, star rate x 0.02 a second, glow size
  // x 0.04 + 1, times in hundredths; trail lifetime in hundredths, two
  // trail particles a second per value, trail size value / 100.
  ZQ_FallingStars();
  ZQ_FallingStars(const ZQ_FallingStars&) = default;
  ~ZQ_FallingStars() override = default;

  // The region's attach, the target, no stars, four layers.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's, and the stars go.
  void Stop() override;
  // The generator's step, the stars due, then the layers.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Stars and trails, then their glows, through the max-glow passes.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  double PassScreens() const override { return MaxGlowPassScreens(); }
  std::string_view QuadTechnique() const override { return kBlendMaskMaxTechnique; }
  // Whenever it draws: its composite reads the picture drawn so far.
  bool NeedsBackground() const override { return MaxGlowReady() && TextureSets().size() >= size_t(kLayerCount); }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_FallingStars>(*this); }

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return TechniqueList(kTechniques); }

  // Trails along the stars' way, then, at generator time now, between none
  // and twice the stars due, each at a random point of the region.
  void EmitStars(double now);
  // Stars (turned by their angle) and trails with their glows.
  void FillLayers(ZQ_ParticlesObj& object);

  // Its fields, the region, then the textured record: no block of the
  // region generator.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- parameters ------------------------------------------------------------
  // Pixels per second.
  UINTSclaleTo<float>& FallSpeed() { return fall_speed_; }
  const UINTSclaleTo<float>& FallSpeed() const { return fall_speed_; }
  // Stars per second, with the time of the last whole count.
  PerSecondCounterRnd& StarRate() { return star_rate_; }
  const PerSecondCounterRnd& StarRate() const { return star_rate_; }
  // Degrees, anticlockwise on the screen.
  MediaDirection& Direction() { return direction_; }
  const MediaDirection& Direction() const { return direction_; }
  // Pixels.
  MediaParamT<unsigned>& StarSize() { return star_size_; }
  const MediaParamT<unsigned>& StarSize() const { return star_size_; }
  // Factor on the size for the glows.
  UINTSclaleTo<float>& GlowSize() { return glow_size_; }
  const UINTSclaleTo<float>& GlowSize() const { return glow_size_; }
  TimeParam& ShineTime() { return shine_; }
  const TimeParam& ShineTime() const { return shine_; }
  TimeParam& FadeInTime() { return fade_in_; }
  const TimeParam& FadeInTime() const { return fade_in_; }
  TimeParam& FadeOutTime() { return fade_out_; }
  const TimeParam& FadeOutTime() const { return fade_out_; }

 private:
  UINTSclaleTo<float> fall_speed_;
  PerSecondCounterRnd star_rate_;
  MediaDirection direction_;
  MediaParamT<unsigned> star_size_{0u};
  UINTSclaleTo<float> glow_size_;
  TimeParam shine_;
  TimeParam fade_in_;
  TimeParam fade_out_;
};
