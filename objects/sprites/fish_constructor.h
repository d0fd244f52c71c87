#pragma once
// ZQ_FishConstructor: creatures that swim about inside the placement
// rectangle. Each sprite has its own velocity and faces the way it swims;
// it turns back once it has left the rectangle sideways or when it touches
// the top or bottom, and now and then picks a new speed.
// ZQ_BirdConstructor: a fish that never slows below 0.7 of the maximum
// speeds. ZQ_GhostConstructor: a fish whose sprites take their alpha from
// the object's time line and start afresh each time it comes back on.
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/sprites/base_sprite_prop.h"

class ZQ_FishConstructor : public ZQ_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FishConstructor";
  static constexpr uint32_t kVersion = 1;
  // Pixels per second.
  static constexpr float kDefaultMaxSpeedX = 80.0f;
  static constexpr float kDefaultMaxSpeedY = 50.0f;
  // The random change of speed comes at most once per second of object time.
  static constexpr float kDecisionPeriod = 1.0f;

  ZQ_FishConstructor() = default;
  // Speeds that are not numbers take their defaults.
  ZQ_FishConstructor(const ZQ_FishConstructor& other);

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // True when a sprite turned or changed its speed during the last update.
  bool IsExportGroupFull(uint32_t) const override { return HiddenSprite(); }
  // A random velocity, then a random place; a sprite swimming left is
  // mirrored.
  void InitSprite(SpriteParticle& sprite) override;
  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  float MaxSpeedX() const { return max_x_; }
  float MaxSpeedY() const { return max_y_; }
  void SetMaxSpeeds(float x, float y) {
    max_x_ = x;
    max_y_ = y;
  }

 protected:
  // A horizontal / vertical speed between minus and plus the maximum.
  float RandomSpeedX() const;
  float RandomSpeedY() const;

 private:
  float max_x_ = kDefaultMaxSpeedX;
  float max_y_ = kDefaultMaxSpeedY;
};

class ZQ_BirdConstructor : public ZQ_FishConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BirdConstructor";
  static constexpr uint32_t kVersion = 1;
  // Below this share of a maximum speed a bird speeds up again.
  static constexpr float kMinShare = 0.7f;

  ZQ_BirdConstructor() = default;
  ZQ_BirdConstructor(const ZQ_BirdConstructor&) = default;

  DP_RECORD_IO
  // The class name and version, then a whole fish record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;
};

class ZQ_GhostConstructor : public ZQ_FishConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_GhostConstructor";
  static constexpr uint32_t kVersion = 2;
  // What a version 1 record's time line fades by, in hundredths of a second.
  static constexpr unsigned kLegacyFadeHundredths = 150;

  // Alpha rate 0.66, transparency 50, size factors 1, both speeds 50.
  ZQ_GhostConstructor();
  ZQ_GhostConstructor(const ZQ_GhostConstructor&) = default;

  DP_RECORD_IO
  // The class name and version, then a whole fish record; version 1
  // records get the random time line they played with.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A fish sprite at a random alpha.
  void InitSprite(SpriteParticle& sprite) override;
  // Swims as a fish; starts afresh when the time line comes back from off;
  // its alpha is the time line's value.
  void UpdateSprite(SpriteParticle& sprite) override;
  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // A random time line with no on or off length and fades of 1.5 s, made
  // by its class name; nothing changes when that class is not known.
  void AttachLegacyTimeLine();

  // Whether the sprite saw the time line off since it last started. A ghost
  // has no bounds controls, so the sprite's fade-in mark carries it: each
  // sprite starts afresh once, not only the first one updated.
  static bool RestartPending(const SpriteParticle& sprite) { return sprite.fadeInPending != 0; }
};
