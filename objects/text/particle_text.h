#pragma once
// The particle texts: a picture of text shown as the single quad of a
// static object, drawn through our text effect (its "Main" technique, and
// "Shadow" for a drop shadow). The picture is the appearance's first frame
// record, made when the scene was authored; the text, its font and style
// are document data only, and no glyph is ever drawn here.
//
// - ZQ_StaticText: the picture in place (turning with the static
//   object's speed), with an optional drop shadow.
// - ZQ_ScrollingTex: the picture crossing its quad once per visible phase
//   of its time line, along v (modes 0 and 1) or u (2 and 3).
// - ZQ_TextLink: a static text that answers a host's pointer
//   (scene/objects/pointer_hooks.h); its link value is document data.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/singles/static_object.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/shape_params.h"
#include "scene/resman/own_effect.h"

struct ParticleTextureFrames;

// The font of a particle text: document data.
struct FontParams {
  MediaParamT<tpx_string> face;
  MediaParamT<unsigned> size{0u};
  MediaParamT<int> weight{0};
  MediaParamT<int> flag{0};
  SmartCOLORREF colour{0u};
};

// The text, its font and nine style values, as the authoring tool keeps
// them: document data, read, copied and written, never drawn.
struct TextParams {
  MediaParamT<tpx_string> text;
  FontParams font;
  MediaParamT<int> style1{0}, style2{0}, style3{0};
  SmartCOLORREF styleColour1{0u};
  MediaParamT<unsigned> style5{0u}, style6{0u};
  MediaParamT<int> style7{0};
  SmartCOLORREF styleColour2{0u};
  MediaParamT<unsigned> style9{0u};
};

// Text (WString), face (WString), size (UInt), weight, flag (Int), colour
// (ULong), then Int, Int, Int, ULong, UInt, UInt, Int, ULong, UInt; straight
// into the values.
void ReadTextParams(ArchiveHolder& ar, TextParams& params);
void WriteTextParams(ArchiveHolder& ar, const TextParams& params);

class ZQ_StaticText : public TPX_StaticObject {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StaticText";
  static constexpr uint32_t kVersion = 1;
  // Our text effect in common_res.dll, which documents link for these
  // objects; its techniques and parameters.
  static constexpr int32_t kEffectId = 198;
  static constexpr const char* kMain = "Main";
  static constexpr const char* kShadow = "Shadow";
  static constexpr std::array<std::string_view, 2> kTechniques = {kMain, kShadow};
  static constexpr std::string_view kTextureParam = "Texture";
  static constexpr std::string_view kShiftParam = "Shift";
  static constexpr std::string_view kColorParam = "Color";

  ZQ_StaticText() = default;
  // Every value; the direction's vectors follow its angle.
  ZQ_StaticText(const ZQ_StaticText&) = default;

  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<ZQ_StaticText>(*this); }
  // The appearance's effect link becomes our text effect (as it is saved),
  // then the one-quad attach; the text effect is taken once, with both
  // techniques, or none and nothing is drawn.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The picture, the shadow when on, and the picture again over it.
  void Render(ZQ_ABRender&, int32_t*) override;
  // A text draws no glow: it samples nothing.
  int32_t NeedsBackground() const override { return 0; }

 protected:
  // The picture, the shadow when on, and the picture again.
  double QuadDraws() const override { return shadow_.Value() != 0 ? 3.0 : 2.0; }
  bool DrawsGlow() const override { return false; }

 public:
  // The picture's frames taken again.
  void ReloadTextures();

  // --- record --------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values --------------------------------------------------------------------
  TextParams& TextParameters() { return text_params_; }
  const TextParams& TextParameters() const { return text_params_; }
  // Not 0: the drop shadow is drawn.
  MediaParamT<int>& Shadow() { return shadow_; }
  const MediaParamT<int>& Shadow() const { return shadow_; }
  ColorWithTransparency& ShadowColour() { return shadow_colour_; }
  const ColorWithTransparency& ShadowColour() const { return shadow_colour_; }
  // Texels of the picture.
  MediaParamT<unsigned>& ShadowDistance() { return shadow_distance_; }
  const MediaParamT<unsigned>& ShadowDistance() const { return shadow_distance_; }
  // Counter-clockwise on the screen: 0 to the right, 90 up.
  MediaDirection& ShadowDirection() { return shadow_direction_; }
  const MediaDirection& ShadowDirection() const { return shadow_direction_; }
  ColorWithTransparency& SecondColour() { return second_colour_; }
  const ColorWithTransparency& SecondColour() const { return second_colour_; }
  ColorWithTransparency& ThirdColour() { return third_colour_; }
  const ColorWithTransparency& ThirdColour() const { return third_colour_; }
  MediaParamT<unsigned>& FirstExtra() { return first_extra_; }
  const MediaParamT<unsigned>& FirstExtra() const { return first_extra_; }
  MediaParamT<unsigned>& SecondExtra() { return second_extra_; }
  const MediaParamT<unsigned>& SecondExtra() const { return second_extra_; }

  // The effect taken at attach, or null.
  const EffectRef& TextEffect() const { return effect_; }

 protected:
  // The picture moved by shift (texture units): its shadow first when on,
  // moved further by the distance in the direction, then the picture.
  // Every parameter the draws read is set here: the effect is shared by
  // every text.
  void DrawText(float shiftX, float shiftY) const;
  // What a draw needs: the effect, a picture showing, the quad.
  bool CanDrawText() const;

 private:
  TextParams text_params_;
  MediaParamT<int> shadow_{0};
  ColorWithTransparency shadow_colour_;
  MediaParamT<unsigned> shadow_distance_{0u};
  MediaDirection shadow_direction_;
  ColorWithTransparency second_colour_;
  ColorWithTransparency third_colour_;
  MediaParamT<unsigned> first_extra_{0u};
  MediaParamT<unsigned> second_extra_{0u};
  EffectRef effect_;  // taken by the clone that runs
};

