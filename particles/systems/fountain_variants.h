#pragma once
// The named variants of the fountain and the spray that a scene places.
// On the fountain: the fire (particles speed up along the direction they
// were thrown in), the smoke (drifting in a horizontal wind, never falling),
// and the fire stream, water jet and light beams, which throw exactly as
// the fountain does. On the spray: the fog (slow, warmed up longer) and the
// bokeh lights, which spray as the spray does. Their looks come from the
// appearance block of their records; the values they store beside their
// base's and that nothing reads are kept and written back.
#include <cstdint>
#include <string_view>

#include "particles/systems/burst.h"
#include "particles/systems/splash.h"
#include "particles/systems/system_variant.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_PtclFire : public SystemVariant<ZQ_PtclFire, TPX_FontainPtclSys> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PtclFire";
  static constexpr uint32_t kVersion = 1;

  // The burst's set-up, then an acceleration of the appearance's gravity
  // along the sector's direction on the screen, in place of the
  // appearance's own.
  void InitParticle(ZQ_SafePtr<Particle>& p) override;

  // An int, then three unsigned values.
  void SaveOwnFields(ArchiveHolder& ar) const;
  void LoadOwnFields(ArchiveHolder& ar);

  int32_t SpareInt() const { return spare_int_; }
  void SetSpareInt(int32_t v) { spare_int_ = v; }
  MediaParamT<unsigned>& SpareValue(unsigned i) { return spare_values_[i % 3]; }
  const MediaParamT<unsigned>& SpareValue(unsigned i) const { return spare_values_[i % 3]; }

 private:
  int32_t spare_int_ = 0;
  MediaParamT<unsigned> spare_values_[3];  // each 0
};

class ZQ_PtclSmoke : public SystemVariant<ZQ_PtclSmoke, TPX_FontainPtclSys> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PtclSmoke";
  static constexpr uint32_t kVersion = 1;
  // Units per second along x: value x 10 - 500, so 50 is no wind.
  static constexpr float kWindScale = 10.0f;
  static constexpr float kWindOffset = -500.0f;

  ZQ_PtclSmoke();
  ZQ_PtclSmoke(const ZQ_PtclSmoke&) = default;

  // A wind routine pulling towards the wind with the appearance's air
  // resistance; then physics off on this system's appearance for good, so
  // neither this particle nor any later one gets gravity or drag; then the
  // burst's set-up.
  void InitParticle(ZQ_SafePtr<Particle>& p) override;

  // An unsigned value, then the wind (told).
  void SaveOwnFields(ArchiveHolder& ar) const;
  void LoadOwnFields(ArchiveHolder& ar);

  MediaParamT<unsigned>& SpareValue() { return spare_value_; }
  const MediaParamT<unsigned>& SpareValue() const { return spare_value_; }
  UINTSclaleTo<float>& Wind() { return wind_; }
  const UINTSclaleTo<float>& Wind() const { return wind_; }

 private:
  MediaParamT<unsigned> spare_value_{0u};
  UINTSclaleTo<float> wind_;
};

// The fountain, with one unsigned value of its own.
class ZQ_PtclFireStream : public SpareValueVariant<ZQ_PtclFireStream, TPX_FontainPtclSys, uint32_t> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PtclFireStream";
  static constexpr uint32_t kVersion = 1;
};

// The fountain under names of its own.
class ZQ_WaterJet : public SystemVariant<ZQ_WaterJet, TPX_FontainPtclSys> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_WaterJet";
  static constexpr uint32_t kVersion = 0;
};

class ZQ_LightBeams : public SystemVariant<ZQ_LightBeams, TPX_FontainPtclSys> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_LightBeams";
  static constexpr uint32_t kVersion = 1;
};

class ZQ_PtclFog : public SpareValueVariant<ZQ_PtclFog, TPX_SprayPtclSys, uint32_t> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PtclFog";
  static constexpr uint32_t kVersion = 1;
  static constexpr float kRotationClockScale = 0.0005f;
  static constexpr float kSpeedScale = 0.01f;
  // A rate of 100 is one particle a second.
  static constexpr float kRateScale = 0.01f;
  static constexpr float kWarmUpTime = 8.0f;

  // Slower than the spray: the appearance's rotation clock, the speed and
  // the rate get scales of their own. Copies keep them, as every scaled
  // parameter's copy does.
  ZQ_PtclFog();
  ZQ_PtclFog(const ZQ_PtclFog&) = default;

  float GetWarmUpTime() const override { return kWarmUpTime; }
};

// The spray, with one int of its own.
class ZQ_BokehLights : public SpareValueVariant<ZQ_BokehLights, TPX_SprayPtclSys, int32_t> {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BokehLights";
  static constexpr uint32_t kVersion = 1;
};
