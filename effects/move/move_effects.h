#pragma once
// Effects that move along the direction of ZQ_DirectionBased: ZQ_MoveFX
// shifts the picture by a fixed amount or swings it back and forth by the
// effect clock; ZQ_WaterfallFX makes falling water over the grid region,
// a scrolling noise bending the picture and translucent colour waves
// sliding along the direction.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "effects/base/fx_bases.h"
#include "scene/params/color_params.h"
#include "scene/render/pass_budget.h"

class ZQ_MoveFX : public ZQ_DirectionBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_MoveFX";
  static constexpr uint32_t kVersion = 3;
  static constexpr int32_t kEffectId = 91;

  ZQ_MoveFX();
  ZQ_MoveFX(const ZQ_MoveFX& other) = default;

  // The effect clock, then the shift for the mode at that time.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  // How far along the direction the picture moves now: the direction speed
  // A forwards (mode 0), backwards (1 and below 0), or swinging between -B
  // (the return speed) and A by the triangle, sine or noise of the clock
  // (2 to 4; further modes hold the middle).
  float Amount() const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Records below version 2 take the direction speed as return speed;
  // below version 3 their modes count from the modulated ones.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  UINTSclaleTo<float>& ReturnSpeed() { return return_speed_; }
  const UINTSclaleTo<float>& ReturnSpeed() const { return return_speed_; }
  // "Direction": the shift of the texture lookup, in texture units.
  const std::array<float, 2>& Shift() const { return shift_; }

 private:
  MediaParamT<int> mode_{0};
  UINTSclaleTo<float> return_speed_;
  std::array<float, 2> shift_{0.0f, 0.0f};
};

class ZQ_WaterfallFX : public ZQ_DirectionBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_WaterfallFX";
  static constexpr uint32_t kVersion = 1;
  // Our effect, standing in for the document's.
  static constexpr int32_t kEffectId = 3001;
  static constexpr std::array<std::string_view, 2> kTechniques = {"Noise", "ColorWaves"};
  // Each wave is a pass over the region, besides the noise pass: together
  // within one object's budget, whatever count the document stores.
  static constexpr uint64_t kMaxWaves = kMaxObjectPasses - 1;

  struct ColourWave {
    float shiftX = 0.0f, shiftY = 0.0f;
    float translucency = 0.0f;
  };

  // No effect link: the document supplies it.
  ZQ_WaterfallFX();
  ZQ_WaterfallFX(const ZQ_WaterfallFX& other) = default;

  // The waves counted once, the noise picture, the effect base's resources,
  // then a 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  // The effect clock, then the waves and the noise shift from it.
  void Update(double t) override;
  // Only the grid region: the noise pass, then one pass per wave.
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return true; }
  uint32_t DrawCount() const override { return (DrawsNoise() ? 1u : 0u) + uint32_t(waves_.size()); }
  // Not while switched off, nor with neither a noise pass nor a wave.
  bool DrawsThisFrame() const override {
    return Effect() && off_switch_.Value() == 0 && (DrawsNoise() || !waves_.empty());
  }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  // The noise pass while its amplitude is set, the waves while there are any.
  TechniqueList TechniquesInUse() const override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Peak translucency of the waves.
  UINTSclaleTo<float>& WaveFade() { return wave_fade_; }
  const UINTSclaleTo<float>& WaveFade() const { return wave_fade_; }
  MediaParamT<unsigned>& WaveCount() { return wave_count_; }
  const MediaParamT<unsigned>& WaveCount() const { return wave_count_; }
  // A stored value of 0 switches the noise pass off.
  UINTSclaleTo<float>& NoiseAmplitude() { return noise_amplitude_; }
  const UINTSclaleTo<float>& NoiseAmplitude() const { return noise_amplitude_; }
  // Stored and copied; nothing uses it.
  UINTSclaleTo<float>& SpareValue() { return spare_value_; }
  const UINTSclaleTo<float>& SpareValue() const { return spare_value_; }
  // Brightness above which the picture shows the waves' colour.
  UINTSclaleTo<float>& Threshold() { return threshold_; }
  const UINTSclaleTo<float>& Threshold() const { return threshold_; }
  ZQ_ImageFileLink& NoiseImage() { return noise_image_; }
  const ZQ_ImageFileLink& NoiseImage() const { return noise_image_; }
  SmartCOLORREF& BaseColour() { return base_colour_; }
  const SmartCOLORREF& BaseColour() const { return base_colour_; }
  MediaParamT<int>& OffSwitch() { return off_switch_; }
  const MediaParamT<int>& OffSwitch() const { return off_switch_; }
  const std::vector<ColourWave>& Waves() const { return waves_; }
  const TextureRef& NoiseTexture() const { return noise_texture_; }
  const std::array<float, 2>& NoiseShift() const { return noise_shift_; }

 private:
  // Without its picture the device would read the noise as opaque white,
  // which shifts the whole region: no noise pass then.
  bool DrawsNoise() const { return noise_amplitude_.Value() != 0 && noise_texture_; }

  UINTSclaleTo<float> wave_fade_;
  MediaParamT<unsigned> wave_count_{0u};
  UINTSclaleTo<float> noise_amplitude_;
  UINTSclaleTo<float> spare_value_;
  UINTSclaleTo<float> threshold_;
  ZQ_ImageFileLink noise_image_;
  SmartCOLORREF base_colour_{0u};
  MediaParamT<int> off_switch_{0};
  std::vector<ColourWave> waves_;
  TextureRef noise_texture_;
  std::array<float, 2> noise_shift_{0.0f, 0.0f};
};
