#pragma once
// Sprite objects whose sprites stay where they were put:
// - ZQ_StatObjConstructor: sprites at a fixed centre, turned by a fixed
//   angle; its own pixel box follows the sprite and is the object's
//   placement quad and hit area.
// - ZQ_FlowerConstructor: a placed sprite that sways about its lower edge.
// - ZQ_DischargeConstructor: a placed sprite that jumps between random
//   atlas frames (an electric flicker).
// - ZQ_GrassConstructor: blades standing on the lower edge of the placement
//   rectangle, swaying in a wave that runs across the scene.
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/sprites/base_sprite_prop.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/shape_params.h"

// Sways of the flowers and the grass: the skew tan(s x amplitude degrees),
// the angle kept at most this far from upright, off the tangent's pole.
inline constexpr float kMaxSwayDegrees = 89.0f;
float SwaySkew(float s, float amplitudeDegrees);

class ZQ_StatObjConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StatObjConstructor";
  static constexpr uint32_t kVersion = 2;

  ZQ_StatObjConstructor() = default;
  ZQ_StatObjConstructor(const ZQ_StatObjConstructor&) = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A new object (one whose identity is not kept) is first put in the
  // middle of the scene, on the document object itself, so that it is saved
  // where it plays. Then the plain sprite render object around a clone.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;
  // The box, not the placement fractions.
  QuadVertexSet GetPlacementQuad() const override;
  // A window point taken back through the current view and zoom, in the box.
  bool HitTest(float x, float y) const override;
  bool IsExportGroupFull(uint32_t) const override { return false; }
  // At the centre, turned by the angle; the box becomes the sprite's bounds.
  void InitSprite(SpriteParticle& sprite) override;
  void UpdateSprite(SpriteParticle&) override {}
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // Left, right, top, bottom in scene pixels, then centre x and y.
  MediaRectangle& Box() { return box_; }
  const MediaRectangle& Box() const { return box_; }
  // Degrees.
  MediaParamT<unsigned>& Angle() { return angle_; }
  const MediaParamT<unsigned>& Angle() const { return angle_; }
  // Set from the angle by InitSprite.
  const math::Matrix& RotationMatrix() const { return rotation_; }
  // Where the sprites are put.
  math::Vec3 Centre() const { return {float(box_.First().Value()), float(box_.Second().Value()), 0.0f}; }

 private:
  // The edges around the turned sprite, truncated, told only to their undo
  // controls.
  void FitBoxToSprite(const SpriteParticle& sprite);

  MediaRectangle box_;
  MediaParamT<unsigned> angle_{0u};
  math::Matrix rotation_;
};

class ZQ_FlowerConstructor : public ZQ_StatObjConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FlowerConstructor";
  static constexpr uint32_t kVersion = 1;
  static constexpr float kDefaultAmplitude = 1.5f;  // degrees

  ZQ_FlowerConstructor() = default;
  // An amplitude that is not a number takes its default.
  ZQ_FlowerConstructor(const ZQ_FlowerConstructor& other);

  DP_RECORD_IO
  // The amplitude, then a whole placed-object record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Sways on the animation clock; the middle of the lower edge stays put.
  void UpdateSprite(SpriteParticle& sprite) override;
  // Fades with the time line only in effect mode 1.
  uint32_t GetVertexColor(uint32_t packed) const override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  float Amplitude() const { return amplitude_; }
  void SetAmplitude(float degrees) { amplitude_ = degrees; }
  // Copied with the object; nothing stores or reads it.
  float Reserved() const { return reserved_; }

 private:
  float amplitude_ = kDefaultAmplitude;
  float reserved_ = 0.0f;
};

class ZQ_DischargeConstructor : public ZQ_StatObjConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_DischargeConstructor";
  static constexpr uint32_t kVersion = 1;
  // Random frames drawn for one change before the next frame in order is
  // taken instead.
  static constexpr int kMaxDraws = 32;

  ZQ_DischargeConstructor() = default;
  ZQ_DischargeConstructor(const ZQ_DischargeConstructor&) = default;

  DP_RECORD_IO
  // A whole placed-object record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A random atlas frame other than frame; with one frame (or none) frame 0
  // without a draw.
  int32_t NextFrame(int32_t frame) const override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;
};

class ZQ_GrassConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_GrassConstructor";
  static constexpr uint32_t kVersion = 1;
  static constexpr float kDefaultAmplitude = 3.0f;  // degrees

  ZQ_GrassConstructor() = default;
  // An amplitude that is not a number takes its default.
  ZQ_GrassConstructor(const ZQ_GrassConstructor& other);

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A blade at a random x on the rectangle's lower edge, with its own phase
  // and a random mirror.
  void InitSprite(SpriteParticle& sprite) override;
  // Sways on the object clock, out of step with its neighbours; the foot
  // stays at its x.
  void UpdateSprite(SpriteParticle& sprite) override;
  // Fades with the time line only in effect mode 1.
  uint32_t GetVertexColor(uint32_t packed) const override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  float Amplitude() const { return amplitude_; }
  void SetAmplitude(float degrees) { amplitude_ = degrees; }

  // Where InitSprite keeps a blade's foot x and its phase.
  static float BaseX(const SpriteParticle& blade) { return blade.velocity.z; }
  static float Phase(const SpriteParticle& blade) { return blade.velocity.y; }

 private:
  float amplitude_ = kDefaultAmplitude;
  // The object clock of the last update and its part of a turn.
  double wave_clock_ = -1.0;
  float wave_turn_ = 0.0f;
  // 2 pi over the scene's width, worked out again when the width changes.
  float wave_width_ = -1.0f;
  float wave_across_ = 0.0f;
};
