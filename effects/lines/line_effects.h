#pragma once
// Distortions across a line through the centre: the picture tilted about
// the line as if seen in perspective (ZQ_PerspectiveFX), or stretched and
// squeezed across it (ZQ_StretchFX).
#include <cstdint>
#include <memory>
#include <string_view>

#include "effects/base/fx_bases.h"

class ZQ_PerspectiveFX : public ZQ_LineBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PerspectiveFX";
  static constexpr uint32_t kVersion = 3;
  static constexpr int32_t kEffectId = 3005;

  // No effect link: the record supplies it.
  ZQ_PerspectiveFX();
  ZQ_PerspectiveFX(const ZQ_PerspectiveFX& other) = default;

  // The line's resources, the lines' variant, then a 2 x 2 grid.
  void LoadResources(const TextureRef& mask) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  // "amplitude" and "p_amplitude" now.
  struct Tilt {
    float amplitude, pAmplitude;
  };
  Tilt CurrentTilt() const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 2 lacks the backward tilt; version 1 has a side selector in
  // place of the mode and plays modulated.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Radians at full strength.
  UINTSclaleTo<float>& ForwardTilt() { return forward_tilt_; }
  const UINTSclaleTo<float>& ForwardTilt() const { return forward_tilt_; }
  UINTSclaleTo<float>& BackwardTilt() { return backward_tilt_; }
  const UINTSclaleTo<float>& BackwardTilt() const { return backward_tilt_; }
  UINTSclaleTo<float>& Depth() { return depth_; }
  const UINTSclaleTo<float>& Depth() const { return depth_; }
  // 0 forward, 1 (or below) backward, 2 triangle, 3 sine, 4 noise.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }

 private:
  UINTSclaleTo<float> forward_tilt_;
  UINTSclaleTo<float> backward_tilt_;
  UINTSclaleTo<float> depth_;
  MediaParamT<int> mode_{0};
};

class ZQ_StretchFX : public ZQ_LineBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StretchFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 3006;

  // No effect link: the record supplies it.
  ZQ_StretchFX();
  ZQ_StretchFX(const ZQ_StretchFX& other) = default;

  // The line's resources, then a 2 x 2 grid.
  void LoadResources(const TextureRef& mask) override;
  // The clock, then the amount by mode and time line.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Every version alike.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // 0 squeeze, 1 (or below) stretch, 2 triangle, 3 sine, 4 noise.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  UINTSclaleTo<float>& Stretch() { return stretch_; }
  const UINTSclaleTo<float>& Stretch() const { return stretch_; }
  UINTSclaleTo<float>& Squeeze() { return squeeze_; }
  const UINTSclaleTo<float>& Squeeze() const { return squeeze_; }
  // Distances from the line grow by 1 + amount.
  float Amount() const { return amount_; }

 private:
  MediaParamT<int> mode_{0};
  UINTSclaleTo<float> stretch_;
  UINTSclaleTo<float> squeeze_;
  float amount_ = 0.0f;
};
