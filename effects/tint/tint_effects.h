#pragma once
// Two effects over a 2 x 2 grid: the picture turned towards night (made
// greyer, multiplied by a colour and soft-lit by another, faded in by the
// object's time line) and the picture shimmering in rising heat (shifted by
// a scrolling bump picture, the same distortion the flame layer draws over
// a whole slide).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "effects/base/fx_constructor.h"
#include "scene/params/color_params.h"

class ZQ_DayToNight : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_DayToNight";
  static constexpr uint32_t kVersion = 1;
  // Our effect, standing in for the document's.
  static constexpr int32_t kEffectId = 3010;
  static constexpr int32_t kGridCells = 2;

  // No effect link: the record supplies it.
  ZQ_DayToNight();
  ZQ_DayToNight(const ZQ_DayToNight& other) = default;

  // The effect base's resources, then the grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  // "Fade" at time-line value f: sin(f pi / 2).
  static float FadeAt(float f);

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  SmartCOLORREF& MultiplyColour() { return multiply_colour_; }
  const SmartCOLORREF& MultiplyColour() const { return multiply_colour_; }
  SmartColorHSB& SoftLightColour() { return soft_light_colour_; }
  const SmartColorHSB& SoftLightColour() const { return soft_light_colour_; }
  UINTSclaleTo<float>& Desaturation() { return desaturation_; }
  const UINTSclaleTo<float>& Desaturation() const { return desaturation_; }

 private:
  SmartCOLORREF multiply_colour_{0u};
  SmartColorHSB soft_light_colour_;
  UINTSclaleTo<float> desaturation_;
};

class ZQ_HeatDistortion : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_HeatDistortion";
  static constexpr uint32_t kVersion = 1;
  // Our effect, standing in for the document's.
  static constexpr int32_t kEffectId = 3011;
  // Always this picture of common_res.dll.
  static constexpr int32_t kBumpPictureId = 62;
  static constexpr int32_t kGridCells = 2;

  // No effect link: the record supplies it.
  ZQ_HeatDistortion();
  // Every setting copied, the shimmer's clock too; the bump texture shared.
  ZQ_HeatDistortion(const ZQ_HeatDistortion& other) = default;

  // The effect base's resources, the grid, then the bump picture.
  void LoadResources(const TextureRef& mask) override;
  // The effect clock, then the shimmer's own.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The shimmer's speed with its clock.
  MediaSpeedParam& Shimmer() { return shimmer_; }
  const MediaSpeedParam& Shimmer() const { return shimmer_; }
  UINTSclaleTo<float>& Strength() { return strength_; }
  const UINTSclaleTo<float>& Strength() const { return strength_; }
  UINTSclaleTo<float>& BumpScale() { return bump_scale_; }
  const UINTSclaleTo<float>& BumpScale() const { return bump_scale_; }
  const TextureRef& BumpTexture() const { return bump_texture_; }

 private:
  MediaSpeedParam shimmer_;
  UINTSclaleTo<float> strength_;
  UINTSclaleTo<float> bump_scale_;
  TextureRef bump_texture_;
};

// The shimmer both the heat effect and the flame layer draw: "Bumpmap",
// "stenght", "Offset" and "bump_scale" from a strength result, a clock and
// a bump scale result over a picture of the given height / width. Without
// the bump picture the device would read opaque white, which shifts every
// pixel alike: no shift instead.
// The bump picture repeats after one unit: the clock is handed over modulo
// a whole number of repeats, so that it stays precise in float.
inline constexpr double kBumpScrollPeriod = 256.0;
void SetBumpDistortion(gfx::Effect& effect, const TextureRef& bump, float strength, double clock, float bumpScale,
                       float aspect);
