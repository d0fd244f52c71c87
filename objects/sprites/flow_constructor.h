#pragma once
// ZQ_FlowConstructor: sprites that drift across the scene in one direction
// (bubbles, leaves, snow, streaks): a common direction and speed scaled by
// each sprite's size factor, a slowly re-drawn sideways wander, and four
// bounds controls, one per side of the placement rectangle.
// ZQ_RainConstructor: a flow of rain streaks whose sprites also pulse in
// alpha and start over when they fade to the lower limit.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/bound_control.h"
#include "platform/math.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_FlowConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FlowConstructor";
  static constexpr uint32_t kVersion = 4;
  // How the sprites' axes follow the motion: fixed, turned by the angle,
  // mirrored to face the horizontal or the vertical motion.
  enum : int32_t { kAxesFixed = 0, kAxesTurned = 1, kFaceHorizontal = 2, kFaceVertical = 3 };
  static constexpr float kLateralScale = 3.0f;  // pixels per second per unit
  static constexpr float kWanderScale = 0.25f;  // re-draws per second per unit

  // Angle 0, no wander, speed 0, fixed axes, four wrapping controls with
  // zero times (top, bottom, left, right).
  ZQ_FlowConstructor();
  // Settings and controls; the direction is recomputed from the angle and
  // speed, so a clone of a document object moves as its record says.
  ZQ_FlowConstructor(const ZQ_FlowConstructor& other);
  ~ZQ_FlowConstructor() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // --- per-sprite operations ---------------------------------------------------
  // True when a sprite was waiting outside during the last update.
  bool IsExportGroupFull(uint32_t) const override { return HiddenSprite(); }
  void InitSprite(SpriteParticle& sprite) override;
  void UpdateSprite(SpriteParticle& sprite) override;
  // One sprite or none as counted; more follow the time line's value.
  uint32_t GetSpriteCount() const override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // Half sizes, colour with the sprite's alpha, and the axes of the
  // orientation mode.
  void ApplySpriteLook(SpriteParticle& sprite) const;

  // --- settings --------------------------------------------------------------
  // Degrees: 0 moves right, 90 up, 270 down.
  MediaParamT<unsigned>& Angle() { return angle_; }
  const MediaParamT<unsigned>& Angle() const { return angle_; }
  MediaFloat<unsigned>& LateralAmplitude() { return lateral_; }
  const MediaFloat<unsigned>& LateralAmplitude() const { return lateral_; }
  MediaFloat<unsigned>& WanderRate() { return wander_; }
  const MediaFloat<unsigned>& WanderRate() const { return wander_; }
  // Pixels per second along the direction; the direction follows at the
  // next change of the angle.
  float FlowSpeed() const { return speed_; }
  void SetFlowSpeed(float speed) { speed_ = speed; }
  MediaParamT<int>& Orientation() { return orientation_; }
  const MediaParamT<int>& Orientation() const { return orientation_; }
  // Top, bottom, left, right.
  ZQ_BoundControl& Bounds(int32_t side) { return bounds_[size_t(side)]; }
  const ZQ_BoundControl& Bounds(int32_t side) const { return bounds_[size_t(side)]; }

  const math::Vec4& DirectionVector() const { return direction_; }
  const math::Vec4& LateralVector() const { return lateral_vector_; }
  const math::Matrix& DirectionMatrix() const { return direction_matrix_; }

 private:
  void SideTheControls();
  void OnDirectionChanged(unsigned angle);

  MediaParamT<unsigned> angle_{0u};
  MediaFloat<unsigned> lateral_;
  MediaFloat<unsigned> wander_;
  float speed_ = 0.0f;
  MediaParamT<int> orientation_{kAxesFixed};
  std::array<ZQ_BoundControl, 4> bounds_;
  // After the angle: it leaves the angle's list first.
  ControlHolder<ZQ_FlowConstructor> direction_watcher_{this};
  math::Vec4 direction_;
  math::Vec4 lateral_vector_;
  math::Matrix direction_matrix_;
};

class ZQ_RainConstructor : public ZQ_FlowConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_RainConstructor";
  static constexpr uint32_t kVersion = 1;

  // Falling (angle 270) at 2000 pixels per second, no wander, size factors
  // 0.5 to 1, axes turned by the angle.
  ZQ_RainConstructor();
  ZQ_RainConstructor(const ZQ_RainConstructor& other) = default;

  DP_RECORD_IO
  // The class name and version, then a whole flow record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  bool IsExportGroupFull(uint32_t groupFrames) const override { return groupFrames > 1; }
  // A flow sprite at a random alpha, its axes turned back upright.
  void InitSprite(SpriteParticle& sprite) override;
  // Moves as a flow sprite at full alpha, then pulses its own alpha between
  // the limits; below the lower one it starts over.
  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  const math::Matrix& StreakMatrix() const { return streak_matrix_; }

 private:
  math::Matrix streak_matrix_;
};
