#pragma once
// Distortions around the centre point: the picture magnified or shrunk
// like a lens (ZQ_ExpandFX), rippled by rings (ZQ_RadialWaveFX), turned,
// optionally along an ellipse (ZQ_RotationFX), or bent (ZQ_BendFX).
#include <cstdint>
#include <memory>
#include <string_view>

#include "effects/base/fx_bases.h"
#include "platform/math.h"

// The time-line flag these effects' constructors set, as the authoring
// tool's do; a record's time line replaces it.
inline constexpr uint32_t kCentredTimingFlag = 0x01;

class ZQ_ExpandFX : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ExpandFX";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kEffectId = 102;

  ZQ_ExpandFX();
  ZQ_ExpandFX(const ZQ_ExpandFX& other) = default;

  // The clock, then the amount by mode and time line.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 numbered the modulated modes from 0.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  UINTSclaleTo<float>& Expansion() { return expansion_; }
  const UINTSclaleTo<float>& Expansion() const { return expansion_; }
  UINTSclaleTo<float>& Contraction() { return contraction_; }
  const UINTSclaleTo<float>& Contraction() const { return contraction_; }
  // 0 expand, 1 (or below) contract, 2 triangle, 3 sine, 4 noise.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  // Positive magnifies, negative shrinks.
  float Amount() const { return amount_; }

 private:
  UINTSclaleTo<float> expansion_;
  UINTSclaleTo<float> contraction_;
  MediaParamT<int> mode_{0};
  float amount_ = 0.0f;
};

class ZQ_RadialWaveFX : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_RadialWaveFX";
  static constexpr uint32_t kVersion = 3;
  static constexpr int32_t kEffectId = 103;
  // The shader's "time" per unit of effect clock, outward; inward negated.
  static constexpr double kTimeFactor = 0.08;
  // Our shader uses "time" only as a phase: handed over within one turn.
  static constexpr double kTimePeriod = 2.0 * 3.14159265358979323846;
  // The ring scale at which rings are round on the picture.
  static constexpr float kRoundRings = 75.0f;

  ZQ_RadialWaveFX();
  ZQ_RadialWaveFX(const ZQ_RadialWaveFX& other) = default;

  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 has no fields of its own.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Displacement in texture units.
  UINTSclaleTo<float>& WaveAmplitude() { return wave_amplitude_; }
  const UINTSclaleTo<float>& WaveAmplitude() const { return wave_amplitude_; }
  UINTSclaleTo<float>& WaveLength() { return wave_length_; }
  const UINTSclaleTo<float>& WaveLength() const { return wave_length_; }
  // Above 75 the rings stretch across, below it down.
  UINTSclaleTo<float>& RingScale() { return ring_scale_; }
  const UINTSclaleTo<float>& RingScale() const { return ring_scale_; }
  MediaParamT<int>& Outward() { return outward_; }
  const MediaParamT<int>& Outward() const { return outward_; }

 private:
  UINTSclaleTo<float> wave_amplitude_;
  UINTSclaleTo<float> wave_length_;
  UINTSclaleTo<float> ring_scale_;
  MediaParamT<int> outward_{0};
};

class ZQ_RotationFX : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_RotationFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 3002;
  static constexpr double kFullTurn = 2.0 * 3.14159265358979323846;

  // No effect link: the record supplies it.
  ZQ_RotationFX();
  ZQ_RotationFX(const ZQ_RotationFX& other) = default;

  // The clock, then the angle from it.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  // "coord_transf": the turn by the angle, stretched by the ellipse ratio
  // along the ellipse angle (row vectors: T11, T12, T21, T22).
  math::Vec4 CoordTransform() const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A ratio of 0 counts as 1 (a plain turn).
  UINTSclaleTo<float>& EllipseRatio() { return ellipse_ratio_; }
  const UINTSclaleTo<float>& EllipseRatio() const { return ellipse_ratio_; }
  MediaParamT<unsigned>& EllipseAngle() { return ellipse_angle_; }
  const MediaParamT<unsigned>& EllipseAngle() const { return ellipse_angle_; }
  MediaParamT<int>& Reverse() { return reverse_; }
  const MediaParamT<int>& Reverse() const { return reverse_; }
  // Radians.
  float RotationAngle() const { return rotation_angle_; }

 private:
  UINTSclaleTo<float> ellipse_ratio_;
  MediaParamT<unsigned> ellipse_angle_{0u};
  MediaParamT<int> reverse_{0};
  float rotation_angle_ = 0.0f;
};

class ZQ_BendFX : public ZQ_CentralBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BendFX";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kEffectId = 3003;

  // No effect link: the record supplies it.
  ZQ_BendFX();
  ZQ_BendFX(const ZQ_BendFX& other) = default;

  // The centre's resources, then a 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  // The clock, then the bend by mode.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 numbered the modulated modes from -1.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  UINTSclaleTo<float>& Bend() { return bend_; }
  const UINTSclaleTo<float>& Bend() const { return bend_; }
  UINTSclaleTo<float>& CounterBend() { return counter_bend_; }
  const UINTSclaleTo<float>& CounterBend() const { return counter_bend_; }
  UINTSclaleTo<float>& Curvature() { return curvature_; }
  const UINTSclaleTo<float>& Curvature() const { return curvature_; }
  // 0 bend one way, 1 (or below) the other, 2 triangle, 3 sine, 4 noise.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  // Radians, before the time line.
  float BendAmount() const { return bend_amount_; }

 private:
  UINTSclaleTo<float> bend_;
  UINTSclaleTo<float> counter_bend_;
  UINTSclaleTo<float> curvature_;
  MediaParamT<int> mode_{0};
  float bend_amount_ = 0.0f;
};
