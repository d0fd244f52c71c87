#pragma once
// ZQ_RadialRays: a fan of light rays from the object's position, evenly
// spaced or, with jitter, of irregular lengths and spacing that repeat in
// every frame from the seed. The fan turns, turns the other way or swings,
// and follows its time line by shrinking or fading. Drawn through the
// textured generator's masked pass.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/generators/static_generator.h"
#include "platform/math.h"
#include "platform/random.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/mesh.h"
#include "scene/resman/document_budget.h"

class ZQ_RadialRays : public ZQ_StaticGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_RadialRays";
  static constexpr uint32_t kVersion = 1;
  // The quads of one layer.
  static constexpr uint32_t kMaxRays = uint32_t(kMaxQuadsPerMesh);

  // Rotation speed 0.02 rad/s (stored 1); jitter and fade floor 0 (J and m
  // 1), swing 0; the rest 0 until read.
  ZQ_RadialRays();
  // Every value, the clock, the rotation and the jitter's generator.
  ZQ_RadialRays(const ZQ_RadialRays&) = default;
  ~ZQ_RadialRays() override = default;

  // The static attach, the target, one layer and the fan.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's, and the rays' share.
  void Stop() override;
  // The clock, the fan's rotation, then the fan.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layer 0 masked with the current frame of the chosen texture set; an
  // index outside the sets draws nothing.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_RadialRays>(*this); }

  // One quad per ray into layer 0, from the rotation and the time line.
  // The jitter replays from the seed on the object's own generator: the
  // thread's stream is never drawn from.
  void BuildRays();
  // The fan's angle for the clock's time: the time itself (mode 0), its
  // negative (1) or a swing of the amplitude (2); whole turns dropped.
  double RotationAngle() const;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaParamT<unsigned>& RayLength() { return ray_length_; }
  const MediaParamT<unsigned>& RayLength() const { return ray_length_; }
  MediaParamT<unsigned>& RayWidth() { return ray_width_; }
  const MediaParamT<unsigned>& RayWidth() const { return ray_width_; }
  MediaParamT<unsigned>& RayCount() { return ray_count_; }
  const MediaParamT<unsigned>& RayCount() const { return ray_count_; }
  MediaParamT<int>& TextureIndex() { return texture_index_; }
  const MediaParamT<int>& TextureIndex() const { return texture_index_; }
  MediaParamT<int>& JitterSwitch() { return jitter_switch_; }
  const MediaParamT<int>& JitterSwitch() const { return jitter_switch_; }
  MediaParamT<unsigned>& Seed() { return seed_; }
  const MediaParamT<unsigned>& Seed() const { return seed_; }
  // J = 1 - value / 100: the least random factor.
  TPX_JitterMediaPrm& Jitter() { return jitter_; }
  const TPX_JitterMediaPrm& Jitter() const { return jitter_; }
  // Also the clock, whose time is the fan's angle in radians.
  MediaSpeedParam& RotationSpeed() { return rotation_speed_; }
  const MediaSpeedParam& RotationSpeed() const { return rotation_speed_; }
  MediaParamT<int>& RotationMode() { return rotation_mode_; }
  const MediaParamT<int>& RotationMode() const { return rotation_mode_; }
  // m = 1 - value / 100: what is left at time-line value 0.
  TPX_JitterMediaPrm& FadeFloor() { return fade_floor_; }
  const TPX_JitterMediaPrm& FadeFloor() const { return fade_floor_; }
  // value x 0.02 rad (mode 2).
  UINTSclaleTo<float>& SwingAmplitude() { return swing_amplitude_; }
  const UINTSclaleTo<float>& SwingAmplitude() const { return swing_amplitude_; }
  const math::Matrix& Rotation() const { return rotation_; }

 private:
  MediaParamT<unsigned> ray_length_;
  MediaParamT<unsigned> ray_width_;
  MediaParamT<unsigned> ray_count_;
  MediaParamT<int> texture_index_;
  MediaParamT<int> jitter_switch_;
  MediaParamT<unsigned> seed_;
  TPX_JitterMediaPrm jitter_;
  MediaSpeedParam rotation_speed_;
  MediaParamT<int> rotation_mode_;
  TPX_JitterMediaPrm fade_floor_;
  UINTSclaleTo<float> swing_amplitude_;
  math::Matrix rotation_;
  plat::SeededRand jitter_rand_;
  DocumentBudget::Grant ray_grant_;  // the rays the document's budget gave
};
