#pragma once
// ZQ_BrownAnimation: a fixed number of particles wandering inside the
// region's rectangle, each moved by a PBrownian that reads this object's
// rectangle, wander speed, pause and ramp time, and drawn as quads of the
// picture's size times the size factor, the frames animated by their own
// clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/particle_processes.h"
#include "objects/generators/rect_region_generator.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/mesh.h"

class ZQ_BrownAnimation : public ZQ_ParticleRctRgnGenerator, public BrownianOwner {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BrownAnimation";
  static constexpr uint32_t kVersion = 2;
  // One layer holds them all.
  static constexpr size_t kMaxCount = size_t(kMaxQuadsPerMesh);

  ZQ_BrownAnimation();
  // The copied particles' processes read the copy, which they live with.
  ZQ_BrownAnimation(const ZQ_BrownAnimation& other);
  ~ZQ_BrownAnimation() override = default;

  // The region's attach (the scene for an object not placed yet), no
  // particles, one layer.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The frame clock and step, the particles moved, topped up or cut to the
  // count, then one quad each.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layer 0 with set 0's frame, through the document's effect or
  // alpha-blended.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_BrownAnimation>(*this); }
  // Only while it has a frame to draw.
  bool NeedsBackground() const override;

  // No effect of ours: without a usable link the quads draw fixed-function.
  int32_t OwnEffectId() const override { return 0; }
  std::span<const std::string_view> SelectedTechniques() const override { return {}; }
  TechniqueList TechniquesInUse() const override { return {}; }

  // --- BrownianOwner --------------------------------------------------------------
  const MediaQuad& BrownianRect() const override { return Region(); }
  float BrownianSpeedScale() const override { return wander_speed_.Result(); }
  float BrownianPauseLength() const override { return pause_.Result(); }
  float BrownianRampTime() const override { return ramp_time_.Result(); }

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // At most kMaxCount wander.
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  // A share of the picture's pixel size (value / 100).
  UINTSclaleTo<float>& QuadSize() { return quad_size_; }
  const UINTSclaleTo<float>& QuadSize() const { return quad_size_; }
  // The factor of every displacement (value x 0.04).
  UINTSclaleTo<float>& WanderSpeed() { return wander_speed_; }
  const UINTSclaleTo<float>& WanderSpeed() const { return wander_speed_; }
  // The frame clock's factor (value / 100).
  MediaSpeedParam& FrameSpeed() { return frame_speed_; }
  const MediaSpeedParam& FrameSpeed() const { return frame_speed_; }
  // Seconds between new targets, about (value x 0.08 + 0.25).
  UINTSclaleTo<float>& Pause() { return pause_; }
  const UINTSclaleTo<float>& Pause() const { return pause_; }
  // Seconds of easing towards a target (value x 0.02 + 0.02).
  UINTSclaleTo<float>& RampTime() { return ramp_time_; }
  const UINTSclaleTo<float>& RampTime() const { return ramp_time_; }

 private:
  // Appends particles at random places of the rectangle, y drawn first, or
  // cuts the newest, until there are `count`.
  void FitParticles(size_t count);

  MediaParamT<unsigned> count_{0u};
  UINTSclaleTo<float> quad_size_;
  UINTSclaleTo<float> wander_speed_;
  MediaSpeedParam frame_speed_;
  UINTSclaleTo<float> pause_;
  UINTSclaleTo<float> ramp_time_;
};
