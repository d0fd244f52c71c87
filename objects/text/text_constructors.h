#pragma once
// The text constructors: a line of text shown as one quad drawn through our
// text-sprite effect. The text and its font are document data only; what is
// drawn is the picture of the text that the document stores under the
// object's text key, made when the scene was authored. No glyph is ever
// drawn here.
//
// - ZQ_StaticTextConstructor: the picture fills the quad at the centre.
// - ZQ_ScrollingTextConstructor: the picture scrolls through the quad at
//   its own scale, along v (modes 0 and 1) or u (2 and 3).
// - ZQ_TextLinkConstructor: a static text that answers a host's pointer
//   (scene/objects/pointer_hooks.h); its link value is document data.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/sprites/fx_sprites.h"
#include "scene/params/font_data.h"
#include "scene/params/media_param.h"
#include "scene/resman/texture_set.h"

class ZQ_StaticTextConstructor : public ZQ_StatBaseFXCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StaticTextConstructor";
  static constexpr uint32_t kVersion = 3;
  // Our text-sprite effect in common_res.dll, its techniques and the
  // parameters they read.
  static constexpr int32_t kEffectId = 3013;
  static constexpr std::string_view kStaticTechnique = "CommonVretexColor";
  static constexpr std::string_view kScrollTechnique = "ScrollText";
  static constexpr std::array<std::string_view, 2> kTechniques = {kStaticTechnique, kScrollTechnique};
  static constexpr std::string_view kTextureParam = "Texture1";
  // The scrolling text's shift (u, v) of the picture coordinates; ours, as
  // the document's effects leave open how the shifts reach them.
  static constexpr std::string_view kShiftParam = "TexShift";

  // Red (COLORREF 0x0000FF), effect mode 1, bit 0 of the time line's
  // flags; a new text key.
  ZQ_StaticTextConstructor();
  // Every setting; the picture is shared.
  ZQ_StaticTextConstructor(const ZQ_StaticTextConstructor& other);
  ~ZQ_StaticTextConstructor() override;

  DP_RECORD_IO
  // The held picture is first stored under the key at the object's size.
  void SaveRecord(ArchiveHolder& ar) const;
  // Version 1 carries the lengths of a random time line, which replaces
  // the object's (its kind kept) when the on length is not 0; versions
  // below 3 have no key and keep the new one.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // A new object (one that may not keep its identity) gets a new key and
  // the scene's middle; then the picture stored under the key.
  void LoadEffect() override;
  // At the centre, the object's size, the sprite colour and opacity.
  void UpdateSprite(SpriteParticle& sprite) override;
  // The picture in the vertex colour; nothing without a picture.
  bool RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) override;

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return {kStaticTechnique}; }

  // --- settings ------------------------------------------------------------------
  MediaParamT<int>& FirstSetting() { return first_setting_; }
  const MediaParamT<int>& FirstSetting() const { return first_setting_; }
  MediaParamT<int>& SecondSetting() { return second_setting_; }
  const MediaParamT<int>& SecondSetting() const { return second_setting_; }
  MediaParamT<tpx_string>& Text() { return text_; }
  const MediaParamT<tpx_string>& Text() const { return text_; }
  FontMediaParam& Font() { return font_; }
  const FontMediaParam& Font() const { return font_; }
  GuidLink& TextKey() { return text_key_; }
  const GuidLink& TextKey() const { return text_key_; }
  // The picture taken at LoadEffect (none before, or when the document
  // stores none under the key).
  const TextureRef& TextTexture() const { return text_texture_; }

 protected:
  // Places the quad as the static text does.
  void PlaceSprite(SpriteParticle& sprite) const;
  // The quads with the picture in the technique, its stage-0 states set;
  // the caller has set what else the technique reads. False: never
  // drawn again by the render object.
  bool DrawPicture(ZQ_ABRender& layer, ParticleGeomArray& geometry, std::string_view technique) const;

 private:
  MediaParamT<int> first_setting_;
  MediaParamT<int> second_setting_;
  MediaParamT<tpx_string> text_;
  FontMediaParam font_;
  TextureRef text_texture_;
  GuidLink text_key_;
};

