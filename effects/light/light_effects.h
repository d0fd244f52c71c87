#pragma once
// The picture glowing with a flickering light: ZQ_LightFX brightens it by a
// factor that pulses, blinks or flickers; ZQ_LightFX_II blends a colour
// over it in one of five blend modes, its strength pulsing, blinking or
// flickering the same way.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "effects/base/fx_constructor.h"
#include "scene/params/color_params.h"

// The light factor of both effects, 0..1, from the effect clock t:
// pulsing (sine), blinking (the sine above one half) or flickering (noise).
double LightPulse(double t);
double LightBlink(double t);
double LightFlicker(double t);

class ZQ_LightFX : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_LightFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 76;

  ZQ_LightFX();
  ZQ_LightFX(const ZQ_LightFX& other) = default;

  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  // The "multiplier" the picture's brightness grows by (1 + multiplier).
  float Multiplier() const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  UINTSclaleTo<float>& Strength() { return strength_; }
  const UINTSclaleTo<float>& Strength() const { return strength_; }
  // 0 pulse, 1 blink, 2 or more flicker; below 0 pulse.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }

 private:
  UINTSclaleTo<float> strength_;
  MediaParamT<int> mode_{0};
};

class ZQ_LightFX_II : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_LightFX_II";
  static constexpr uint32_t kVersion = 2;
  // Our effect: it stands in for the document's, and older records are
  // converted to it.
  static constexpr int32_t kEffectId = 190;
  // By blend mode: 0 normal, 1 screen, 2 colour dodge, 3 linear dodge, 4 sum.
  static constexpr std::array<std::string_view, 5> kTechniques = {"Blend_Normal", "Blend_Screen", "Blend_ColorDodge",
                                                                  "Linear_Dodge", "Blend_Sum"};

  // No effect link: the record supplies it.
  ZQ_LightFX_II();
  ZQ_LightFX_II(const ZQ_LightFX_II& other) = default;

  // The effect base's resources, then a 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  // Any blend but normal (and any mode outside the list) reads the slide.
  int32_t NeedsBackground() const override { return blend_mode_.Value() > 0 && DrawsThisFrame() ? 1 : 0; }
  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return {BlendTechnique()}; }

  // The technique of the blend mode; a mode outside the list blends normally.
  std::string_view BlendTechnique() const;
  // "BlendColor": the colour and its opacity now.
  std::array<float, 4> BlendColor() const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Versions 0 and 1 end with our effect and the sum where they said
  // linear dodge.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  UINTSclaleTo<float>& Strength() { return strength_; }
  const UINTSclaleTo<float>& Strength() const { return strength_; }
  // 0 steady, 1 pulse, 2 blink, 3 flicker, others steady.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  MediaParamT<int>& BlendMode() { return blend_mode_; }
  const MediaParamT<int>& BlendMode() const { return blend_mode_; }
  SmartCOLORREF& Colour() { return colour_; }
  const SmartCOLORREF& Colour() const { return colour_; }

 private:
  UINTSclaleTo<float> strength_;
  MediaParamT<int> mode_{0};
  MediaParamT<int> blend_mode_{0};
  SmartCOLORREF colour_{0u};
};
