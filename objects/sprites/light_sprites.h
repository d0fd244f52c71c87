#pragma once
// Sprite objects of light whose sprites drift slowly and change their alpha
// on their own:
// - ZQ_GodRayConstructor: tall slanted rays across the scene height that
//   drift sideways and pulse; a ray faded to the lower limit is placed anew.
// - ZQ_SparkleConstructor: glints that drift in random directions, pulse and
//   grow with their alpha; a glint faded to the lower limit starts anew.
// - ZQ_FogConstructor: patches that drift, bounce at the placement
//   rectangle, pulse and turn slowly.
// - ZQ_LightingConstructor: lightning flashes at random places that flicker
//   out and wait a random pause before the next one.
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/sprites/base_sprite_prop.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_GodRayConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_GodRayConstructor";
  static constexpr uint32_t kVersion = 1;
  static constexpr unsigned kDefaultTilt = 80;
  // Sideways speeds lie within plus or minus this, pixels per second.
  static constexpr float kMaxDrift = 10.0f;
  // A new sideways speed may come this often, seconds of the object clock.
  static constexpr double kDriftPeriod = 0.25;
  // The lean's angle from the horizontal stays this far from 0 and 180
  // degrees, where its cotangent has no bound.
  static constexpr int32_t kMinLeanDegrees = 1;

  ZQ_GodRayConstructor() = default;
  ZQ_GodRayConstructor(const ZQ_GodRayConstructor&) = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A random x across the rectangle, the middle of its height, a random
  // sideways speed, the lean of the tilt, a random alpha.
  void InitSprite(SpriteParticle& sprite) override;
  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // The ray axis's x per unit of height: upright at 90 degrees, leaning one
  // way below and the other above; the tilt taken mod 360.
  float Skew() const;

  // Degrees.
  MediaParamT<unsigned>& Tilt() { return tilt_; }
  const MediaParamT<unsigned>& Tilt() const { return tilt_; }

 private:
  MediaParamT<unsigned> tilt_{kDefaultTilt};
};

class ZQ_SparkleConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_SparkleConstructor";
  static constexpr uint32_t kVersion = 1;
  // Speeds along each axis lie within plus or minus this, pixels per second.
  static constexpr float kMaxDrift = 25.0f;

  ZQ_SparkleConstructor() = default;
  ZQ_SparkleConstructor(const ZQ_SparkleConstructor&) = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A random velocity, a random place, a random alpha.
  void InitSprite(SpriteParticle& sprite) override;
  // Drifts and pulses; its half sizes grow from a quarter of its size at
  // alpha 0 to a half at alpha 1, the height slower than the width.
  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;
};

class ZQ_FogConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FogConstructor";
  static constexpr uint32_t kVersion = 1;
  // Pixels per second.
  static constexpr float kDefaultDrift = 40.0f;
  // Each patch turns by at most this every frame, radians.
  static constexpr float kMaxTurn = 0.004f;

  // Drifts 40, alpha between 0.2 and 1, transparency 50.
  ZQ_FogConstructor();
  // Drifts that are not numbers take their defaults.
  ZQ_FogConstructor(const ZQ_FogConstructor& other);

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A random place, a random velocity within the drifts, a random alpha and
  // its own turn per frame.
  void InitSprite(SpriteParticle& sprite) override;
  // Drifts, pulses, bounces its centre off the rectangle's edges and turns
  // its axes, which stay of unit length however long it turns.
  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  float MaxDriftX() const { return drift_x_; }
  float MaxDriftY() const { return drift_y_; }
  void SetMaxDrifts(float x, float y) {
    drift_x_ = x;
    drift_y_ = y;
  }

 private:
  float drift_x_ = kDefaultDrift;
  float drift_y_ = kDefaultDrift;
};

class ZQ_LightingConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_LightingConstructor";
  static constexpr uint32_t kVersion = 2;
  // Hundredths of a second.
  static constexpr unsigned kDefaultPauseLow = 100;
  static constexpr unsigned kDefaultPauseHigh = 500;
  // A flash loses this much alpha per second of the object clock.
  static constexpr float kFadeRate = 6.0f;
  // A flash may light up again this often, seconds of the object clock.
  static constexpr double kFlickerPeriod = 0.15;
  // Flashes lean by at most this either way, radians (22.5 degrees).
  static constexpr float kMaxLean = 0.3926991f;

  // Pauses of 1 to 5 s, drawn additively.
  ZQ_LightingConstructor();
  ZQ_LightingConstructor(const ZQ_LightingConstructor&) = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // Then the object plays on a random time line.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A dark flash at a random place inside the rectangle, randomly leaning
  // and mirrored.
  void InitSprite(SpriteParticle& sprite) override;
  // A flash fades, and may light up again; once out it waits its pause and
  // flashes at a new place.
  void UpdateSprite(SpriteParticle& sprite) override;
  // The flashes do not fade with the time line, which switches the whole
  // object on and off.
  uint32_t GetVertexColor(uint32_t packed) const override { return packed; }
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // The random time line's kind, told as a change when the object had
  // another kind; a random line whose class is not known leaves the line
  // as it is.
  void PlayOnRandomTimeLine();

  // Hundredths of a second.
  MediaRange& Pause() { return pause_; }
  const MediaRange& Pause() const { return pause_; }

 private:
  MediaRange pause_{kDefaultPauseLow, kDefaultPauseHigh};
};