class ZQ_ScrollingTex : public ZQ_StaticText {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ScrollingTex";
  static constexpr uint32_t kVersion = 1;
  // 0 up and 1 down (along v), 2 left and 3 right (along u); any other
  // scrolls as 0.
  enum : int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

  ZQ_ScrollingTex() = default;
  ZQ_ScrollingTex(const ZQ_ScrollingTex&) = default;

  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<ZQ_ScrollingTex>(*this); }
  // The base's Reset; the crossing starts again.
  void Reset() override;
  // The system clock, the quad's colour faded by the time line, and the
  // crossing's step while the line is visible (else it starts again); the
  // quad's draws from the frame's drawn area. No turning, no frame stepping.
  void Update(double t) override;
  // The picture at the scroll position.
  void Render(ZQ_ABRender&, int32_t*) override;

 protected:
  // The shadow when on, and the picture.
  double QuadDraws() const override { return Shadow().Value() != 0 ? 2.0 : 1.0; }

 public:
  // The positions; texture coordinates showing, at the picture's own
  // scale, as much of it as the quad is long along the scroll.
  void UpdateQuad() override;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  // Texture units the picture is moved by along the scroll.
  float ScrollPosition() const { return position_; }
  // Texture units a second.
  float ScrollRate() const { return rate_; }
  // The length of the quad along the scroll, in texture units.
  float ScrollExtent() const { return extent_; }

 private:
  // The mode as scrolled.
  int32_t ScrollMode() const;
  // Where a crossing starts: the extent when the position falls, the
  // picture's length before the window when it rises.
  void StartCrossing();

  MediaParamT<int> mode_{0};
  float position_ = 0.0f;
  float rate_ = 0.0f;
  float extent_ = 0.0f;
};

class ZQ_TextLink : public ZQ_StaticText {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TextLink";
  static constexpr uint32_t kVersion = 1;

  ZQ_TextLink() = default;
  ZQ_TextLink(const ZQ_TextLink&) = default;

  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<ZQ_TextLink>(*this); }

  // A window point (pixels) through the render context's inverse view and
  // zoom, inside the stored corners 0 and 3, edges included: a turned quad
  // is tested by its upright rectangle.
  bool HitTest(float x, float y) const override;
  // While the time line is not off, over the quad: the host is asked for
  // the hand, and 1. Else 0.
  int32_t OnMouseHover(int32_t x, int32_t y) override;
  // Over the quad while the time line is not off. It opens nothing.
  bool OnMouseClick(int32_t x, int32_t y) override;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaParamT<unsigned>& LinkValue() { return link_value_; }
  const MediaParamT<unsigned>& LinkValue() const { return link_value_; }

 private:
  MediaParamT<unsigned> link_value_{0u};
};
