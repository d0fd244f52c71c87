#pragma once
// ZQ_BaseSpriteProp: what the sprites of one sprite object share (count,
// size, colour and opacity, blend choice, alpha and size ranges, the image
// with its frames or atlas strip, a second image, mirroring, an animation
// clock) and the per-sprite operations each sprite class overrides.
// ZQ_ParticleSystemCtrl adds Clone and makes the plain sprite render object
// (ZQ_SpriteArrayObj) around a clone. Neither is created by class name.
#include <cstdint>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

#include "document/named_blob.h"
#include "scene/resman/file_link.h"
#include "objects/sprites/view_obj_ctrl.h"
#include "scene/objects/sprite_particle.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/resman/document_budget.h"

class ZQ_BaseSpriteProp : public ZQ_ViewObjCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BaseSpriteProp";
  static constexpr uint32_t kVersion = 7;
  // More sprites than one mesh of 16-bit indices addresses are not made.
  static constexpr uint32_t kMaxSprites = 0x4000;
  // The sprite animation export groups at most this many frames.
  static constexpr uint32_t kExportGroupFrames = 10;
  // Image kinds: how the render object takes the image's textures.
  enum : int32_t { kImageTextureSet = 0, kImagePackedSet = 1, kImageParticleFrames = 2 };

  ZQ_BaseSpriteProp();
  // Every setting, the animation clock and the legacy data; float settings
  // that are not numbers take their defaults. The object clock starts at 0.
  ZQ_BaseSpriteProp(const ZQ_BaseSpriteProp& other);
  ~ZQ_BaseSpriteProp() override;

  // --- scene-object operations ---------------------------------------------
  DP_RECORD_IO
  // The image, its kind and the width of one atlas frame.
  PreviewImage GetPreviewImage(bool) override;
  // The image with the sprite colour.
  void CollectImages(ImageCollection& images) const override;
  // The slide stops: the sprites' share goes back (the geometry is the
  // render object's).
  void Stop() override;

  // --- per-sprite operations of the sprite classes ---------------------------
  // True when a group of that many exported frames is full.
  virtual bool IsExportGroupFull(uint32_t groupFrames) const { return groupFrames > kExportGroupFrames; }
  // Places and sets up a new sprite; the base leaves it as initialised.
  virtual void InitSprite(SpriteParticle&) {}
  // Advances one sprite by the current clock step.
  virtual void UpdateSprite(SpriteParticle&) {}
  // The atlas frame after frame (an atlas of 0 frames counts as 1).
  virtual int32_t NextFrame(int32_t frame) const;
  // Sprites drawn: the sprite count.
  virtual uint32_t GetSpriteCount() const { return count_.Value(); }
  // The packed colour with its alpha byte scaled by the time line's value.
  virtual uint32_t GetVertexColor(uint32_t packed) const;
  // Whether a sprite whose vertex colour has an alpha of 0 shows nothing,
  // so that it need not be drawn: in the fixed sprite stages the texture's
  // alpha is modulated by it and blends the sprite in.
  virtual bool ClearSpritesShowNothing() const { return true; }

  // --- per frame -----------------------------------------------------------
  // Object clock (|t - last|, capped, x speed) then animation clock
  // (backwards restarts, capped, x animation speed).
  void StepTime(double t);
  // Version 1 documents carried their frames inline: they become pictures
  // of the document. A set image link keeps its pictures.
  void ConvertLegacyImages();

  // --- helpers for the sprite classes and the geometry -----------------------
  // What a new sprite's initialisers read of this object.
  SpriteSetup MakeSpriteSetup() const;
  // InitGeometry's half-size rule with this object's size.
  void ApplyHalfSizes(SpriteParticle& sprite) const { sprite.SetHalfSizes(float(size_.Value())); }
  // ARGB of the sprite colour with alpha byte trunc(opacity byte x alpha).
  uint32_t PackedColor(float alpha) const;
  // The alpha byte of the transparency: 255 at 0 %, 0 at 100 % and above.
  uint8_t OpacityByte() const;
  // The sprite count as the geometry uses it: at most kMaxSprites, and
  // what the document's budget leaves; the share follows the count.
  uint32_t CappedSpriteCount() const;
  // The atlas frame count as a divisor: 0 counts as 1.
  uint32_t AtlasFrames() const { return atlas_count_ == 0 ? 1u : atlas_count_; }

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // --- settings ------------------------------------------------------------------
  MediaParamT<unsigned>& SpriteCount() { return count_; }
  const MediaParamT<unsigned>& SpriteCount() const { return count_; }
  MediaParamT<unsigned>& Size() { return size_; }
  const MediaParamT<unsigned>& Size() const { return size_; }
  // The transparency percentage; its result is the (unclamped) alpha byte.
  UINTSclaleTo<unsigned char>& Opacity() { return opacity_; }
  const UINTSclaleTo<unsigned char>& Opacity() const { return opacity_; }
  MediaParamT<int>& BlendMode() { return blend_mode_; }
  const MediaParamT<int>& BlendMode() const { return blend_mode_; }
  SmartCOLORREF& Color() { return color_; }
  const SmartCOLORREF& Color() const { return color_; }
  float AlphaRate() const { return alpha_rate_; }
  float MinAlpha() const { return min_alpha_; }
  float MaxAlpha() const { return max_alpha_; }
  float MinSizeFactor() const { return min_size_; }
  float MaxSizeFactor() const { return max_size_; }
  void SetAlphaRange(float rate, float minAlpha, float maxAlpha) {
    alpha_rate_ = rate;
    min_alpha_ = minAlpha;
    max_alpha_ = maxAlpha;
  }
  void SetSizeFactors(float minFactor, float maxFactor) {
    min_size_ = minFactor;
    max_size_ = maxFactor;
  }
  ZQ_ImageFileLink& Image() { return image_; }
  const ZQ_ImageFileLink& Image() const { return image_; }
  ZQ_ImageFileLink& SecondImage() { return second_image_; }
  const ZQ_ImageFileLink& SecondImage() const { return second_image_; }
  uint32_t ReservedValue() const { return reserved_value_; }
  float ReservedFactor() const { return reserved_factor_; }
  uint32_t AtlasFrameCount() const { return atlas_count_; }
  float AtlasFrameRate() const { return atlas_rate_; }
  bool AnimateAtlas() const { return animate_atlas_; }
  void SetAtlas(uint32_t frames, float rate, bool animate) {
    atlas_count_ = frames;
    atlas_rate_ = rate;
    animate_atlas_ = animate;
  }
  int32_t ImageKind() const { return image_kind_; }
  void SetImageKind(int32_t kind) { image_kind_ = kind; }
  MediaParamT<int>& FlipVertical() { return flip_v_; }
  const MediaParamT<int>& FlipVertical() const { return flip_v_; }
  MediaParamT<int>& FlipHorizontal() { return flip_h_; }
  const MediaParamT<int>& FlipHorizontal() const { return flip_h_; }
  MediaParamT<int>& FrozenGeometry() { return frozen_; }
  const MediaParamT<int>& FrozenGeometry() const { return frozen_; }
  const std::vector<float>& LegacyDurations() const { return legacy_durations_; }
  const std::list<ResourceRecord>& LegacyImages() const { return legacy_images_; }
  const ResourceRecord& LegacySecondImage() const { return legacy_second_; }
  // The animation clock: its factor, and its step, total and last time.
  MediaSpeedParam& AnimationSpeed() { return anim_speed_; }
  const MediaSpeedParam& AnimationSpeed() const { return anim_speed_; }
  double AnimationClock() const { return anim_speed_.Total(); }
  // Set by sprite classes that hid, turned or restarted a sprite in the
  // current update; cleared before each update.
  bool HiddenSprite() const { return hidden_ != 0; }
  void SetHiddenSprite(bool hidden) { hidden_ = hidden ? 1 : 0; }

 private:
  MediaParamT<unsigned> count_{1u};
  // The sprites the document's budget gave: asked for by the sprite count
  // wherever it is used, and only the first time it grows.
  mutable DocumentBudget::Grant sprite_grant_;
  MediaParamT<unsigned> size_;
  UINTSclaleTo<unsigned char> opacity_;
  MediaParamT<int> blend_mode_{0};
  SmartCOLORREF color_{0xFFFFFFu};
  float alpha_rate_ = 0.0f;
  float min_alpha_ = 0.0f;
  float max_alpha_ = 1.0f;
  float min_size_ = 1.0f;
  float max_size_ = 1.0f;
  ZQ_ImageFileLink image_;
  ZQ_ImageFileLink second_image_;
  uint32_t reserved_value_ = 1;
  float reserved_factor_ = 0.0f;
  uint32_t atlas_count_ = 1;
  float atlas_rate_ = 0.0f;
  bool animate_atlas_ = false;
  int32_t image_kind_ = kImageTextureSet;
  MediaParamT<int> flip_v_{0};
  MediaParamT<int> flip_h_{0};
  MediaParamT<int> frozen_{0};
  std::vector<float> legacy_durations_;
  std::list<ResourceRecord> legacy_images_;
  ResourceRecord legacy_second_;
  MediaSpeedParam anim_speed_;
  uint8_t hidden_ = 0;
};

class ZQ_ParticleSystemCtrl : public ZQ_BaseSpriteProp {
 public:
  ZQ_ParticleSystemCtrl() = default;
  ZQ_ParticleSystemCtrl(const ZQ_ParticleSystemCtrl&) = default;

  // A new object of the same class made by its copy constructor.
  virtual std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const = 0;
  // The plain sprite render object around a clone, its legacy pictures
  // made document pictures first.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;
};
