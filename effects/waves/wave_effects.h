#pragma once
// Wave distortions of the picture: the underwater look (the effect of the
// underwater layer, in no registry of its own) and straight waves running
// across the picture in a chosen direction.
#include <cstdint>
#include <memory>
#include <string_view>

#include "effects/base/fx_constructor.h"
#include "platform/math.h"
#include "scene/params/callback_ctrl.h"

class ZQ_UnderwaterFX : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_UnderwaterFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 88;
  // The shader's "time" per second of effect clock.
  static constexpr float kTimeFactor = 0.08f;
  // Our shader's waves run with time x 1, 1.3, 0.9 and 1.1: all of them
  // repeat after 20 pi, so "time" is handed over within that period.
  static constexpr double kTimePeriod = 20.0 * 3.14159265358979323846;

  ZQ_UnderwaterFX();
  ZQ_UnderwaterFX(const ZQ_UnderwaterFX& other) = default;

  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Amplitude, frequency, then the effect base's record.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Displacement in texture units.
  UINTSclaleTo<float>& Amplitude() { return amplitude_; }
  const UINTSclaleTo<float>& Amplitude() const { return amplitude_; }
  // Wave length in texture units (of the picture's height).
  UINTSclaleTo<float>& Frequency() { return frequency_; }
  const UINTSclaleTo<float>& Frequency() const { return frequency_; }

 private:
  UINTSclaleTo<float> amplitude_;
  UINTSclaleTo<float> frequency_;
};

class ZQ_WavesFX : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_WavesFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 77;
  static constexpr float kTimeFactor = 0.08f;
  // Our shader uses "time" as a phase: it repeats after 2 pi.
  static constexpr double kTimePeriod = 2.0 * 3.14159265358979323846;

  ZQ_WavesFX();
  // Own change controls; the vectors recomputed from the copied angle.
  ZQ_WavesFX(const ZQ_WavesFX& other);

  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Direction of travel and the side the waves push towards, from the
  // angle (degrees, counter-clockwise on the screen) and the normal side.
  void UpdateVectors();

  UINTSclaleTo<float>& Amplitude() { return amplitude_; }
  const UINTSclaleTo<float>& Amplitude() const { return amplitude_; }
  UINTSclaleTo<float>& WaveLength() { return wave_length_; }
  const UINTSclaleTo<float>& WaveLength() const { return wave_length_; }
  MediaParamT<unsigned>& Angle() { return angle_; }
  const MediaParamT<unsigned>& Angle() const { return angle_; }
  MediaParamT<int>& NormalSide() { return normal_side_; }
  const MediaParamT<int>& NormalSide() const { return normal_side_; }
  const math::Vec4& Direction() const { return direction_; }
  const math::Vec4& Normal() const { return normal_; }

 private:
  void AttachControls();

  UINTSclaleTo<float> amplitude_;
  UINTSclaleTo<float> wave_length_;
  MediaParamT<unsigned> angle_{0u};
  MediaParamT<int> normal_side_{0};
  ControlHolder<ZQ_WavesFX> controls_{this};
  math::Vec4 direction_{1, 0, 0, 0};
  math::Vec4 normal_{0, 1, 0, 0};
};
