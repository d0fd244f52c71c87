#pragma once
// Two air brushes whose painted points stay where they are while the
// object animates how they are drawn. ZQ_TwinklingStars: every point
// flickers in size on a clock of its own. ZQ_Aurora: the points are the
// rays of a polar light, each stretched, brightened and swayed sideways by
// three sine waves that run along the points (a point's phase is its life
// channel), drawn through the private target and the blend composite.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/generators/air_brush.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_TwinklingStars : public ZQ_AirBrush {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TwinklingStars";
  static constexpr uint32_t kVersion = 1;

  // Twinkle speed value / 100 + 1, stored 0.
  ZQ_TwinklingStars();
  ZQ_TwinklingStars(const ZQ_TwinklingStars&) = default;
  ~ZQ_TwinklingStars() override = default;

  // The air brush's attach; every point flickers about its size.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The clock, every point's flicker, then the quads.
  void Update(double t, ZQ_ParticlesObj& object) override;
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_TwinklingStars>(*this); }
  // An editor hook: a flickering point of random opacity (0.5 to 1); the
  // quads wait for the next Update.
  void AddPoint(math::Vec3 point, float, float, float, float) override;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Also the clock.
  MediaSpeedParam& TwinkleSpeed() { return twinkle_speed_; }
  const MediaSpeedParam& TwinkleSpeed() const { return twinkle_speed_; }

 private:
  MediaSpeedParam twinkle_speed_;
};

class ZQ_Aurora : public ZQ_AirBrush {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_Aurora";
  static constexpr uint32_t kVersion = 1;

  // One of the three waves: a speed (value x 0.03, with its clock), an
  // amplitude and a length (value + 1, in units of the life channel).
  struct Wave {
    MediaSpeedParam speed;
    UINTSclaleTo<float> amplitude;
    UINTSclaleTo<float> length;
  };
  enum WaveIndex { kHeightWave, kBrightnessWave, kSwayWave, kWaveCount };

  // Speeds 0.03, amplitudes 0 (height and brightness in hundredths, the
  // sway in pixels), lengths 1; ray height and sway direction 0.
  ZQ_Aurora();
  ZQ_Aurora(const ZQ_Aurora&) = default;
  ~ZQ_Aurora() override = default;

  // The textured attach, one layer and the target.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The three clocks, then the rays.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layer 0 joined in the target, then the composite.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::string_view QuadTechnique() const override { return kJoinMaskTechnique; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_Aurora>(*this); }
  // An editor hook: a plain point.
  void AddPoint(math::Vec3 point, float, float, float, float) override;

  // One quad per point: brush size wide, the ray height stretched by the
  // height wave, its alpha times the brightness wave, moved along the sway
  // direction by the sway wave. The points themselves stay.
  void BuildQuads();

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaParamT<unsigned>& RayHeight() { return ray_height_; }
  const MediaParamT<unsigned>& RayHeight() const { return ray_height_; }
  Wave& Waves(WaveIndex i) { return waves_[size_t(i)]; }
  const Wave& Waves(WaveIndex i) const { return waves_[size_t(i)]; }
  // Degrees.
  MediaParamT<unsigned>& SwayDirection() { return sway_direction_; }
  const MediaParamT<unsigned>& SwayDirection() const { return sway_direction_; }

 private:
  MediaParamT<unsigned> ray_height_{0u};
  std::array<Wave, kWaveCount> waves_;
  MediaParamT<unsigned> sway_direction_{0u};
};
