#pragma once
// The Tarnwing distortions: one periodic phase, "Shift", the effect clock
// in turns of 2 pi, drives bands running along a direction
// (ZQ_TarnwingLinear), rings pulsing from the centre (ZQ_TarnwingRadial)
// or a swirl about it inside a turned ellipse (ZQ_TarnwingVortical).
#include <cstdint>
#include <memory>
#include <string_view>

#include "effects/base/fx_bases.h"

// The fraction of the turn of 2 pi the clock t has reached: 0 up to, not
// including, 1.
float TarnwingShift(double t);

class ZQ_TarnwingLinear : public ZQ_DirectionBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TarnwingLinear";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 3007;

  // No effect link: the record supplies it.
  ZQ_TarnwingLinear();
  ZQ_TarnwingLinear(const ZQ_TarnwingLinear& other) = default;

  // The base's resources, then a 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // No fields of its own: the direction's record follows at once.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
};

class ZQ_TarnwingRadial : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TarnwingRadial";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kEffectId = 3008;

  // No effect link: the record supplies it.
  ZQ_TarnwingRadial();
  ZQ_TarnwingRadial(const ZQ_TarnwingRadial& other) = default;

  // The centre's resources, then a 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 pushes down only.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Texture units.
  UINTSclaleTo<float>& Amplitude() { return amplitude_; }
  const UINTSclaleTo<float>& Amplitude() const { return amplitude_; }
  // Non-zero pushes across, zero down.
  MediaParamT<int>& Horizontal() { return horizontal_; }
  const MediaParamT<int>& Horizontal() const { return horizontal_; }

 private:
  UINTSclaleTo<float> amplitude_;
  MediaParamT<int> horizontal_{0};
};

class ZQ_TarnwingVortical : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TarnwingVortical";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 3009;

  // No effect link: the record supplies it.
  ZQ_TarnwingVortical();
  ZQ_TarnwingVortical(const ZQ_TarnwingVortical& other) = default;

  // The centre's resources, then a 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  UINTSclaleTo<float>& EllipseDeform() { return ellipse_deform_; }
  const UINTSclaleTo<float>& EllipseDeform() const { return ellipse_deform_; }
  MediaParamT<unsigned>& EllipseAngle() { return ellipse_angle_; }
  const MediaParamT<unsigned>& EllipseAngle() const { return ellipse_angle_; }
  // Exactly 1 turns the swirl the other way.
  MediaParamT<int>& Reverse() { return reverse_; }
  const MediaParamT<int>& Reverse() const { return reverse_; }
  // Radians of swirl.
  UINTSclaleTo<float>& Amplitude() { return amplitude_; }
  const UINTSclaleTo<float>& Amplitude() const { return amplitude_; }

 private:
  UINTSclaleTo<float> ellipse_deform_;
  MediaParamT<unsigned> ellipse_angle_{0u};
  MediaParamT<int> reverse_{0};
  UINTSclaleTo<float> amplitude_;
};