class ZQ_ScrollingTextConstructor : public ZQ_StaticTextConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ScrollingTextConstructor";
  static constexpr uint32_t kVersion = 2;
  // The modes: 0 up, 1 down (along v), 2 left, 3 right (along u). Any
  // other scrolls as 0.
  enum : int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

  // Period 0 (still), mode 0, no text size; u offset 1/3, so that a
  // horizontal scroller starts with its picture in place.
  ZQ_ScrollingTextConstructor();
  ZQ_ScrollingTextConstructor(const ZQ_ScrollingTextConstructor& other);
  ~ZQ_ScrollingTextConstructor() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // Version 1 has no text size: both stay 0. A size that is not a number
  // counts as 0.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // The static placement; then the offset of the mode moves by the clock's
  // step / period of a cycle (both are 0 while the time line is off), once
  // for each sprite placed, and the shift and the part of the picture the
  // box shows follow.
  void UpdateSprite(SpriteParticle& sprite) override;
  // The picture shifted by (u shift, v shift), clear outside it.
  bool RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) override;
  TechniqueList TechniquesInUse() const override { return {kScrollTechnique}; }

  // The shift of an offset of a cycle: from -1 (the picture just before
  // the box) through 0 (in place) to 2; 1 where the offset is whole.
  static float ShiftOf(float offset);
  // How many pictures of that length fit the box's length; 1 for a
  // length that is not a positive number.
  static float RangeOf(unsigned boxLength, float pictureLength);

  // --- settings and state ----------------------------------------------------------
  MediaParamT<unsigned>& Period() { return period_; }
  const MediaParamT<unsigned>& Period() const { return period_; }
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  float TextHeight() const { return text_height_; }
  float TextWidth() const { return text_width_; }
  void SetTextSize(float width, float height) {
    text_width_ = width;
    text_height_ = height;
  }
  float UShift() const { return u_shift_; }
  float VShift() const { return v_shift_; }
  // In cycles, kept within (-1, 1).
  float UOffset() const { return u_offset_; }
  float VOffset() const { return v_offset_; }
  void SetOffsets(float u, float v) {
    u_offset_ = u;
    v_offset_ = v;
  }

 private:
  // The mode as scrolled: one outside 0..3 is 0.
  int32_t ScrollMode() const;
  // The offset of the mode moved by one clock step.
  void Scroll();

  MediaParamT<unsigned> period_;
  MediaParamT<int> mode_;
  float text_height_ = 0.0f;
  float text_width_ = 0.0f;
  float u_shift_ = 0.0f;
  float v_shift_ = 0.0f;
  float u_offset_ = 1.0f / 3.0f;
  float v_offset_ = 0.0f;
};

class ZQ_TextLinkConstructor : public ZQ_StaticTextConstructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TextLinkConstructor";
  static constexpr uint32_t kVersion = 1;

  ZQ_TextLinkConstructor();
  ZQ_TextLinkConstructor(const ZQ_TextLinkConstructor& other);
  ~ZQ_TextLinkConstructor() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;

  // A window point (pixels) on the quad, edges included: the point in the
  // scene against the centre and half the width and height in whole pixels.
  bool HitTest(float x, float y) const override;
  // While the time line is not off, over the quad: the host is asked for
  // the hand, and 1. Else 0.
  int32_t OnMouseHover(int32_t x, int32_t y) override;
  // Over the quad while the time line is not off. It opens nothing: the
  // link value is a number the host may act on.
  bool OnMouseClick(int32_t x, int32_t y) override;

  MediaParamT<unsigned>& LinkValue() { return link_value_; }
  const MediaParamT<unsigned>& LinkValue() const { return link_value_; }

 private:
  MediaParamT<unsigned> link_value_;
};
