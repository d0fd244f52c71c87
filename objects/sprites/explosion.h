#pragma once
// ZQ_ExplosionConstructor: a burst of fire or light at a fixed point, one
// quad at the object's centre drawn through our explosion effect, which
// tears a gradient with a noise picture. Every whole second of the object
// clock is a new burst with new noise offsets, freely random or repeated
// from a seed; the noise drifts slowly, and while the time line fades in
// the quad grows from a quarter of its size.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/sprites/fx_sprites.h"
#include "platform/math.h"
#include "platform/random.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

class ZQ_ExplosionConstructor : public ZQ_StatBaseFXCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ExplosionConstructor";
  static constexpr uint32_t kVersion = 3;
  // Our explosion effect in common_res.dll and its one technique.
  static constexpr int32_t kEffectId = 3014;
  static constexpr std::array<std::string_view, 1> kTechniques = {"Main"};
  // The drift handed to the effect is kept within this many whole periods
  // of the wrapping noise picture: the same look, in a float that keeps
  // its precision however long the drift has run.
  static constexpr double kDriftWrap = 64.0;

  // Noise 0.79, 0.15, 0.42; drifting at angle 0 by 0.25; black as the
  // second colour; size 250 and the object clock at twice real time.
  ZQ_ExplosionConstructor();
  // Every setting and the burst state; the textures shared.
  ZQ_ExplosionConstructor(const ZQ_ExplosionConstructor&) = default;
  ~ZQ_ExplosionConstructor() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // Versions below 2 stored a random time line's lengths among the fields:
  // the line is made from them after the base block.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;
  // The bursts start again from the first offsets; the object clock and
  // the burst second go on, so the next burst comes at the next whole
  // second as before.
  void Reset() override;

  // --- attach, update, draw ------------------------------------------------------
  // The effect and the centre, the gradient (the image's current texture)
  // and the noise (the second image's); then the first burst's offsets.
  void LoadEffect() override;
  // The drift clock, the time line's shape (hidden when off, growing and
  // fading while it fades in), the sprite at the centre; then, once per
  // whole second of the object clock, the next burst.
  void UpdateSprite(SpriteParticle& sprite) override;
  // Sets the technique and the nine parameters; nothing without the
  // gradient (the effect would read white), and then nothing is drawn.
  bool RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) override;
  int32_t OwnEffectId() const override { return kEffectId; }
  bool OwnEffectWeighsByVertexAlpha() const override { return true; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }

  // The next burst's offsets become the current ones: a pair from the
  // thread's generator in random mode, else the next pair of the seed's
  // sequence from the object's own generator.
  void NextNoiseOffsets();
  // (dx, dy) = -(direction x drift time), each within kDriftWrap.
  math::Vec2 DriftShift() const;

  // --- settings -----------------------------------------------------------------------
  UINTSclaleTo<float>& NoiseLevel() { return noise_level_; }
  const UINTSclaleTo<float>& NoiseLevel() const { return noise_level_; }
  UINTSclaleTo<float>& NoiseSecond() { return noise_second_; }
  const UINTSclaleTo<float>& NoiseSecond() const { return noise_second_; }
  UINTSclaleTo<float>& NoiseThird() { return noise_third_; }
  const UINTSclaleTo<float>& NoiseThird() const { return noise_third_; }
  MediaDirection& DriftDirection() { return drift_direction_; }
  const MediaDirection& DriftDirection() const { return drift_direction_; }
  // Its factor, and its clock: the drift time is its total.
  MediaSpeedParam& DriftSpeed() { return drift_speed_; }
  const MediaSpeedParam& DriftSpeed() const { return drift_speed_; }
  MediaParamT<unsigned>& Seed() { return seed_; }
  const MediaParamT<unsigned>& Seed() const { return seed_; }
  // Non-zero: every burst's offsets are freely random.
  MediaParamT<int>& Random() { return random_; }
  const MediaParamT<int>& Random() const { return random_; }
  SmartCOLORREF& SecondColor() { return second_color_; }
  const SmartCOLORREF& SecondColor() const { return second_color_; }

  // --- state --------------------------------------------------------------------------
  const TextureRef& GradientTexture() const { return gradient_texture_; }
  const TextureRef& NoiseTexture() const { return noise_texture_; }
  math::Vec2 PreviousOffsets() const { return previous_; }
  math::Vec2 CurrentOffsets() const { return current_; }
  // The whole second of the object clock at the last burst.
  double BurstSecond() const { return burst_second_; }
  // The number of the next seeded pair.
  uint64_t BurstCounter() const { return burst_counter_; }

 private:
  void SetScales();
  // The time line's state and value; on at 1 without a line.
  int32_t LineState() const;
  float LineValue() const;

  UINTSclaleTo<float> noise_level_;
  UINTSclaleTo<float> noise_second_;
  UINTSclaleTo<float> noise_third_;
  MediaDirection drift_direction_;
  MediaSpeedParam drift_speed_;
  MediaParamT<unsigned> seed_{0u};
  MediaParamT<int> random_{0};
  SmartCOLORREF second_color_{0u};
  TextureRef gradient_texture_;
  TextureRef noise_texture_;
  math::Vec2 previous_;
  math::Vec2 current_;
  double burst_second_ = 0.0;
  uint64_t burst_counter_ = 1;
  // The seed's sequence, one pair per burst: replaying it from the seed at
  // every burst would cost more with every burst, and would restart the
  // sequence that every other object of the thread draws from.
  plat::SeededRand draws_;
};
