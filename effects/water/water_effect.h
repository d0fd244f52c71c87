#pragma once
// The picture seen through a rippling water surface: a bump picture,
// turned and scaled over time, scrolls along a direction and shifts the
// picture; a half vector shades it and a colour tints it.
#include <cstdint>
#include <memory>
#include <string_view>

#include "effects/base/fx_constructor.h"
#include "platform/math.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/color_params.h"

class ZQ_WaterFX : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_WaterFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 90;
  static constexpr int32_t kBumpPictureId = 89;
  // Radians the bump picture turns per unit of effect clock.
  static constexpr double kBumpTurn = 0.5 * 9.0;
  // "Time" per unit of effect clock.
  static constexpr double kTimeFactor = 2.0;
  // Our shader uses "Time" only as a phase of period 2 pi: it is handed
  // over modulo a whole number of phase periods (3.6 hours at the default
  // speed), so that it stays precise in float. The bump picture scrolls by
  // "Scroll", Direction2 x the time less whole tiles of the picture.
  static constexpr double kTimePeriod = 2.0 * 3.14159265358979323846 * 4096.0;
  // The surface curve's result is kept within (0, 1), where the plane
  // parameters are defined.
  static constexpr float kMinCurve = 0.0001f;
  static constexpr float kMaxCurve = 0.9999f;

  ZQ_WaterFX();
  // Own change control; the direction recomputed from the copied angle;
  // the bump texture shared.
  ZQ_WaterFX(const ZQ_WaterFX& other);

  // The bump texture (the current frame of the bump link), then the
  // effect base's resources.
  void LoadResources(const TextureRef& mask) override;
  // The effect clock, then the bump transform from it.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  // Its program reads its bump map, then the background and the mask where
  // the bump points, a pixel: measured on one llvmpipe thread, a pass costs
  // about four screens of quads (forty over the picture took 1.6 to 2
  // times their charge at twice).
  double PassCost() const override { return 4.0; }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  // (cos a, sin a) of the angle: here the angle itself turns.
  void UpdateDirection();

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // How strongly the surface recedes towards the top ("P1", "P2").
  UINTSclaleTo<float>& SurfaceCurve() { return surface_curve_; }
  const UINTSclaleTo<float>& SurfaceCurve() const { return surface_curve_; }
  // The largest shift of the picture, in texture units.
  UINTSclaleTo<float>& BumpScale() { return bump_scale_; }
  const UINTSclaleTo<float>& BumpScale() const { return bump_scale_; }
  UINTSclaleTo<float>& SecondDrift() { return second_drift_; }
  const UINTSclaleTo<float>& SecondDrift() const { return second_drift_; }
  UINTSclaleTo<float>& FirstDriftLength() { return first_drift_length_; }
  const UINTSclaleTo<float>& FirstDriftLength() const { return first_drift_length_; }
  MediaParamT<unsigned>& Angle() { return angle_; }
  const MediaParamT<unsigned>& Angle() const { return angle_; }
  UINTSclaleTo<float>& Shadows() { return shadows_; }
  const UINTSclaleTo<float>& Shadows() const { return shadows_; }
  UINTSclaleTo<float>& LightHeight() { return light_height_; }
  const UINTSclaleTo<float>& LightHeight() const { return light_height_; }
  SmartCOLORREF& Colour() { return colour_; }
  const SmartCOLORREF& Colour() const { return colour_; }
  ZQ_ImageFileLink& BumpImage() { return bump_image_; }
  const ZQ_ImageFileLink& BumpImage() const { return bump_image_; }
  const TextureRef& BumpTexture() const { return bump_texture_; }
  const math::Vec4& BumpTransform() const { return bump_transform_; }
  const math::Vec4& Direction() const { return direction_; }

 private:
  UINTSclaleTo<float> surface_curve_;
  UINTSclaleTo<float> bump_scale_;
  UINTSclaleTo<float> second_drift_;
  UINTSclaleTo<float> first_drift_length_;
  MediaParamT<unsigned> angle_{40u};
  UINTSclaleTo<float> shadows_;
  UINTSclaleTo<float> light_height_;
  SmartCOLORREF colour_{0x00FFFFFFu};
  ZQ_ImageFileLink bump_image_;
  TextureRef bump_texture_;
  math::Vec4 bump_transform_{0, 0, 0, 0};
  math::Vec4 direction_{1, 0, 0, 0};
  ControlHolder<ZQ_WaterFX> controls_{this};
};
