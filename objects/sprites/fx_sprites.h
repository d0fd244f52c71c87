#pragma once
// The effect sprite bases: sprite objects drawn through an effect instead
// of the fixed sprite stages. None is created by class name; each leaves
// Clone (and the two FX classes RenderEffect) to the concrete class.
//
// - ZQ_FXParticleSystemCtrl: the effect link and the effect, the document's
//   or our own (OwnEffectId, SelectedTechniques, TechniquesInUse).
// - ZQ_GlowEffectCtrl: a glow colour, a strength and two textures, drawn by
//   ZQ_GlowingObj (the glow target, the glow over the picture, the sprites).
// - ZQ_BaseFXCtrl: drawn by ZQ_FXObj, which asks RenderEffect every draw.
// - ZQ_StatBaseFXCtrl: a centre and a size for objects that show one quad
//   at a fixed place (the explosion, the text constructors).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/effect_sprite_controls.h"
#include "objects/sprites/glowing_obj.h"
#include "platform/math.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/resman/file_link.h"
#include "scene/resman/own_effect.h"
#include "scene/resman/texture_set.h"

class ZQ_FXParticleSystemCtrl : public ZQ_ParticleSystemCtrl, public virtual SpriteEffectControl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FXParticleSystemCtrl";
  static constexpr uint32_t kVersion = 1;

  ZQ_FXParticleSystemCtrl() = default;
  // The link; the loaded effects are shared.
  ZQ_FXParticleSystemCtrl(const ZQ_FXParticleSystemCtrl&) = default;
  ~ZQ_FXParticleSystemCtrl() override;

  DP_RECORD_IO
  // The link (handed to the document's resources first), then the sprite
  // record.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // --- the effect --------------------------------------------------------------
  // The linked effect from the thread's document resource manager, and our
  // own (OwnEffectId) unless the linked one has every SelectedTechniques.
  void LoadEffect() override;
  // The effect for TechniquesInUse: the linked one when it has them all,
  // else ours, else none (the object then draws nothing).
  const EffectRef& GetEffect() const override { return effect_.For(TechniquesInUse()); }
  // The class's own effect in common_res.dll: it stands in when the link is
  // empty, cannot be supplied or compiled, or lacks a technique in use.
  // 0: none.
  virtual int32_t OwnEffectId() const { return 0; }
  // Every technique the class may select.
  virtual std::span<const std::string_view> SelectedTechniques() const { return {}; }
  // The techniques its settings select now (all it may select unless a
  // class says otherwise).
  virtual TechniqueList TechniquesInUse() const { return TechniqueList(SelectedTechniques()); }
  // A document's effect may show a sprite whatever its vertex colour: only
  // our own, where it weighs the output by the vertex alpha, shows nothing.
  bool ClearSpritesShowNothing() const override {
    return OwnEffectWeighsByVertexAlpha() && effect_.IsOurs(GetEffect());
  }
  // Whether the class's own effect multiplies its output's alpha by the
  // vertex alpha (and blends by it).
  virtual bool OwnEffectWeighsByVertexAlpha() const { return false; }

  ZQ_HLSLEffectFile& EffectLink() { return effect_link_; }
  const ZQ_HLSLEffectFile& EffectLink() const { return effect_link_; }

 private:
  ZQ_HLSLEffectFile effect_link_;
  OwnEffect effect_;
};

class ZQ_GlowEffectCtrl : public ZQ_FXParticleSystemCtrl, public GlowSpriteControl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_GlowEffectCtrl";
  static constexpr uint32_t kVersion = 1;
  // The glow effect of common_res.dll and its techniques (ZQ_GlowingObj's).
  static constexpr int32_t kEffectId = ZQ_GlowingObj::kEffectId;

  // Black glow at full strength (value 100, x 0.01).
  ZQ_GlowEffectCtrl();
  // Settings copied; the textures shared.
  ZQ_GlowEffectCtrl(const ZQ_GlowEffectCtrl& other);
  ~ZQ_GlowEffectCtrl() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A ZQ_GlowingObj around a clone (its legacy pictures made the
  // document's first).
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;

  // The effect, then the glow texture (the second image's) and the sprite
  // texture (the image's).
  void LoadEffect() override;
  void UpdateEffect() override {}
  uint32_t GlowColor() const override { return glow_color_.Value(); }
  float GlowStrength() const override { return glow_strength_.Result(); }
  const TextureRef& GlowTexture() const override { return glow_texture_; }
  const TextureRef& SpriteTexture() const override { return sprite_texture_; }

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return ZQ_GlowingObj::kTechniques; }
  // Into the target, the glow over the picture by the blend mode, the sprites.
  TechniqueList TechniquesInUse() const override;

  SmartCOLORREF& GlowColorParam() { return glow_color_; }
  const SmartCOLORREF& GlowColorParam() const { return glow_color_; }
  UINTSclaleTo<float>& GlowStrengthParam() { return glow_strength_; }
  const UINTSclaleTo<float>& GlowStrengthParam() const { return glow_strength_; }

 protected:
  // Both textures again from the image links: the current texture of each
  // link's texture set, none for an empty link or set.
  void TakeTextures();

 private:
  SmartCOLORREF glow_color_{0u};
  UINTSclaleTo<float> glow_strength_;
  TextureRef glow_texture_;
  TextureRef sprite_texture_;
};

class ZQ_BaseFXCtrl : public ZQ_FXParticleSystemCtrl, public FXSpriteControl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BaseFXCtrl";
  static constexpr uint32_t kVersion = 1;

  ZQ_BaseFXCtrl() = default;
  ZQ_BaseFXCtrl(const ZQ_BaseFXCtrl&) = default;
  ~ZQ_BaseFXCtrl() override;

  DP_RECORD_IO
  // No fields of its own: the header, then the effect block.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A ZQ_FXObj around a clone (its legacy pictures made the document's first).
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;
};

class ZQ_StatBaseFXCtrl : public ZQ_BaseFXCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StatBaseFXCtrl";
  static constexpr uint32_t kVersion = 2;

  // Centred on the current scene (0, 0 while a document is read, whose
  // record then gives the centre); width and height 0.
  ZQ_StatBaseFXCtrl();
  ZQ_StatBaseFXCtrl(const ZQ_StatBaseFXCtrl&) = default;
  ~ZQ_StatBaseFXCtrl() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // Version 1 has no height and width: they stay 0. A centre coordinate
  // that is not a number takes the default's.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The effect; then an object that may not keep its identity (a new one)
  // is centred on the current scene, z kept, and keeps it from then on.
  void LoadEffect() override;

  MediaParamT<math::Vec3>& Centre() { return centre_; }
  const MediaParamT<math::Vec3>& Centre() const { return centre_; }
  MediaParamT<unsigned>& Height() { return height_; }
  const MediaParamT<unsigned>& Height() const { return height_; }
  MediaParamT<unsigned>& Width() { return width_; }
  const MediaParamT<unsigned>& Width() const { return width_; }

 private:
  MediaParamT<math::Vec3> centre_;
  MediaParamT<unsigned> height_{0u};
  MediaParamT<unsigned> width_{0u};
};
